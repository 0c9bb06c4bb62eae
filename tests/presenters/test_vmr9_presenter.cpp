// The VMR-9 presenter's allocator and presenter faces against a notify that
// follows the renderer's contract, on a real Direct3D 9 device; and the
// reading of the renderer's connection format.
#include "presenter_test_support.h"
#include "vmr9_test_support.h"

#include "presenters/vmr9/vmr9_presenter.h"
#include "presenters/vmr9/vmr9_video_format.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vmr9test::CFakeAllocatorNotify;

// Drives the presenter through the calls a renderer would make: a notify is advised, surfaces are
// initialised, fetched and presented, and the device is terminated. The fixture owns the window,
// the fake notify and one presenter. The fake keeps a reference on each surface it made, so the
// tests can identify surfaces by address and compare reference counts. The presenter tests need a
// working device and are skipped without one, while the format tests at the end build media types
// in memory and need none.
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

// The using-declarations make these base members public here, so the tests can read the
// presenter's device and surface bookkeeping directly.
class CTestVmr9Presenter : public sl::CVmr9VideoPresenter {
public:
    CTestVmr9Presenter(HWND window, HRESULT* result, std::wstring* error)
        : CVmr9VideoPresenter(window, result, error)
    {
    }
    using CVmr9VideoPresenter::Device;
    using CVmr9VideoPresenter::RendererSurfaceCount;
    using CVmr9VideoPresenter::RendererSurfacesAreTextures;
};

// Describes a one-buffer request in the default pool whose native size equals its surface size.
// The aspect stays {0, 0}, meaning none was given, unless a test fills it in.
VMR9AllocationInfo AllocationInfo(DWORD flags, D3DFORMAT format = D3DFMT_X8R8G8B8, DWORD width = 64,
                                  DWORD height = 48)
{
    VMR9AllocationInfo info = {};
    info.dwFlags = flags;
    info.dwWidth = width;
    info.dwHeight = height;
    info.Format = format;
    info.Pool = D3DPOOL_DEFAULT;
    info.MinBuffers = 1;
    info.szNativeSize = {LONG(width), LONG(height)};
    return info;
}

// The presenter is held through its non-delegating reference count, not by a smart pointer, so
// SetUp's AddRef and TearDown's Release must stay paired. The notify is a plain member and
// outlives the presenter, which is let go in TearDown before the members are destroyed.
class Vmr9Presenter : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(window.Handle(), nullptr);
        HRESULT hr = E_FAIL;
        presenter = new CTestVmr9Presenter(window.Handle(), &hr, &error);
        // Taken before the result is looked at, because TearDown also runs after a skip and
        // releases this reference.
        presenter->NonDelegatingAddRef();
        if (FAILED(hr))
            GTEST_SKIP() << "no Direct3D 9 device here: " << std::string(error.begin(), error.end());
        presenter->SetPosition({0, 0, kWindowWidth, kWindowHeight}, {0, 0, kWindowWidth, kWindowHeight});
        ASSERT_EQ(presenter->AdviseNotify(&notify), S_OK);
        // Advising the notify must also have handed it the presenter's device; the fake allocates
        // on that device and fails without one.
        ASSERT_EQ(notify.Device(), presenter->Device());
        EXPECT_GT(notify.references, 1u); // the presenter holds the notify it was advised
    }
    void TearDown() override
    {
        // Null when SetUp stopped at the window assertion, before a presenter was made.
        if (presenter) {
            presenter->TerminateDevice(sl::kVmr9UserId);
            presenter->NonDelegatingRelease();
        }
        // The fake starts at one reference of its own, so any higher count here means the
        // presenter kept one.
        EXPECT_EQ(notify.references, 1u); // let go with the presenter
    }

    // Finds a surface by address. This is reliable across several allocations because the fake's
    // references keep earlier surfaces alive, so no address is reused. Gives -1 for a surface the
    // fake did not make.
    int MadeIndex(IDirect3DSurface9* surface) const
    {
        for (size_t i = 0; i < notify.made.size(); ++i)
            if (notify.made[i] == surface)
                return int(i);
        return -1;
    }
    // Gives the colour without its top byte. For the window's centre, (160, 120) at width 320, the
    // index is 120 * 320 + 160 = 38560.
    uint32_t BackBufferAt(int x, int y)
    {
        int width = 0;
        const std::vector<uint32_t> pixels = vmr9test::ReadBackBuffer(presenter->Device(), &width);
        // The failure value has a non-zero top byte, which a masked pixel cannot have, so an
        // unreadable back buffer never matches an expected colour.
        return pixels.empty() ? 0xDEADBEEF : pixels[size_t(y) * width + x] & 0xFFFFFF;
    }
    // Presents a frame lasting 400000 units of 100 ns, which is 40 ms. The default aspect of {0,
    // 0} stands for a frame that brings none.
    HRESULT Present(IDirect3DSurface9* surface, SIZE aspect = {})
    {
        VMR9PresentationInfo info = {};
        info.lpSurf = surface;
        info.rtStart = 0;
        info.rtEnd = 400000;
        info.szAspectRatio = aspect;
        return presenter->PresentImage(sl::kVmr9UserId, &info);
    }

    presentertest::CTestWindow window{kWindowWidth, kWindowHeight};
    CFakeAllocatorNotify notify;
    std::wstring error;
    CTestVmr9Presenter* presenter = nullptr;
};

