/*
 * Tests a COM base class through a small object with one extra interface, first standing alone and
 * then aggregated inside an outer object, and the guards that turn C++ exceptions into result
 * codes. Interface calls go through the delegating IUnknown, which ends at the object itself or at
 * the outer one, while the NonDelegating methods always act on the object's own count. A new
 * object starts with no references, so a test takes one before it releases any. Destruction is
 * seen through a flag the test owns, which must outlive the object.
 */
#include "platform/com_object.h"
#include "platform/hresult_error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// {7D0E1B52-3C4A-4E8B-9A51-0C6B2E1F7A01}
const IID IID_ITestThing = {0x7d0e1b52, 0x3c4a, 0x4e8b, {0x9a, 0x51, 0x0c, 0x6b, 0x2e, 0x1f, 0x7a, 0x01}};

struct ITestThing : IUnknown {
    virtual int STDMETHODCALLTYPE Value() = 0;
};

class CThing : public sl::CUnknown, public ITestThing {
public:
    explicit CThing(IUnknown* outer, bool* destroyed) : CUnknown(outer), m_destroyed(destroyed) {}
    ~CThing() override { *m_destroyed = true; }
    // Supplies the IUnknown methods that ITestThing inherits; they forward to the owner, which is
    // the outer object when there is one.
    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        // The cast picks the ITestThing base, whose address and vtable differ from those of the
        // CUnknown base. Other interface ids fall through to the base class.
        if (IsEqualIID(iid, IID_ITestThing))
            return GetInterface(static_cast<ITestThing*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    int STDMETHODCALLTYPE Value() override { return 42; }

private:
    bool* m_destroyed;
};

TEST(ComObject, OwnLifetimeAndModuleCount)
{
    LONG before = sl::GetLiveObjectCount();
    bool destroyed = false;
    auto* thing = new CThing(nullptr, &destroyed);
    EXPECT_EQ(sl::GetLiveObjectCount(), before + 1);
    ITestThing* itf = nullptr;
    // This takes the first reference. The query for IUnknown below makes it two, so the two
    // releases return 1 and then 0.
    ASSERT_EQ(thing->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(itf->Value(), 42);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(itf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown->Release(), 1u);
    // Starts as a non-null value so that the test can tell whether a failed query clears the
    // output pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(itf->QueryInterface(IID_IClassFactory, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(itf->QueryInterface(IID_ITestThing, nullptr), E_POINTER);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(itf->Release(), 0u);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(sl::GetLiveObjectCount(), before);
}

// An outer object that records calls; the inner object's IUnknown must reach
// it, while the outer holds the inner through its non-delegating unknown.
class COuter : public IUnknown {
public:
    ULONG refs = 1;
    int queries = 0;
    // Hands out itself for any id, which is enough to count the calls that arrive here.
    STDMETHODIMP QueryInterface(REFIID, void** object) override
    {
        ++queries;
        *object = this;
        ++refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Never deletes, because the outer object lives on the test's stack.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

TEST(ComObject, AggregatedForwardsToOuter)
{
    COuter outer;
    bool destroyed = false;
    auto* inner = new CThing(&outer, &destroyed);
    // The outer object's own hold on the inner one, counted apart from outer.refs. The matching
    // NonDelegatingRelease at the end is what destroys it.
    inner->NonDelegatingAddRef();
    ITestThing* itf = nullptr;
    ASSERT_EQ(inner->NonDelegatingQueryInterface(IID_ITestThing, reinterpret_cast<void**>(&itf)), S_OK);
    EXPECT_EQ(outer.refs, 2u); // the reference went to the outer object
    void* other = nullptr;
    // Goes through the interface, so the outer object answers and its count rises from 2 to 3. The
    // two releases below bring it back to 1 and leave the inner object alive.
    itf->QueryInterface(IID_IUnknown, &other);
    EXPECT_EQ(outer.queries, 1);
    itf->Release();
    itf->Release();
    EXPECT_FALSE(destroyed);
    inner->NonDelegatingRelease();
    EXPECT_TRUE(destroyed);
}

TEST(HResultError, GuardTurnsExceptionsIntoCodes)
{
    EXPECT_EQ(sl::GuardHResult([] { sl::ThrowHResult(E_INVALIDARG); }), E_INVALIDARG);
    EXPECT_EQ(sl::GuardHResult([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
    EXPECT_EQ(sl::GuardHResult([] { throw std::runtime_error("x"); }), E_FAIL);
    EXPECT_EQ(sl::GuardHResult([] { sl::ThrowHResult(S_FALSE); }), E_FAIL); // never a success code
    EXPECT_EQ(sl::GuardHResult([] { return S_FALSE; }), S_FALSE);
    EXPECT_EQ(sl::GuardHResult([] {}), S_OK);
    // GuardValue returns the given fallback when the callable throws, whatever the type thrown.
    EXPECT_EQ(sl::GuardValue(-1, []() -> int { throw 5; }), -1);
}

} // namespace
