// COM rules of the base filter and its pins: identity, QueryInterface
// symmetry, reference counts shared between a filter and its pins, filter
// information and state.
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

// Checks the COM rules that the base filter and its pins keep, using ready-made test source and
// sink filters. Two helpers carry most of it: one reads a reference count from what Release
// returns after an AddRef, the other fetches the IUnknown pointer that tells whether two
// interfaces belong to one object. Each test opens its COM scope first, so the scope is destroyed
// last, after the smart pointers declared below it.
ULONG References(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// COM promises the same pointer for IID_IUnknown through every interface of an object, while
// pointers to its other interfaces may differ. Only results of this function are fit for comparing
// identity. A failed query is recorded as a test failure.
ComPtr<IUnknown> Identity(IUnknown* object)
{
    ComPtr<IUnknown> identity;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.GetAddressOf())), S_OK);
    return identity;
}

TEST(DshowFilterContract, QueryInterfaceRules)
{
    sltest::CComScope com;
    ComPtr<IBaseFilter> filter = sltest::CTestSinkFilter::Create({});
    ComPtr<IUnknown> identity = Identity(filter.Get());
    for (const IID* iid : {&IID_IBaseFilter, &IID_IMediaFilter, &IID_IPersist, &IID_IAMFilterMiscFlags}) {
        // Although typed as IUnknown, this holds whichever interface was asked for, which is why
        // it goes through Identity before being compared.
        ComPtr<IUnknown> asked;
        ASSERT_EQ(filter->QueryInterface(*iid, reinterpret_cast<void**>(asked.GetAddressOf())), S_OK);
        EXPECT_EQ(Identity(asked.Get()).Get(), identity.Get()) << "one identity through every interface";
        ComPtr<IBaseFilter> back;
        EXPECT_EQ(asked.As(&back), S_OK) << "symmetric";
    }
    // The start value is not null, so the check below can tell a cleared pointer from an untouched
    // one.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->QueryInterface(IID_IPin, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr) << "a refused interface nulls the out-pointer";
    EXPECT_EQ(filter->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);

    ComPtr<IPin> pin = sltest::FirstPin(filter.Get(), PINDIR_INPUT);
    ASSERT_TRUE(pin);
    ComPtr<IMemInputPin> memInput;
    EXPECT_EQ(pin.As(&memInput), S_OK);
    // IPin and IMemInputPin are two interfaces of one pin, so their identities must agree even if
    // the raw pointers do not.
    EXPECT_EQ(Identity(memInput.Get()).Get(), Identity(pin.Get()).Get());
    EXPECT_NE(Identity(pin.Get()).Get(), identity.Get()) << "a pin is its own object";
    ComPtr<IBaseFilter> notAFilter;
    EXPECT_EQ(pin.As(&notAFilter), E_NOINTERFACE);
}

TEST(DshowFilterContract, PinsShareTheFiltersReferenceCount)
{
    sltest::CComScope com;
    ComPtr<IBaseFilter> filter = sltest::CTestSourceFilter::Create({});
    ULONG before = References(filter.Get());
    {
        // The inner scope ends the lives of pin and found, so the count after it can be compared
        // with the one before.
        ComPtr<IPin> pin = sltest::FirstPin(filter.Get(), PINDIR_OUTPUT);
        ASSERT_TRUE(pin);
        EXPECT_EQ(References(filter.Get()), before + 1) << "a pin reference keeps the filter";
        PIN_INFO info{};
        ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
        EXPECT_EQ(info.pFilter, filter.Get());
        EXPECT_EQ(info.dir, PINDIR_OUTPUT);
        EXPECT_STREQ(info.achName, L"Out");
        // One reference is held through pin and a second through info.pFilter, which the caller
        // must release.
        EXPECT_EQ(References(filter.Get()), before + 2);
        info.pFilter->Release();
        LPWSTR id = nullptr;
        ASSERT_EQ(pin->QueryId(&id), S_OK);
        ComPtr<IPin> found;
        EXPECT_EQ(filter->FindPin(id, found.GetAddressOf()), S_OK);
        // An id obtained from a pin must lead back to that same pin.
        EXPECT_EQ(found.Get(), pin.Get());
        CoTaskMemFree(id);
        // The pin found before is released first, as overwriting the pointer would leak its
        // reference and spoil the final count.
        EXPECT_EQ(filter->FindPin(L"nothing", found.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);
        EXPECT_EQ(found.Get(), nullptr);
    }
    EXPECT_EQ(References(filter.Get()), before);
}

TEST(DshowFilterContract, InformationStateAndClock)
{
    sltest::CComScope com;
    ComPtr<IBaseFilter> filter = sltest::CTestSinkFilter::Create({});
    CLSID classId{};
    ASSERT_EQ(filter->GetClassID(&classId), S_OK);
    EXPECT_TRUE(IsEqualCLSID(classId, sltest::CLSID_TestSink));

    FILTER_INFO info{};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"Test sink");
    EXPECT_EQ(info.pGraph, nullptr);
    // The name is taken over even though no graph is given.
    EXPECT_EQ(filter->JoinFilterGraph(nullptr, L"renamed"), S_OK);
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    EXPECT_STREQ(info.achName, L"renamed");

    // An unconnected filter goes through every state.
    FILTER_STATE state;
    // Pause and Stop share a signature and fit one table of member pointers. Run takes a start
    // time, so it is called separately below.
    struct Step {
        HRESULT (STDMETHODCALLTYPE IMediaFilter::*change)();
        FILTER_STATE expected;
    } steps[] = {{&IMediaFilter::Pause, State_Paused}, {&IMediaFilter::Stop, State_Stopped}};
    for (const Step& step : steps) {
        EXPECT_EQ((static_cast<IMediaFilter*>(filter.Get())->*step.change)(), S_OK);
        // With a timeout of 0 the call does not wait, so S_OK means that the change of state is
        // already complete.
        ASSERT_EQ(filter->GetState(0, &state), S_OK);
        EXPECT_EQ(state, step.expected);
    }
    // The loop ended with Stop, so this goes straight from stopped to running without a Pause from
    // the caller.
    EXPECT_EQ(filter->Run(0), S_OK);
    filter->GetState(0, &state);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(filter->Stop(), S_OK);

    ComPtr<IReferenceClock> clock;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemClock, nullptr, CLSCTX_INPROC_SERVER, IID_IReferenceClock,
                               reinterpret_cast<void**>(clock.GetAddressOf())),
              S_OK);
    ULONG before = References(clock.Get());
    EXPECT_EQ(filter->SetSyncSource(clock.Get()), S_OK);
    // The filter keeps exactly one reference to its clock.
    EXPECT_EQ(References(clock.Get()), before + 1);
    ComPtr<IReferenceClock> got;
    EXPECT_EQ(filter->GetSyncSource(got.GetAddressOf()), S_OK);
    EXPECT_EQ(got.Get(), clock.Get());
    // GetSyncSource gave the caller a reference of its own. It has to go before the last count,
    // which then shows that setting a null clock releases the filter's reference.
    got.Reset();
    EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
    EXPECT_EQ(References(clock.Get()), before);
}

} // namespace
