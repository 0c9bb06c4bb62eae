// The renderer forwarder and its wrappers over a fake renderer that is
// aggregated the way the system renderers are: what passes through, what
// the wrapper answers itself, identity and the references held.
#include "presenters/forwarder/renderer_forwarder.h"
#include "presenters/forwarder/renderer_wrapper.h"
#include "presenters/forwarder/vmr9_renderer_wrapper.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <vfwmsgs.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// {311C22F3-9B6E-4742-B6FB-4449B611049D}: the fake renderer's class.
constexpr CLSID kFakeRendererClass = {
    0x311c22f3, 0x9b6e, 0x4742, {0xb6, 0xfb, 0x44, 0x49, 0xb6, 0x11, 0x04, 0x9d}};

// A windowless control whose size and position answers are given; IUnknown
// goes to owner (the aggregating object), or is a no-op for a stand-alone
// face.
class CFakeWindowlessControl : public IVMRWindowlessControl9 {
public:
    // The null default makes a stand-alone face, which is how CFakeOwner holds one; CFakeRenderer
    // passes its outer unknown instead.
    explicit CFakeWindowlessControl(IUnknown* owner = nullptr) : m_owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        // With an owner, even a query for IUnknown is answered by the owner, so this face shares
        // its COM identity; the identity test depends on that.
        if (m_owner)
            return m_owner->QueryInterface(iid, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The stand-alone counts are constants: the face is a member of another object and must not
    // delete itself, so Release has no zero to reach.
    ULONG STDMETHODCALLTYPE AddRef() override { return m_owner ? m_owner->AddRef() : 2; }
    ULONG STDMETHODCALLTYPE Release() override { return m_owner ? m_owner->Release() : 1; }

    HRESULT STDMETHODCALLTYPE GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectX,
                                                 LONG* aspectY) override
    {
        ++calls;
        // A refusal leaves the outputs untouched, though the call has already been counted.
        // Success codes go on to fill them and are returned as they are.
        if (FAILED(result))
            return result;
        *width = native.cx;
        *height = native.cy;
        // The aspect outputs may be null, while width and height are written unchecked and must be
        // valid.
        if (aspectX)
            *aspectX = aspect.cx;
        if (aspectY)
            *aspectY = aspect.cy;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetVideoPosition(RECT* source, RECT* destination) override
    {
        ++calls;
        if (FAILED(result))
            return result;
        *source = sourceRect;
        *destination = destinationRect;
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetMinIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxIdealVideoSize(LONG*, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVideoPosition(const RECT*, const RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAspectRatioMode(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAspectRatioMode(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVideoClippingWindow(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RepaintVideo(HWND, HDC) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisplayModeChanged() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentImage(BYTE**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetBorderColor(COLORREF) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBorderColor(COLORREF*) override { return E_NOTIMPL; }

    // One answer for both the size and the position query; a test sets a failure here to make the
    // control refuse.
    HRESULT result = S_OK;
    SIZE native = {};
    SIZE aspect = {};
    RECT sourceRect = {};
    RECT destinationRect = {};
    int calls = 0;

private:
    // Held without a reference: in the renderer this is the outer object, and counting it from
    // inside would keep the whole aggregate alive for good.
    IUnknown* m_owner;
};

// Chooses which interfaces the fake renderer admits to when queried. The methods exist either way,
// so a switched-off face is still there in the object but cannot be reached by QueryInterface.
struct FakeRendererFaces {
    bool filter = true;
    bool propertySet = false;
    bool windowless = false;
};

// An aggregable renderer: its IUnknown-side answers go to the outer
// unknown, its faces log each call by name and answer `answer`.
class CFakeRenderer : public sl::CUnknown, public IBaseFilter, public IKsPropertySet {
public:
    // The base and the windowless face get the same outer unknown, so both belong to one
    // aggregate. The destroyed counter is written from the destructor and must outlive the
    // renderer.
    CFakeRenderer(IUnknown* outer, FakeRendererFaces faces, int* destroyed)
        : CUnknown(outer), windowless(outer), m_faces(faces), m_destroyed(destroyed)
    {
    }
    // Counts instead of setting a flag, so that a second destruction would show up as 2 in
    // TearDown's check for exactly 1.
    ~CFakeRenderer() override { ++*m_destroyed; }

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        // IMediaFilter and IPersist are bases of IBaseFilter, so one pointer serves all three, and
        // one flag hides all three.
        if (m_faces.filter && (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
                               IsEqualIID(iid, IID_IPersist)))
            return GetInterface(static_cast<IBaseFilter*>(this), object);
        if (m_faces.propertySet && IsEqualIID(iid, IID_IKsPropertySet))
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        // This face is a member object and not a base class, so it needs the outer pointer from
        // the constructor to lead back to the aggregate.
        if (m_faces.windowless && IsEqualIID(iid, IID_IVMRWindowlessControl9))
            return GetInterface(&windowless, object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    // The name is recorded before the answer is given, so failing calls are logged as well. The
    // outputs of the methods below are likewise filled whatever the answer is.
    HRESULT Log(const char* name)
    {
        calls.push_back(name);
        return answer;
    }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override
    {
        *clsid = kFakeRendererClass;
        return Log("GetClassID");
    }
    HRESULT STDMETHODCALLTYPE Stop() override { return Log("Stop"); }
    HRESULT STDMETHODCALLTYPE Pause() override { return Log("Pause"); }
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override
    {
        lastRunStart = start;
        return Log("Run");
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override
    {
        lastTimeout = timeout;
        *state = State_Running;
        return Log("GetState");
    }
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock*) override { return Log("SetSyncSource"); }
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock**) override { return Log("GetSyncSource"); }
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins**) override { return Log("EnumPins"); }
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin**) override
    {
        // FindPin and JoinFilterGraph share lastName, so the later call wins; a null string is
        // kept as an empty one.
        lastName = id ? id : L"";
        return Log("FindPin");
    }
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO*) override { return Log("QueryFilterInfo"); }
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph*, LPCWSTR name) override
    {
        lastName = name ? name : L"";
        return Log("JoinFilterGraph");
    }
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return Log("QueryVendorInfo"); }

    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size) override
    {
        lastPropertyId = id;
        lastPropertySize = size;
        lastPropertyData = data;
        // A wrong property set is logged as "Set?", which makes the comparison of the call list
        // fail without a separate check.
        return Log(IsEqualGUID(set, kFakeRendererClass) ? "Set" : "Set?");
    }
    HRESULT STDMETHODCALLTYPE Get(REFGUID, DWORD id, void*, DWORD, void*, DWORD, DWORD* returned) override
    {
        lastPropertyId = id;
        // Written even when the answer is a failure, so a test can see that outputs travel back
        // together with an error code.
        if (returned)
            *returned = 12;
        return Log("Get");
    }
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID, DWORD id, DWORD* support) override
    {
        lastPropertyId = id;
        if (support)
            *support = KSPROPERTY_SUPPORT_GET;
        return Log("QuerySupported");
    }

    // Returned by every logged method until a test changes it.
    HRESULT answer = S_OK;
    std::vector<std::string> calls;
    REFERENCE_TIME lastRunStart = 0;
    DWORD lastTimeout = 0;
    std::wstring lastName;
    DWORD lastPropertyId = 0;
    DWORD lastPropertySize = 0;
    void* lastPropertyData = nullptr;
    CFakeWindowlessControl windowless;

private:
    FakeRendererFaces m_faces;
    // Belongs to the fixture, so it can still be read once the renderer is gone.
    int* m_destroyed;
};

// The presenter side of a wrapper: a pre-roll answer, an alpha-bitmap
// store and, optionally, a windowless-control face.
class CFakeOwner : public sl::IVmr9RendererWrapperOwner {
public:
    // True means the owner has answered and both outputs are set; on false they are left alone and
    // the renderer is to be asked. The query is counted in either case.
    bool IsPrerolling(FILTER_STATE* state, HRESULT* result) override
    {
        ++prerollQueries;
        if (!prerolling)
            return false;
        *state = State_Paused;
        *result = VFW_S_STATE_INTERMEDIATE;
        return true;
    }
    sl::CAlphaBitmapStore& AlphaBitmap() override { return store; }
    IVMRWindowlessControl9* PresenterWindowlessControl() override
    {
        // Handed out without adding a reference. The flag is read on each call, so a test can
        // switch the face on halfway through.
        return hasWindowless ? &windowless : nullptr;
    }
    void OnRendererReleasing(sl::CRendererWrapper* wrapper) override
    {
        EXPECT_NE(wrapper, nullptr);
        ++releasings;
        // Reads the destruction counter at the moment of the call: zero means the renderer still
        // exists. Without a counter, as in the failed-creation test, the result is false.
        rendererAliveWhenTold = rendererDestroyed && *rendererDestroyed == 0;
    }