constexpr int kFails = -1;     // E_FAIL: an index the renderer was not given
constexpr int kPastArray = -2; // E_INVALIDARG: the rotation steps past the array

// A request for one buffer is raised to four, yet one is reported back. Each successful GetSurface
// then moves on by one: index 0 gives surfaces 1, 2, 3, 0, 1. Index 1 gives 2 and 3, and its third
// pick would be 1 + 3 = 4, past the array, so it is refused rather than wrapped.
TEST_F(Vmr9Presenter, SurfacesAreAllocatedAndHandedOutInRotation)
{
    struct Pick {
        DWORD index;
        int made; // index into the surfaces made, or kFails / kPastArray
    };
    struct Case {
        const char* name;
        DWORD requested;
        DWORD helperLimit;
        // How many surfaces are really made, which can exceed the count reported to the renderer,
        // as with 4 against 1.
        size_t allocated;
        DWORD reported;
        // Order matters: each pick depends on how far the earlier ones have moved the rotation.
        std::vector<Pick> picks;
    } cases[] = {
        {"one buffer becomes four", 1, 64, 4, 1, {{0, 1}, {0, 2}, {0, 3}, {0, 0}, {0, 1}}},
        {"rotation stays inside the array", 1, 64, 4, 1, {{1, 2}, {1, 3}, {1, kPastArray}}},
        {"three buffers, no rotation", 3, 64, 3, 3, {{0, 0}, {2, 2}, {1, 1}, {3, kFails}}},
        {"the helper made two of four", 1, 2, 2, 1, {{0, 1}, {0, 0}, {0, 1}, {2, kFails}}},
        {"the helper made one of two", 2, 1, 1, 1, {{0, 0}, {1, kFails}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Caps what the fake makes, so a limit of 2 leaves two surfaces when four are wanted and
        // the presenter must work with the smaller number.
        notify.limit = c.helperLimit;
        // The fake's list grows over the cases and is not cleared, so indices are counted from
        // here.
        const size_t before = notify.made.size();
        VMR9AllocationInfo info = AllocationInfo(VMR9AllocFlag_OffscreenSurface);
        // In and out: the presenter overwrites it with the count it reports, so each case needs a
        // fresh copy.
        DWORD count = c.requested;
        ASSERT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, &info, &count), S_OK);
        EXPECT_EQ(count, c.reported);
        EXPECT_EQ(presenter->RendererSurfaceCount(), c.allocated);
        EXPECT_EQ(notify.made.size() - before, c.allocated);
        for (const Pick& pick : c.picks) {
            IDirect3DSurface9* surface = nullptr;
            const HRESULT hr = presenter->GetSurface(sl::kVmr9UserId, pick.index, 0, &surface);
            if (pick.made == kFails) {
                EXPECT_EQ(hr, E_FAIL) << pick.index;
            } else if (pick.made == kPastArray) {
                EXPECT_EQ(hr, E_INVALIDARG) << pick.index;
            } else {
                ASSERT_EQ(hr, S_OK) << pick.index;
                EXPECT_EQ(MadeIndex(surface) - int(before), pick.made) << pick.index;
                // GetSurface hands out a reference that the caller has to release.
                surface->Release();
            }
            if (FAILED(hr)) {
                EXPECT_EQ(surface, nullptr);
            }
        }
        // Drops this case's surfaces so that the next one starts from an empty array.
        EXPECT_EQ(presenter->TerminateDevice(sl::kVmr9UserId), S_OK);
        EXPECT_EQ(presenter->RendererSurfaceCount(), 0u);
    }
}

