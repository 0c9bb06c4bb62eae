/*
 * Tests how a picture allocator creates, sizes, shares and locks its pictures. A small heap-backed
 * back-end counts creations and ended limits, so the tests can tell a reused staging picture from
 * a new one and see when a texture limit lapses. The base class decides when to create a picture,
 * and the back-end asks it for the size to use at that moment. A limit needs the lock first and
 * lasts until the outermost unlock. The memory allocator is tested for scaling, for refusing bad
 * sizes and for ignoring limits.
 */
#include "pictures/memory_picture.h"
#include "pictures/picture_allocator.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <thread>

namespace {

// A back-end that sizes its pictures by the texture limit, as the Direct3D 9
// one does: SetTextureLimit applies the limit, CreatePicture makes a picture
// of TextureLimit(). It counts creations and can be told to fail.
class CLimitedAllocator : public sl::CPictureAllocator {
public:
    CLimitedAllocator(bool usesStaging, int width, int height)
        : CPictureAllocator(usesStaging, false, width, height)
    {
    }

    HRESULT STDMETHODCALLTYPE SetTextureLimit(int width, int height) override
    {
        return ApplyTextureLimit(width, height);
    }

    // Counts successful creations only, since a forced failure returns before the increment.
    int created = 0;
    int limitsEnded = 0;
    bool failCreation = false;
    bool lastStaging = false;

    SIZE Limit() { return TextureLimit(); }

protected:
    // Returning false with a null out pointer is how creation fails here; the public calls then
    // report E_OUTOFMEMORY.
    bool CreatePicture(bool staging, sl::ISubtitlePicture** out) override
    {
        *out = nullptr;
        if (failCreation)
            return false;
        // The answer depends on the calling thread: with a 1920 x 409 limit set, the lock's holder
        // gets that size while another thread still gets 1280 x 720.
        const SIZE size = TextureLimit();
        sl::PictureBuffer buffer;
        buffer.width = size.cx;
        buffer.height = size.cy;
        buffer.bitsPerPixel = 32;
        buffer.pitch = size.cx * 4;
        // The cast makes the product a size_t rather than a LONG, and the extra byte keeps the
        // request above zero for an empty picture. A 64 x 32 picture asks for 8193 bytes.
        buffer.bits = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size.cx) * size.cy * 4 + 1));
        auto* picture = new sl::CMemoryPicture(buffer);
        // This reference belongs to the caller, who gives it back with Release.
        picture->NonDelegatingAddRef();
        *out = picture;
        ++created;
        lastStaging = staging;
        return true;
    }

    // Its textures, the staging one too, have the limit's size: drop them.
    void OnTextureLimitEnded() override
    {
        ++limitsEnded;
        // The qualified name calls the base version directly, without virtual dispatch. After it
        // the next staging request has to create a picture at the size then in force.
        CPictureAllocator::SetDevice(nullptr);
    }
};

// Holds one reference for the scope. Tests declare it before their pictures, so these are released
// first and the allocator last.
template <class T>
struct Ref {
    explicit Ref(T* object) : p(object) { p->NonDelegatingAddRef(); }
    ~Ref() { p->NonDelegatingRelease(); }
    T* operator->() const { return p; }
    T* p;
};

// Owns the reference written through &p and tolerates a null left by a failed call. Use a new hold
// for each request: a second write to p would lose the first reference.
struct PictureHold {
    sl::ISubtitlePicture* p = nullptr;
    ~PictureHold()
    {
        if (p)
            p->Release();
    }
};

// Reads the size of the image the picture currently carries, which can be smaller than its buffer;
// MaximumOf gives the upper bound.
SIZE ContentOf(sl::ISubtitlePicture* picture)
{
    sl::PictureBuffer buffer;
    EXPECT_EQ(picture->Describe(&buffer), S_OK);
    return {buffer.width, buffer.height};
}

SIZE MaximumOf(sl::ISubtitlePicture* picture)
{
    SIZE size = {};
    EXPECT_EQ(picture->GetMaximumSize(&size), S_OK);
    return size;
}