    int* rendererDestroyed = nullptr;
    int releasings = 0;
    bool rendererAliveWhenTold = false;

    bool prerolling = false;
    int prerollQueries = 0;
    bool hasWindowless = false;
    CFakeWindowlessControl windowless;
    sl::CAlphaBitmapStore store;
};

// Returns null on failure; otherwise the caller owns the reference and must release it. The cast
// goes through void*, so nothing checks that Interface matches iid: the caller must pair them
// correctly.
template <class Interface>
Interface* Query(IUnknown* object, REFIID iid)
{
    void* p = nullptr;
    if (FAILED(object->QueryInterface(iid, &p)))
        return nullptr;
    return static_cast<Interface*>(p);
}

// A forwarder built the presenters' way around a fake renderer; vmr9
// chooses the wrapper kind.
class ForwarderTest : public testing::Test {
protected:
    // Call once, at the start of a test. It leaves the fixture holding one reference to the
    // forwarder, which TearDown gives back.
    void Build(FakeRendererFaces faces, bool vmr9 = false)
    {
        // Set before anything is built, so the owner can tell whether the renderer is alive
        // whenever it is notified.
        owner.rendererDestroyed = &rendererDestroyed;
        // Stands in for the system's creation of an aggregated object: it gets the outer unknown
        // and gives back the inner, non-delegating one.
        auto create = [&](REFCLSID clsid, IUnknown* outer, IUnknown** inner) -> HRESULT {
            EXPECT_TRUE(IsEqualCLSID(clsid, kFakeRendererClass));
            renderer = new CFakeRenderer(outer, faces, &rendererDestroyed);
            // The reference handed out is counted on the renderer itself. AddRef would go to the
            // outer object instead, and the renderer's own lifetime would then not be covered by
            // the pointer returned here.
            renderer->NonDelegatingAddRef();
            *inner = reinterpret_cast<IUnknown*>(static_cast<sl::INonDelegatingUnknown*>(renderer));
            return S_OK;
        };
        // Both wrapper kinds get the fixture's owner by plain address, so the owner must live
        // until the forwarder has been released.
        auto makeWrapper = [&](IUnknown* outer) -> sl::CRendererWrapper* {
            if (vmr9)
                return new sl::CVmr9RendererWrapper(outer, &owner);
            return new sl::CRendererWrapper(outer, &owner);
        };
        sl::CRendererWrapper* wrapper = nullptr;
        ASSERT_EQ(sl::BuildForwardedRenderer(kFakeRendererClass, makeWrapper, create, &forwarder, &wrapper),
                  S_OK);
        ASSERT_NE(wrapper, nullptr);
        // The IUnknown is picked by way of the property-set face; the tests query through this
        // pointer and TearDown releases it.
        object = static_cast<IKsPropertySet*>(forwarder);
    }
    void TearDown() override
    {
        // The forwarder is still null when Build was not reached or failed, and then there is
        // nothing to release or check.
        if (forwarder) {
            // A count of 0 proves that the test returned every reference it took; one forgotten
            // Release makes this fail and keeps the renderer alive.
            EXPECT_EQ(object->Release(), 0u);
            EXPECT_EQ(rendererDestroyed, 1);
            // The presenter heard of it while the renderer still lived.
            EXPECT_EQ(owner.releasings, 1);
            EXPECT_TRUE(owner.rendererAliveWhenTold);
        }
    }
    // The caller must release the filter before TearDown, or the final count is not 0.
    IBaseFilter* Filter() { return Query<IBaseFilter>(object, IID_IBaseFilter); }