// Control is simulated in this thread's own key state table, without real input. The refusal must
// come before the helper is asked, which the allocation count shows: no new call for the two
// planar formats, one for X8R8G8B8.
TEST_F(Vmr9Presenter, HoldingCtrlRefusesPlanarFourTwoZeroOnly)
{
    BYTE keys[256] = {};
    ASSERT_TRUE(GetKeyboardState(keys));
    BYTE held[256];
    std::memcpy(held, keys, sizeof held);
    // The high bit marks a key as down, and GetKeyState then returns a negative value.
    held[VK_CONTROL] = 0x80;
    ASSERT_TRUE(SetKeyboardState(held));
    ASSERT_LT(GetKeyState(VK_CONTROL), 0);
    struct Case {
        D3DFORMAT format;
        HRESULT result;
    } cases[] = {
        {static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'V', '1', '2')), E_FAIL},
        {static_cast<D3DFORMAT>(MAKEFOURCC('I', '4', '2', '0')), E_FAIL},
        {D3DFMT_X8R8G8B8, S_OK},
    };
    for (const Case& c : cases) {
        const int allocations = notify.allocations;
        VMR9AllocationInfo info = AllocationInfo(VMR9AllocFlag_OffscreenSurface, c.format);
        DWORD count = 1;
        // EXPECT rather than ASSERT, so that a failure still reaches the line that restores the
        // keys.
        EXPECT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, &info, &count), c.result);
        EXPECT_EQ(notify.allocations - allocations, c.result == S_OK ? 1 : 0);
    }
    // The table belongs to the thread, so a Control left down would reach later tests.
    SetKeyboardState(keys);
}

TEST_F(Vmr9Presenter, CallsWithoutTheirArgumentsAreRefused)
{
    DWORD count = 1;
    VMR9AllocationInfo info = AllocationInfo(VMR9AllocFlag_OffscreenSurface);
    EXPECT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, nullptr, &count), E_POINTER);
    EXPECT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, &info, nullptr), E_POINTER);
    EXPECT_EQ(presenter->GetSurface(sl::kVmr9UserId, 0, 0, nullptr), E_POINTER);
    EXPECT_EQ(presenter->PresentImage(sl::kVmr9UserId, nullptr), E_POINTER);
    EXPECT_EQ(Present(nullptr), E_POINTER);
    // A size the device cannot have is refused before anything is made.
    for (DWORD height : {0u, 0x80000000u}) {
        // Zero is no height, and 0x80000000 is one more than a signed LONG can hold.
        info = AllocationInfo(VMR9AllocFlag_OffscreenSurface, D3DFMT_X8R8G8B8, 64, height);
        EXPECT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, &info, &count), E_INVALIDARG);
    }
    // None of the refused calls reached the helper.
    EXPECT_EQ(notify.allocations, 0);
    EXPECT_EQ(presenter->StartPresenting(sl::kVmr9UserId), S_OK);
    EXPECT_EQ(presenter->StopPresenting(sl::kVmr9UserId), S_OK);

    // Without a notify nothing can be allocated or presented.
    HRESULT hr = E_FAIL;
    // Passing no error string is allowed.
    auto* lone = new CTestVmr9Presenter(window.Handle(), &hr, nullptr);
    lone->NonDelegatingAddRef();
    ASSERT_EQ(hr, S_OK);
    // info still holds the height 0x80000000 from the loop above, so E_FAIL instead of
    // E_INVALIDARG shows that the missing notify is noticed before the size.
    EXPECT_EQ(lone->InitializeDevice(sl::kVmr9UserId, &info, &count), E_FAIL);
    VMR9PresentationInfo presentation = {};
    // The surface in this zeroed info is null, yet the answer is E_UNEXPECTED and not E_POINTER:
    // the notify is checked first here too.
    EXPECT_EQ(lone->PresentImage(sl::kVmr9UserId, &presentation), E_UNEXPECTED);
    lone->NonDelegatingRelease();
}