TEST(PictureAllocator, InterfaceAndFlags)
{
    Ref<CLimitedAllocator> allocator(new CLimitedAllocator(true, 64, 32));
    sl::IPictureAllocator* itf = nullptr;
    ASSERT_EQ(allocator->NonDelegatingQueryInterface(sl::IID_IPictureAllocator,
                                                     reinterpret_cast<void**>(&itf)),
              S_OK);
    // The cast matters because an interface base can lie at a different address from the object
    // itself.
    EXPECT_EQ(itf, static_cast<sl::IPictureAllocator*>(allocator.p));
    IUnknown* unknown = nullptr;
    EXPECT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    // Starting from a non-null value proves that the failed query itself clears the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(itf->QueryInterface(sl::IID_ISubtitlePicture, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_TRUE(itf->UsesStagingPicture());
    itf->Release();

    Ref<sl::CMemoryPictureAllocator> memory(
        new sl::CMemoryPictureAllocator(sl::PictureBufferArgb32, 16, 16));
    EXPECT_FALSE(memory->UsesStagingPicture());
}

TEST(PictureAllocator, StagingPictureIsMadeOnceAndResizedOnEveryRequest)
{
    Ref<CLimitedAllocator> allocator(new CLimitedAllocator(true, 640, 480));
    PictureHold first, second, third;
    ASSERT_EQ(allocator->GetStagingPicture(&first.p), S_OK);
    EXPECT_EQ(allocator->created, 1);
    EXPECT_TRUE(allocator->lastStaging);
    EXPECT_EQ(ContentOf(first.p).cx, 640);

    allocator->SetCurrentSize(320, 240);
    allocator->SetCurrentVideoRect(RECT{10, 20, 310, 220});
    ASSERT_EQ(allocator->GetStagingPicture(&second.p), S_OK);
    // Both holds own a reference to the same picture, so each releases it once.
    EXPECT_EQ(second.p, first.p);
    EXPECT_EQ(allocator->created, 1);
    sl::PictureBuffer buffer;
    ASSERT_EQ(second.p->Describe(&buffer), S_OK);
    EXPECT_EQ(buffer.width, 320);
    EXPECT_EQ(buffer.height, 240);
    EXPECT_EQ(buffer.videoRect.left, 10);
    EXPECT_EQ(buffer.videoRect.bottom, 220);

    // A new device drops the staging picture; the next request makes one.
    EXPECT_EQ(allocator->SetDevice(nullptr), S_OK);
    ASSERT_EQ(allocator->GetStagingPicture(&third.p), S_OK);
    EXPECT_EQ(allocator->created, 2);
    // The first hold still keeps the old picture alive, so its address can't be reused and the
    // comparison is reliable.
    EXPECT_NE(third.p, first.p);
    EXPECT_EQ(ContentOf(third.p).cx, 320);
}

TEST(PictureAllocator, AllocatePictureTakesTheCurrentSizeWithinTheMaximum)
{
    Ref<sl::CMemoryPictureAllocator> allocator(
        new sl::CMemoryPictureAllocator(sl::PictureBufferArgb32, 640, 480));
    struct Case {
        SIZE requested;
        SIZE content;
    };
    // Larger sizes are scaled down to fit the 640 x 480 buffer.
    const Case cases[] = {{{320, 240}, {320, 240}}, {{1280, 720}, {640, 360}}, {{640, 960}, {320, 480}}};
    // One factor serves both sides, the smaller of the two ratios. 1280 x 720 gives 0.5 and 0.67,
    // so 0.5 makes 640 x 360; 640 x 960 gives 1 and 0.5, so 320 x 480. A size that already fits
    // isn't enlarged.
    for (const Case& c : cases) {
        allocator->SetCurrentSize(c.requested.cx, c.requested.cy);
        PictureHold picture;
        ASSERT_EQ(allocator->AllocatePicture(&picture.p), S_OK);
        EXPECT_EQ(ContentOf(picture.p).cx, c.content.cx);
        EXPECT_EQ(ContentOf(picture.p).cy, c.content.cy);
        EXPECT_EQ(MaximumOf(picture.p).cx, 640);
        EXPECT_EQ(MaximumOf(picture.p).cy, 480);
    }
}