    CFakeOwner owner;
    // Set by the creation callback and not counted, so it dangles once TearDown has released the
    // forwarder.
    CFakeRenderer* renderer = nullptr; // lives inside the forwarder
    int rendererDestroyed = 0;
    sl::CRendererForwarder* forwarder = nullptr;
    IUnknown* object = nullptr;
};

// COM compares objects by their IUnknown pointer, so each face, whether it comes from the renderer
// or the wrapper, has to return the same one.
TEST_F(ForwarderTest, EveryInterfaceLeadsBackToOneIdentity)
{
    Build({.filter = true, .propertySet = true, .windowless = true}, true);
    IUnknown* identity = Query<IUnknown>(object, IID_IUnknown);
    ASSERT_NE(identity, nullptr);
    for (const IID* iid : {&IID_IBaseFilter, &IID_IKsPropertySet, &IID_IVMRWindowlessControl9,
                           &sl::IID_IRendererAlphaBitmap, &sl::IID_IRendererVideoSize}) {
        // Any COM interface pointer can be read as IUnknown, since its table begins with the three
        // IUnknown methods.
        IUnknown* face = Query<IUnknown>(object, *iid);
        ASSERT_NE(face, nullptr);
        IUnknown* back = Query<IUnknown>(face, IID_IUnknown);
        EXPECT_EQ(back, identity);
        back->Release();
        face->Release();
    }
    identity->Release();
}

TEST_F(ForwarderTest, PropertySetIsAnsweredOnlyWhenTheRendererHasOne)
{
    Build({.filter = true, .propertySet = false});
    // Starts as a non-null value, so the null found afterwards must have been written by the
    // failing query.
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IKsPropertySet, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // Called directly, the forwarder's own face has nothing to pass to.
    DWORD support = 0;
    // The class pointer bypasses QueryInterface, which has just refused this face, and so reaches
    // methods that no client could get at.
    EXPECT_EQ(forwarder->QuerySupported(kFakeRendererClass, 1, &support), E_UNEXPECTED);
    EXPECT_EQ(forwarder->Set(kFakeRendererClass, 1, nullptr, 0, nullptr, 0), E_UNEXPECTED);
    EXPECT_EQ(forwarder->Get(kFakeRendererClass, 1, nullptr, 0, nullptr, 0, nullptr), E_UNEXPECTED);
}

TEST_F(ForwarderTest, PropertySetCallsPassWithTheirArgumentsAndResults)
{
    Build({.filter = true, .propertySet = true});
    auto* set = Query<IKsPropertySet>(object, IID_IKsPropertySet);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set, static_cast<IKsPropertySet*>(forwarder)); // the forwarder's own face
    int data = 7;
    // S_FALSE is a success code other than S_OK, so a forwarder that merely reported success would
    // be caught.
    renderer->answer = S_FALSE;
    EXPECT_EQ(set->Set(kFakeRendererClass, 5, nullptr, 0, &data, sizeof data), S_FALSE);
    EXPECT_EQ(renderer->lastPropertyId, 5u);
    EXPECT_EQ(renderer->lastPropertyData, &data);
    EXPECT_EQ(renderer->lastPropertySize, sizeof data);
    renderer->answer = E_PROP_ID_UNSUPPORTED;
    DWORD returned = 0;
    EXPECT_EQ(set->Get(kFakeRendererClass, 6, nullptr, 0, &data, sizeof data, &returned),
              E_PROP_ID_UNSUPPORTED);
    // The 12 arrives although the call failed: outputs are passed back along with the error.
    EXPECT_EQ(returned, 12u);
    renderer->answer = S_OK;
    DWORD support = 0;
    EXPECT_EQ(set->QuerySupported(kFakeRendererClass, 8, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    // The exact list shows that each call reached the renderer once, and "Set" without the
    // question mark that the property set GUID arrived intact.
    EXPECT_EQ(renderer->calls, (std::vector<std::string>{"Set", "Get", "QuerySupported"}));
    set->Release();
}

TEST(RendererForwarder, WithoutInnerRendererAnswersOnlyItself)
{
    auto* forwarder = new sl::CRendererForwarder;
    // No builder is involved here, so the test takes the first reference itself; the last Release
    // below gives it back and must report 0.
    forwarder->NonDelegatingAddRef();
    IUnknown* object = static_cast<IKsPropertySet*>(forwarder);
    for (const IID* iid : {&IID_IBaseFilter, &IID_IKsPropertySet, &sl::IID_IRendererAlphaBitmap}) {
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(object->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(forwarder->QuerySupported(IID_IUnknown, 0, nullptr), E_UNEXPECTED);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object->Release(), 0u);
}

TEST(RendererForwarder, FailedRendererCreationLeavesNothingBehind)
{
    // Taken before the forwarder and wrapper exist, so an equal count at the end means that
    // neither was leaked by the failed build.
    LONG before = sl::GetLiveObjectCount();
    CFakeOwner owner;
    // Both pointers start out as junk so that the nulls below prove the failing build resets its
    // outputs.
    sl::CRendererForwarder* forwarder = reinterpret_cast<sl::CRendererForwarder*>(1);
    sl::CRendererWrapper* wrapper = reinterpret_cast<sl::CRendererWrapper*>(1);
    HRESULT hr = sl::BuildForwardedRenderer(
        kFakeRendererClass, [&](IUnknown* outer) { return new sl::CRendererWrapper(outer, &owner); },
        [](REFCLSID, IUnknown*, IUnknown**) { return REGDB_E_CLASSNOTREG; }, &forwarder, &wrapper);
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    EXPECT_EQ(forwarder, nullptr);
    EXPECT_EQ(wrapper, nullptr);
    EXPECT_EQ(sl::GetLiveObjectCount(), before);
}

// Each filter method by name, called through the forwarder.
struct FilterCall {
    // Must match the string the fake renderer logs for the method, as the two are compared.
    const char* name;
    std::function<HRESULT(IBaseFilter*)> call;
};

// The outputs are throwaway locals and only the HRESULT is returned. They are non-null so that a
// wrapper which rejects null pointers still passes the call on. Run, GetState, FindPin and
// JoinFilterGraph carry recognisable arguments, which the fake stores for checking.
std::vector<FilterCall> AllFilterCalls()
{
    return {
        {"GetClassID",
         [](IBaseFilter* f) {
             CLSID c;
             return f->GetClassID(&c);
         }},
        {"Stop", [](IBaseFilter* f) { return f->Stop(); }},
        {"Pause", [](IBaseFilter* f) { return f->Pause(); }},
        {"Run", [](IBaseFilter* f) { return f->Run(1234); }},
        {"GetState",
         [](IBaseFilter* f) {
             FILTER_STATE s;
             return f->GetState(77, &s);
         }},
        {"SetSyncSource", [](IBaseFilter* f) { return f->SetSyncSource(nullptr); }},
        {"GetSyncSource",
         [](IBaseFilter* f) {
             IReferenceClock* c;
             return f->GetSyncSource(&c);
         }},
        {"EnumPins",
         [](IBaseFilter* f) {
             IEnumPins* e;
             return f->EnumPins(&e);
         }},
        {"FindPin",
         [](IBaseFilter* f) {
             IPin* p;
             return f->FindPin(L"In", &p);
         }},
        {"QueryFilterInfo",
         [](IBaseFilter* f) {
             FILTER_INFO i;
             return f->QueryFilterInfo(&i);
         }},
        {"JoinFilterGraph", [](IBaseFilter* f) { return f->JoinFilterGraph(nullptr, L"Video"); }},
        {"QueryVendorInfo",
         [](IBaseFilter* f) {
             LPWSTR v;
             return f->QueryVendorInfo(&v);
         }},
    };
}

TEST_F(ForwarderTest, FilterCallsPassToTheRendererWithTheirResults)
{
    Build({.filter = true});
    IBaseFilter* filter = Filter();
    ASSERT_NE(filter, nullptr);
    // The face is the wrapper's, not the renderer's own.
    EXPECT_NE(filter, static_cast<IBaseFilter*>(renderer));
    // Plain success, a second success code and a failure, so a result that is replaced or reduced
    // to success or failure is noticed.
    for (HRESULT answer : {S_OK, S_FALSE, E_FAIL}) {
        renderer->answer = answer;
        for (const FilterCall& c : AllFilterCalls()) {
            // Cleared for each call, so the comparison below demands exactly one entry and catches
            // both a repeated call and one sent to the wrong method.
            renderer->calls.clear();
            EXPECT_EQ(c.call(filter), answer) << c.name;
            EXPECT_EQ(renderer->calls, std::vector<std::string>{c.name});
        }
    }
    EXPECT_EQ(renderer->lastRunStart, 1234);
    EXPECT_EQ(renderer->lastTimeout, 77u);
    // JoinFilterGraph comes after FindPin in the list, so its "Video" has replaced the "In" of the
    // pin search.
    EXPECT_EQ(renderer->lastName, L"Video");
    filter->Release();
}

TEST_F(ForwarderTest, FilterCallsWithoutARendererFilterAreNotImplemented)
{
    Build({.filter = false});
    IBaseFilter* filter = Filter();
    // The wrapper offers its filter face even though the renderer refuses to give one.
    ASSERT_NE(filter, nullptr);
    for (const FilterCall& c : AllFilterCalls())
        EXPECT_EQ(c.call(filter), E_NOTIMPL) << c.name;
    // The fake still implements the filter methods, so an empty log shows that the wrapper goes by
    // the refused query and does not reach them another way.
    EXPECT_TRUE(renderer->calls.empty());
    filter->Release();
}

TEST_F(ForwarderTest, StateQueryAnswersForAPrerollingPresenter)
{
    Build({.filter = true});
    IBaseFilter* filter = Filter();
    ASSERT_NE(filter, nullptr);
    // Differs from both expected states, Paused from the owner and Running from the renderer, so
    // each has to be written by the call.
    FILTER_STATE state = State_Stopped;
    owner.prerolling = true;
    EXPECT_EQ(filter->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Paused);
    // The owner's answer replaces the renderer's: the renderer is not asked at all.
    EXPECT_TRUE(renderer->calls.empty());
    owner.prerolling = false;
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(renderer->calls, std::vector<std::string>{"GetState"});
    // The count must stay the same across the null call, which shows that the pointer is checked
    // before the owner is asked.
    int queries = owner.prerollQueries;
    EXPECT_EQ(filter->GetState(0, nullptr), E_POINTER);
    EXPECT_EQ(owner.prerollQueries, queries);
    filter->Release();
}

TEST_F(ForwarderTest, AlphaBitmapIsStoredWhole)
{
    Build({.filter = true});
    auto* alpha = Query<sl::IRendererAlphaBitmap>(object, sl::IID_IRendererAlphaBitmap);
    ASSERT_NE(alpha, nullptr);
    sl::AlphaBitmapRecord in = {};
    in.flags = 0x5;
    // A made-up handle will do, because the test only compares the stored value and does not draw
    // with it.
    in.sourceDC = reinterpret_cast<HDC>(0x1234);
    in.sourceRect = {1, 2, 3, 4};
    in.destinationRight = 0.5f;
    in.alpha = 0.25f;
    in.sourceColorKey = RGB(1, 2, 3);
    in.filterMode = 9;
    EXPECT_EQ(alpha->SetAlphaBitmap(&in), S_OK);
    sl::AlphaBitmapRecord out;
    // Filled with a pattern first, so a byte that the getter fails to write would differ in the
    // whole-record comparison.
    std::memset(&out, 0xCD, sizeof out);
    EXPECT_EQ(alpha->GetAlphaBitmapParameters(&out), S_OK);
    sl::AlphaBitmapRecord expected = in;
    // The stored flags come back with the top bit added: 0x5 | 0x80000000 = 0x80000005. All other
    // bytes must equal the input.
    expected.flags = 0x80000005u;
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof out), 0);
    EXPECT_EQ(in.flags, 0x5u); // the caller's block is not written
    EXPECT_EQ(alpha->SetAlphaBitmap(nullptr), E_POINTER);
    EXPECT_EQ(alpha->GetAlphaBitmapParameters(nullptr), E_POINTER);
    alpha->Release();
}

// Leaves the control's result and call count alone, so a control set to refuse goes on refusing.
void Describe(CFakeWindowlessControl& control, SIZE native, SIZE aspect, RECT source, RECT destination)
{
    control.native = native;
    control.aspect = aspect;
    control.sourceRect = source;
    control.destinationRect = destination;
}

// Video-size answers for an anamorphic 720x576 frame shown 16:9.
class Vmr9WrapperTest : public ForwarderTest {
protected:
    void SetUp() override
    {
        Build({.filter = true, .windowless = true}, true);
        video = Query<IBasicVideo2>(object, IID_IBasicVideo2);
        ASSERT_NE(video, nullptr);
        // The destination rectangle is given by its edges, so it is 650 - 10 = 640 wide and 380 -
        // 20 = 360 high.
        Describe(renderer->windowless, {720, 576}, {16, 9}, {0, 0, 720, 576}, {10, 20, 650, 380});
    }
    void TearDown() override
    {
        // Has to come before the base TearDown, which expects the forwarder's reference to be the
        // last one. The pointer is null if SetUp stopped early.
        if (video)
            video->Release();
        ForwarderTest::TearDown();
    }
    struct Answers {
        LONG videoWidth, videoHeight, sourceWidth, sourceHeight, destinationWidth, aspectX;
    };
    // Gathers one value from each kind of query, and expects every one to succeed, so some
    // windowless control must be answering when it is called.
    Answers Ask()
    {
        Answers a = {};
        // Both start at -1, so the zeros expected below must have been written.
        LONG left = -1, top = -1, dummy = 0;
        EXPECT_EQ(video->GetVideoSize(&a.videoWidth, &a.videoHeight), S_OK);
        EXPECT_EQ(video->GetSourcePosition(&left, &top, &a.sourceWidth, &a.sourceHeight), S_OK);
        EXPECT_EQ(left, 0);
        EXPECT_EQ(top, 0);
        EXPECT_EQ(video->get_DestinationWidth(&a.destinationWidth), S_OK);
        EXPECT_EQ(video->GetPreferredAspectRatio(&a.aspectX, &dummy), S_OK);
        return a;
    }