TEST_F(Vmr9Presenter, PresentedFramesAreShownFromPlainSurfacesAndTextures)
{
    struct Case {
        const char* name;
        DWORD flags;
        bool textures;
        D3DCOLOR colour;
    } cases[] = {
        {"plain surfaces are copied", VMR9AllocFlag_OffscreenSurface, false, 0x00336699},
        {"a 3D render target is a texture", VMR9AllocFlag_3DRenderTarget, true, 0x00996633},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made as large as the window, so the frame covers the centre pixel that is read back.
        VMR9AllocationInfo info = AllocationInfo(c.flags, D3DFMT_X8R8G8B8, kWindowWidth, kWindowHeight);
        DWORD count = 1;
        ASSERT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, &info, &count), S_OK);
        EXPECT_EQ(presenter->RendererSurfacesAreTextures(), c.textures);
        // The 3D render target case does not ask for a texture itself; the presenter has to add
        // that flag before calling the helper.
        EXPECT_EQ((notify.lastInfo.dwFlags & VMR9AllocFlag_TextureSurface) != 0, c.textures);
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(presenter->GetSurface(sl::kVmr9UserId, 0, 0, &surface), S_OK);
        ASSERT_EQ(presenter->Device()->ColorFill(surface, nullptr, 0xFF000000 | c.colour), S_OK);
        EXPECT_EQ(Present(surface), S_OK);
        EXPECT_EQ(BackBufferAt(kWindowWidth / 2, kWindowHeight / 2), c.colour & 0xFFFFFF);
        // The presenter's references on the renderer's surface (its array,
        // and the video slot when shown in place) all go with the device:
        // only the helper's and this test's remain.
        ASSERT_EQ(presenter->TerminateDevice(sl::kVmr9UserId), S_OK);
        // A COM count can only be read from the return value of Release, so one reference is added
        // and dropped again.
        surface->AddRef();
        EXPECT_EQ(surface->Release(), 2u);
        surface->Release();
    }
}

TEST_F(Vmr9Presenter, SizeAndAspectFollowTheRenderer)
{
    VMR9AllocationInfo info = AllocationInfo(VMR9AllocFlag_OffscreenSurface, D3DFMT_X8R8G8B8, 720, 576);
    info.szAspectRatio = {16, 9};
    DWORD count = 2;
    ASSERT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, &info, &count), S_OK);
    EXPECT_EQ(presenter->GetNativeVideoSize().cx, 720);
    // 576 lines at 16:9 are 576 * 16 / 9 = 1024 wide, while the native width stays 720.
    EXPECT_EQ(presenter->GetVideoSize(true).cx, 1024);
    IVMRWindowlessControl9* control = nullptr;
    ASSERT_EQ(presenter->QueryInterface(IID_IVMRWindowlessControl9, reinterpret_cast<void**>(&control)),
              S_OK);
    LONG width = 0, height = 0, x = 0, y = 0;
    EXPECT_EQ(control->GetNativeVideoSize(&width, &height, &x, &y), S_OK);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 9);
    RECT source = {}, destination = {};
    EXPECT_EQ(control->GetVideoPosition(&source, &destination), S_OK);
    const RECT wholeFrame = {0, 0, 720, 576};
    const RECT wholeWindow = {0, 0, kWindowWidth, kWindowHeight};
    EXPECT_TRUE(EqualRect(&source, &wholeFrame));
    EXPECT_TRUE(EqualRect(&destination, &wholeWindow));
    EXPECT_EQ(control->SetBorderColor(0), E_NOTIMPL);
    control->Release();

    // Each frame's own aspect decides what the presenter reports; a frame
    // without one is shown at its native size.
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(presenter->GetSurface(sl::kVmr9UserId, 0, 0, &surface), S_OK);
    EXPECT_EQ(Present(surface, {4, 3}), S_OK);
    // The frame's 4:3 replaces the 16:9 given at allocation: 576 * 4 / 3 = 768.
    EXPECT_EQ(presenter->GetVideoSize(true).cx, 768);
    EXPECT_EQ(Present(surface), S_OK);
    EXPECT_EQ(presenter->GetVideoSize(true).cx, 720);
    surface->Release();
}