TEST(PictureAllocator, FailuresAndNullPointers)
{
    Ref<CLimitedAllocator> allocator(new CLimitedAllocator(true, 64, 32));
    EXPECT_EQ(allocator->GetStagingPicture(nullptr), E_POINTER);
    EXPECT_EQ(allocator->AllocatePicture(nullptr), E_POINTER);
    allocator->failCreation = true;
    sl::ISubtitlePicture* picture = reinterpret_cast<sl::ISubtitlePicture*>(1);
    EXPECT_EQ(allocator->GetStagingPicture(&picture), E_OUTOFMEMORY);
    EXPECT_EQ(picture, nullptr);
    picture = reinterpret_cast<sl::ISubtitlePicture*>(1);
    EXPECT_EQ(allocator->AllocatePicture(&picture), E_OUTOFMEMORY);
    EXPECT_EQ(picture, nullptr);

    // The memory back-end refuses sizes that do not fit instead of wrapping
    // them into a small block.
    const SIZE refused[] = {{-1, 10}, {10, -1}, {0x20000000, 1}, {40000, 40000}, {65536, 65536}};
    // Pixels take four bytes, so a width of 0x20000000 needs a pitch of 2^31, one more than a
    // signed 32-bit int holds. 40000 x 40000 needs 6.4 billion bytes, and 65536 x 65536 needs
    // 2^34, which would wrap to 0 in 32 bits. The constructor accepts these sizes; the refusal
    // comes from AllocatePicture.
    for (SIZE size : refused) {
        Ref<sl::CMemoryPictureAllocator> memory(
            new sl::CMemoryPictureAllocator(sl::PictureBufferYuy2, size.cx, size.cy));
        picture = reinterpret_cast<sl::ISubtitlePicture*>(1);
        EXPECT_EQ(memory->AllocatePicture(&picture), E_OUTOFMEMORY) << size.cx << "x" << size.cy;
        EXPECT_EQ(picture, nullptr);
    }
}

TEST(PictureAllocator, LockIsReentrantAndUnlockNeedsAHold)
{
    Ref<CLimitedAllocator> allocator(new CLimitedAllocator(true, 64, 32));
    EXPECT_EQ(allocator->Unlock(), E_FAIL);
    EXPECT_EQ(allocator->Lock(), S_OK);
    EXPECT_EQ(allocator->Lock(), S_OK);

    // Another thread neither holds it nor may leave it.
    struct Probe {
        sl::IPictureAllocator* allocator;
        HRESULT unlock;
    } probe = {allocator.p, S_OK};
    // The result starts as S_OK, so E_FAIL can only come from this call. Joining first makes it
    // readable without a race, and the two successful unlocks below show that the hold count is
    // untouched.
    std::thread([&probe] { probe.unlock = probe.allocator->Unlock(); }).join();
    EXPECT_EQ(probe.unlock, E_FAIL);

    EXPECT_EQ(allocator->Unlock(), S_OK);
    EXPECT_EQ(allocator->Unlock(), S_OK);
    EXPECT_EQ(allocator->Unlock(), E_FAIL);
}