    IBasicVideo2* video = nullptr;
};

TEST_F(Vmr9WrapperTest, SizesComeFromTheWindowlessControl)
{
    LONG width = 0, height = 0;
    EXPECT_EQ(video->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, 1024); // 576 * 16 / 9
    EXPECT_EQ(height, 576);
    // The source is the frame's own pixels, not the aspect-corrected width.
    LONG left = -1, top = -1;
    EXPECT_EQ(video->GetSourcePosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 576);
    EXPECT_EQ(video->GetDestinationPosition(&left, &top, &width, &height), S_OK);
    EXPECT_EQ(left, 10);
    EXPECT_EQ(top, 20);
    // Width and height are differences of the edges, while left and top are passed through: 650 -
    // 10 = 640.
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 360);
    EXPECT_EQ(video->get_DestinationWidth(&width), S_OK);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(video->get_DestinationHeight(&height), S_OK);
    EXPECT_EQ(height, 360);
    LONG x = 0, y = 0;
    EXPECT_EQ(video->GetPreferredAspectRatio(&x, &y), S_OK);
    EXPECT_EQ(x, 16);
    EXPECT_EQ(y, 9);
    LONG rate = -1;
    EXPECT_EQ(video->get_BitErrorRate(&rate), S_OK);
    EXPECT_EQ(rate, 0);
    // One null output is enough for the call to be refused, even if the others are valid.
    EXPECT_EQ(video->GetVideoSize(nullptr, &height), E_POINTER);
    EXPECT_EQ(video->GetSourcePosition(&left, nullptr, &width, &height), E_POINTER);
}