TEST_F(Vmr9Presenter, ANewDeviceIsGivenToTheRenderer)
{
    VMR9AllocationInfo info = AllocationInfo(VMR9AllocFlag_OffscreenSurface);
    DWORD count = 1;
    ASSERT_EQ(presenter->InitializeDevice(sl::kVmr9UserId, &info, &count), S_OK);
    ASSERT_TRUE(presenter->ResetDevice());
    // The fake counts ChangeD3DDevice but not SetD3DDevice, so the device handed over in SetUp is
    // not included.
    EXPECT_EQ(notify.deviceChanges, 1);
    EXPECT_EQ(notify.Device(), presenter->Device());
    // The renderer's surfaces belonged to the old device.
    EXPECT_EQ(presenter->RendererSurfaceCount(), 0u);
}

// A media type over a format block of the given bytes.
struct FormatBlock {
    GUID formatType;
    std::vector<BYTE> bytes;
    // Leaves cbFormat at its full size while the pointer is null, so a reader that trusts the size
    // alone would fail.
    bool nullBlock = false;

    // The result borrows the vector's memory: it is valid only while this block lives unchanged,
    // and must not be freed as a media type.
    AM_MEDIA_TYPE Type()
    {
        AM_MEDIA_TYPE type = {};
        type.majortype = MEDIATYPE_Video;
        type.subtype = MEDIASUBTYPE_RGB32;
        type.formattype = formatType;
        type.cbFormat = ULONG(bytes.size());
        type.pbFormat = nullBlock ? nullptr : bytes.data();
        return type;
    }
};

// A size below the header's cuts the block short, and a larger one leaves zeros after the header.
template <class Header>
FormatBlock Block(const GUID& formatType, const Header& header, size_t size = sizeof(Header))
{
    FormatBlock block{formatType, std::vector<BYTE>(size)};
    std::memcpy(block.bytes.data(), &header, std::min(size, sizeof header));
    return block;
}

// Its frame time of 400000 (25 frames a second) differs from the 333667 of VideoInfo2, so a result
// shows which header it was read from.
VIDEOINFOHEADER VideoInfo(LONG width, LONG height, RECT source = {}, RECT target = {})
{
    VIDEOINFOHEADER h = {};
    h.rcSource = source;
    h.rcTarget = target;
    h.AvgTimePerFrame = 400000;
    h.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    h.bmiHeader.biWidth = width;
    h.bmiHeader.biHeight = height;
    return h;
}

VIDEOINFOHEADER2 VideoInfo2(LONG width, LONG height, DWORD aspectX, DWORD aspectY, RECT source = {},
                            RECT target = {})
{
    VIDEOINFOHEADER2 h = {};
    h.rcSource = source;
    h.rcTarget = target;
    h.AvgTimePerFrame = 333667;
    h.dwPictAspectRatioX = aspectX;
    h.dwPictAspectRatioY = aspectY;
    h.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    h.bmiHeader.biWidth = width;
    h.bmiHeader.biHeight = height;
    return h;
}