// A bitmap track's geometry must not become the size a text track on the
// same allocator renders at.
TEST(PictureAllocator, TextureLimitDoesNotLeakIntoAnotherTrack)
{
    Ref<CLimitedAllocator> allocator(new CLimitedAllocator(true, 1280, 720));

    // Without the lock a limit cannot be scoped, so it is refused.
    EXPECT_EQ(allocator->SetTextureLimit(1920, 409), E_UNEXPECTED);
    // The refused call must leave the size as it was.
    EXPECT_EQ(allocator->Limit().cx, 1280);

    // The bitmap track's round: its limit sizes its staging picture.
    ASSERT_EQ(allocator->Lock(), S_OK);
    ASSERT_EQ(allocator->SetTextureLimit(1920, 409), S_OK);
    {
        PictureHold staging, kept;
        ASSERT_EQ(allocator->GetStagingPicture(&staging.p), S_OK);
        EXPECT_EQ(ContentOf(staging.p).cx, 1920);
        EXPECT_EQ(ContentOf(staging.p).cy, 409);
        // No current size has been set, so the content follows the limit as well as the maximum
        // does.
        ASSERT_EQ(allocator->AllocatePicture(&kept.p), S_OK);
        EXPECT_EQ(MaximumOf(kept.p).cx, 1920);
        EXPECT_EQ(MaximumOf(kept.p).cy, 409);
        EXPECT_EQ(ContentOf(kept.p).cy, 409);
    }
    // A nested hold keeps the limit until the outermost Unlock.
    ASSERT_EQ(allocator->Lock(), S_OK);
    ASSERT_EQ(allocator->Unlock(), S_OK);
    EXPECT_EQ(allocator->Limit().cy, 409);
    EXPECT_EQ(allocator->limitsEnded, 0);

    // Meanwhile another track's thread allocating without the lock gets the
    // owner's size.
    struct Other {
        sl::IPictureAllocator* allocator;
        SIZE content;
    } other = {allocator.p, {}};
    // The main thread waits here while holding the lock, so AllocatePicture must not wait for that
    // lock or the test would hang. A failed allocation leaves the content at 0 x 0 and fails the
    // checks below.
    std::thread([&other] {
        sl::ISubtitlePicture* picture = nullptr;
        if (SUCCEEDED(other.allocator->AllocatePicture(&picture))) {
            other.content = ContentOf(picture);
            picture->Release();
        }
    }).join();
    EXPECT_EQ(other.content.cx, 1280);
    EXPECT_EQ(other.content.cy, 720);

    ASSERT_EQ(allocator->Unlock(), S_OK);
    EXPECT_EQ(allocator->limitsEnded, 1);

    // The text track's round, with no geometry: the owner's size again.
    ASSERT_EQ(allocator->Lock(), S_OK);
    {
        PictureHold staging;
        // The 1920 x 409 staging picture was dropped when the limit ended, so this request makes a
        // new one.
        ASSERT_EQ(allocator->GetStagingPicture(&staging.p), S_OK);
        EXPECT_EQ(ContentOf(staging.p).cx, 1280);
        EXPECT_EQ(ContentOf(staging.p).cy, 720);
        EXPECT_EQ(allocator->Limit().cy, 720);
    }
    ASSERT_EQ(allocator->Unlock(), S_OK);
    // A round that sets no limit has none to end, so the count stays at 1.
    EXPECT_EQ(allocator->limitsEnded, 1);

    // An owner's size change made while holding the lock is kept.
    ASSERT_EQ(allocator->Lock(), S_OK);
    allocator->SetTextureLimit(720, 576);
    // Ending the limit must not restore a size saved before it: the result is 800 x 600, neither
    // the earlier 1280 x 720 nor anything cut to 720 x 576.
    allocator->SetCurrentSize(800, 600);
    ASSERT_EQ(allocator->Unlock(), S_OK);
    PictureHold kept;
    ASSERT_EQ(allocator->AllocatePicture(&kept.p), S_OK);
    EXPECT_EQ(ContentOf(kept.p).cx, 800);
    EXPECT_EQ(ContentOf(kept.p).cy, 600);
}

TEST(PictureAllocator, MemoryAllocatorIgnoresTextureLimits)
{
    Ref<sl::CMemoryPictureAllocator> allocator(
        new sl::CMemoryPictureAllocator(sl::PictureBufferI420, 64, 48));
    // Declared after the allocator's reference, so the lock is left before that reference is
    // dropped.
    sl::CAllocatorLockHold hold(allocator.p);
    ASSERT_TRUE(hold.Held());
    // The call succeeds but changes nothing: the picture below is still 64 x 48, not 16 x 8.
    EXPECT_EQ(allocator->SetTextureLimit(16, 8), S_OK);
    PictureHold picture;
    ASSERT_EQ(allocator->AllocatePicture(&picture.p), S_OK);
    EXPECT_EQ(ContentOf(picture.p).cx, 64);
    EXPECT_EQ(ContentOf(picture.p).cy, 48);
    auto* native = static_cast<sl::PictureBuffer*>(picture.p->GetNativeObject());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->type, sl::PictureBufferI420);
    // The type already says I420, but the picture hasn't been through UnlockBuffer, which converts
    // it. Until then it is one 32-bit plane with a pitch of 256 bytes and no chroma planes.
    EXPECT_EQ(native->bitsPerPixel, 32);
    EXPECT_EQ(native->pitch, 64 * 4);
    EXPECT_EQ(native->chromaPitch, 0);
    EXPECT_EQ(native->bitsU, nullptr);
}

} // namespace