TEST_F(Vmr9WrapperTest, VideoSizeKeepsTheNativeWidthWithoutAnAspectHeight)
{
    // The width is the height scaled by the aspect, 576 * x / y. In the last row 576 * 2147483647
    // does not fit in a LONG, so the expected width is the largest LONG.
    struct Case {
        SIZE aspect;
        LONG width;
    } cases[] = {
        {{16, 0}, 720},              // no aspect: the native width stays
        {{4, 3}, 768},               // 576 * 4 / 3
        {{1, 1}, 576},               // square: the height
        {{0x7fffffff, 1}, LONG_MAX}, // absurd aspects saturate, never wrap
    };
    for (const Case& c : cases) {
        // Changed between calls on one wrapper, so a size remembered from the previous row would
        // fail here.
        renderer->windowless.aspect = c.aspect;
        LONG width = 0, height = 0;
        EXPECT_EQ(video->GetVideoSize(&width, &height), S_OK);
        EXPECT_EQ(width, c.width) << c.aspect.cx << ":" << c.aspect.cy;
        EXPECT_EQ(height, 576);
    }
}

TEST_F(Vmr9WrapperTest, ARefusingRendererLetsThePresenterAnswer)
{
    Describe(owner.windowless, {640, 480}, {4, 3}, {0, 0, 640, 480}, {0, 0, 800, 600});
    // Renderless mode: the renderer's control refuses; without a presenter
    // face the refusal is the answer.
    renderer->windowless.result = VFW_E_WRONG_STATE;
    LONG width = 0, height = 0;
    EXPECT_EQ(video->GetVideoSize(&width, &height), VFW_E_WRONG_STATE);
    // Switched on after the refusal, which the wrapper must notice on its next call; a face looked
    // up once and kept would not do.
    owner.hasWindowless = true;
    Answers a = Ask();
    // The presenter's frame is 480 high at 4:3, so 480 * 4 / 3 = 640, the same as its native
    // width.
    EXPECT_EQ(a.videoWidth, 640);
    EXPECT_EQ(a.sourceWidth, 640);
    EXPECT_EQ(a.destinationWidth, 800);
    EXPECT_EQ(a.aspectX, 4);
    // Any other failure of the renderer's is passed on as it is.
    renderer->windowless.result = E_FAIL;
    // The presenter's face is still on here and could answer, so E_FAIL shows that the fallback is
    // tied to VFW_E_WRONG_STATE.
    EXPECT_EQ(video->GetVideoSize(&width, &height), E_FAIL);
}

TEST_F(ForwarderTest, VideoSizeWithoutAnyWindowlessControlIsNotImplemented)
{
    Build({.filter = true, .windowless = false}, true);
    // Asked for as IBasicVideo but held as IBasicVideo2, which extends it; the calls below use
    // only methods that IBasicVideo already has.
    auto* video = Query<IBasicVideo2>(object, IID_IBasicVideo);
    ASSERT_NE(video, nullptr); // the renderer has none, so the wrapper's face answers
    LONG width = 0, height = 0;
    EXPECT_EQ(video->GetVideoSize(&width, &height), E_NOTIMPL);
    EXPECT_EQ(video->get_DestinationWidth(&width), E_NOTIMPL);
    owner.hasWindowless = true;
    // With a 0:0 aspect there is nothing to scale by, so the native width of 320 is the expected
    // answer.
    Describe(owner.windowless, {320, 240}, {0, 0}, {}, {});
    EXPECT_EQ(video->GetVideoSize(&width, &height), S_OK);
    EXPECT_EQ(width, 320);
    video->Release();
}

} // namespace