// The size comes from the target rectangle if usable, then the source rectangle, then the bitmap.
// With a target of 704 x 480, a source of 704 x 576 and a bitmap of 720 x 576, the answer is 704 x
// 480. A target running from 700 to 20 has a negative width and is passed over.
TEST(Vmr9VideoFormat, SizeAspectAndFrameTimeAreReadOnlyFromWholeBlocks)
{
    struct Case {
        const char* name;
        FormatBlock block;
        bool hasSize;
        // Heights come out positive: -576 reads as 576. LONG_MIN has no positive counterpart, so
        // LONG_MAX is expected.
        SIZE size;
        // Needs both halves; 0:9 is reported as {0, 0}.
        SIZE aspect;
        // Read separately from the size. A block one byte short still holds its frame time, which
        // starts at byte 40, so 400000 is expected without a size; a block of 36 bytes ends before
        // it and gives 0.
        int64_t frameDuration;
    } cases[] = {
        {"bottom-up video info", Block(FORMAT_VideoInfo, VideoInfo(720, 576)), true, {720, 576}, {}, 400000},
        {"top-down video info", Block(FORMAT_VideoInfo, VideoInfo(720, -576)), true, {720, 576}, {}, 400000},
        {"video info 2 with its aspect",
         Block(FORMAT_VideoInfo2, VideoInfo2(720, 576, 16, 9)),
         true,
         {720, 576},
         {16, 9},
         333667},
        {"half an aspect is none",
         Block(FORMAT_VideoInfo2, VideoInfo2(720, 576, 0, 9)),
         true,
         {720, 576},
         {},
         333667},
        {"the target rectangle wins",
         Block(FORMAT_VideoInfo2, VideoInfo2(720, 576, 4, 3, {8, 0, 712, 576}, {0, 0, 704, 480})),
         true,
         {704, 480},
         {4, 3},
         333667},
        {"then the source rectangle",
         Block(FORMAT_VideoInfo, VideoInfo(720, 576, {0, 0, 640, 480})),
         true,
         {640, 480},
         {},
         400000},
        {"an inverted target is not a size",
         Block(FORMAT_VideoInfo, VideoInfo(720, 576, {}, {700, 0, 20, 576})),
         true,
         {720, 576},
         {},
         400000},
        {"the tallest bitmap saturates",
         Block(FORMAT_VideoInfo, VideoInfo(16, LONG_MIN)),
         true,
         {16, LONG_MAX},
         {},
         400000},
        {"a block one byte short",
         Block(FORMAT_VideoInfo, VideoInfo(720, 576), sizeof(VIDEOINFOHEADER) - 1),
         false,
         {},
         {},
         400000},
        {"a block without its frame time",
         Block(FORMAT_VideoInfo, VideoInfo(720, 576), 36),
         false,
         {},
         {},
         0},
        {"a short second-version block",
         Block(FORMAT_VideoInfo2, VideoInfo2(720, 576, 16, 9), sizeof(VIDEOINFOHEADER)),
         false,
         {},
         {},
         400000 * 0 + 333667},
        {"another format type", Block(FORMAT_WaveFormatEx, VideoInfo(720, 576)), false, {}, {}, 0},
    };
    // Not const, because Type() hands out a writable pointer into the block.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        AM_MEDIA_TYPE type = c.block.Type();
        const sl::Vmr9VideoFormat format = sl::ReadVmr9VideoFormat(&type);
        EXPECT_EQ(format.hasSize, c.hasSize);
        EXPECT_EQ(format.size.cx, c.size.cx);
        EXPECT_EQ(format.size.cy, c.size.cy);
        EXPECT_EQ(format.aspect.cx, c.aspect.cx);
        EXPECT_EQ(format.aspect.cy, c.aspect.cy);
        EXPECT_EQ(format.frameDurationRt, c.frameDuration);
    }
    FormatBlock missing = Block(FORMAT_VideoInfo, VideoInfo(720, 576));
    missing.nullBlock = true;
    AM_MEDIA_TYPE type = missing.Type();
    EXPECT_FALSE(sl::ReadVmr9VideoFormat(&type).hasSize);
    EXPECT_FALSE(sl::ReadVmr9VideoFormat(nullptr).hasSize);
}

} // namespace
