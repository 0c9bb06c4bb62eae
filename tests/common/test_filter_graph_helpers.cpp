// Filter-graph helpers against Wine's filter graph manager, with the test
// source filters feeding a filter of two input pins.
#include "common/filter_graph_helpers.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_input_pin.h"
#include "platform/hresult_error.h"
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <memory>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

// {5A1B0D61-7C0E-4F35-9B8A-1E0D5C2B7A10}
const CLSID CLSID_TwoInputs = {0x5a1b0d61, 0x7c0e, 0x4f35, {0x9b, 0x8a, 0x1e, 0x0d, 0x5c, 0x2b, 0x7a, 0x10}};

// Every media type is accepted, so a connection in these tests never fails because this pin
// refused the format.
class CAnyInputPin : public sl::CBaseInputPin {
public:
    using CBaseInputPin::CBaseInputPin;
    HRESULT CheckMediaType(const sl::CMediaType*) override { return S_OK; }
};

// A pin whose name fills all 128 characters with no terminator, as a
// careless peer may hand it out.
class CUnterminatedNamePin : public CAnyInputPin {
public:
    using CAnyInputPin::CAnyInputPin;
    // The base call runs first and fills the whole record. Afterwards just the name is
    // overwritten, so the direction and the owning filter stay correct, and the caller still has
    // to release that filter reference.
    STDMETHODIMP QueryPinInfo(PIN_INFO* info) override
    {
        HRESULT hr = CAnyInputPin::QueryPinInfo(info);
        for (wchar_t& c : info->achName)
            c = L'x';
        return hr;
    }
};

// The filter and its three pins share one critical section. The pins are owned here and are
// reached from outside through GetPinCount and GetPin, whose order decides which input counts as
// first.
class CTwoInputFilter : public sl::CBaseFilter {
public:
    // The base receives just the address of m_lock at this point. The section is initialized in
    // the body, ahead of the pins that are given the same address.
    CTwoInputFilter() : CBaseFilter(L"two inputs", nullptr, &m_lock, CLSID_TwoInputs)
    {
        InitializeCriticalSection(&m_lock);
        // The leading tilde is DirectShow's mark for a hidden pin. The name test expects
        // GetPinName to return "First" without it.
        m_pins[0] = std::make_unique<CAnyInputPin>(this, &m_lock, L"~First");
        m_pins[1] = std::make_unique<CAnyInputPin>(this, &m_lock, L"Second");
        m_pins[2] = std::make_unique<CUnterminatedNamePin>(this, &m_lock, L"long");
    }
    ~CTwoInputFilter() override
    {
        // The pins hold the address of m_lock, so they go first. Left to the automatic member
        // destruction, they would be destroyed after this body, when the section is already
        // deleted.
        for (auto& pin : m_pins)
            pin.reset();
        DeleteCriticalSection(&m_lock);
    }
    int GetPinCount() override { return 3; }
    // An index outside 0 to 2 gives null. The returned pointer carries no extra reference, as the
    // filter keeps ownership.
    sl::CBasePin* GetPin(int n) override { return n >= 0 && n < 3 ? m_pins[n].get() : nullptr; }

private:
    CRITICAL_SECTION m_lock;
    std::unique_ptr<sl::CBasePin> m_pins[3];
};

// Two sources and the three-input target in one graph, with nothing connected. COM must be running
// before it is built, so each test declares its CComScope first; reverse destruction then releases
// these interfaces before the scope ends.
struct Graph {
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    ComPtr<IBaseFilter> first, second, target;
    Graph()
    {
        sltest::SourceOptions options;
        options.types = {sltest::MakeVideoType(MEDIASUBTYPE_RGB32, 8, 2, 32, BI_RGB)};
        // Both sources come from the same options and answer to the same class id, so a search by
        // class id cannot tell them apart.
        first = sltest::CTestSourceFilter::Create(options);
        second = sltest::CTestSourceFilter::Create(options);
        auto* filter = new CTwoInputFilter;
        // The query gives target a counted reference, and from then on the filter lives by its
        // reference count and not by the raw pointer.
        filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(target.GetAddressOf()));
        graph->AddFilter(first.Get(), L"first source");
        graph->AddFilter(second.Get(), L"second source");
        graph->AddFilter(target.Get(), L"target");
    }
    ComPtr<IPin> Input(int n)
    {
        ComPtr<IEnumPins> pins;
        target->EnumPins(pins.GetAddressOf());
        // A new enumerator starts at the first pin, so skipping n leaves pin n next: Input(2)
        // passes two pins and returns the one named "long". Next hands over a reference that the
        // returned ComPtr owns.
        pins->Skip(static_cast<ULONG>(n));
        ComPtr<IPin> pin;
        pins->Next(1, pin.GetAddressOf(), nullptr);
        return pin;
    }
    ComPtr<IPin> Output(IBaseFilter* source) { return sltest::FirstPin(source, PINDIR_OUTPUT); }
};

TEST(FilterGraphHelpers, UpstreamPin)
{
    sltest::CComScope com;
    Graph g;
    EXPECT_EQ(sl::GetUpstreamPin(g.target.Get()).Get(), nullptr) << "nothing connected yet";
    // Input 1 is connected while input 0 is still free, so the search has to pass over an
    // unconnected pin to find the second source.
    ASSERT_EQ(g.graph->ConnectDirect(g.Output(g.second.Get()).Get(), g.Input(1).Get(), nullptr), S_OK);
    EXPECT_EQ(sl::GetUpstreamPin(g.target.Get()).Get(), g.Output(g.second.Get()).Get());
    ASSERT_EQ(g.graph->ConnectDirect(g.Output(g.first.Get()).Get(), g.Input(0).Get(), nullptr), S_OK);

    // A null given pin asks for a search over the filter's inputs, while a given pin is judged
    // alone: the free input 2 yields null although inputs 0 and 1 are connected.
    struct Case {
        const char* what;
        IBaseFilter* filter;
        ComPtr<IPin> given;
        ComPtr<IPin> expected;
    } cases[] = {
        {"first connected input in order", g.target.Get(), nullptr, g.Output(g.first.Get())},
        {"the given input", g.target.Get(), g.Input(1), g.Output(g.second.Get())},
        {"an unconnected given input", g.target.Get(), g.Input(2), nullptr},
        {"a connected output pin is not upstream", g.first.Get(), g.Output(g.first.Get()), nullptr},
        {"a source has no upstream", g.first.Get(), nullptr, nullptr},
        {"no filter", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::GetUpstreamPin(c.filter, c.given.Get()).Get(), c.expected.Get()) << c.what;

    // The returned pin is owned: it stays valid after the peer disconnects.
    ComPtr<IPin> upstream = sl::GetUpstreamPin(g.target.Get());
    // The graph's Disconnect breaks one side only, so the output and the input each need their own
    // call.
    ASSERT_EQ(g.graph->Disconnect(upstream.Get()), S_OK);
    ASSERT_EQ(g.graph->Disconnect(g.Input(0).Get()), S_OK);
    PIN_DIRECTION direction;
    EXPECT_EQ(upstream->QueryDirection(&direction), S_OK);
    // With input 0 free again, the search moves on to input 1, which is still connected to the
    // second source.
    EXPECT_EQ(sl::GetUpstreamPin(g.target.Get()).Get(), g.Output(g.second.Get()).Get());
}

TEST(FilterGraphHelpers, PinsByDirectionNameAndOwner)
{
    sltest::CComScope com;
    Graph g;
    EXPECT_EQ(sl::GetFirstPinWithDirection(g.target.Get(), PINDIR_INPUT).Get(), g.Input(0).Get());
    EXPECT_EQ(sl::GetFirstPinWithDirection(g.target.Get(), PINDIR_OUTPUT).Get(), nullptr);
    EXPECT_EQ(sl::GetFirstPinWithDirection(nullptr, PINDIR_INPUT).Get(), nullptr);

    EXPECT_EQ(sl::GetPinName(g.Input(0).Get()), L"First") << "the hidden-pin mark is left off";
    EXPECT_EQ(sl::GetPinName(g.Input(1).Get()), L"Second");
    // The unterminated name must stop at the array's 128 characters; reading on to a terminator
    // would run past the end of achName.
    EXPECT_EQ(sl::GetPinName(g.Input(2).Get()), std::wstring(128, L'x')) << "bounded to 128";
    EXPECT_EQ(sl::GetPinName(nullptr), L"");

    ComPtr<IBaseFilter> owner = sl::GetPinOwner(g.Input(1).Get());
    EXPECT_EQ(owner.Get(), g.target.Get());
    EXPECT_EQ(sl::GetPinOwner(nullptr).Get(), nullptr);
    EXPECT_TRUE(IsEqualGUID(sl::GetPinOwnerClsid(g.Input(1).Get()), CLSID_TwoInputs));
    EXPECT_TRUE(IsEqualGUID(sl::GetPinOwnerClsid(g.Output(g.first.Get()).Get()), sltest::CLSID_TestSource));
    EXPECT_TRUE(IsEqualGUID(sl::GetPinOwnerClsid(nullptr), GUID_NULL));
    EXPECT_TRUE(IsEqualGUID(sl::GetFilterClsid(nullptr), GUID_NULL));
}

TEST(FilterGraphHelpers, FiltersByClassId)
{
    sltest::CComScope com;
    Graph g;
    EXPECT_EQ(sl::FindFilterByClsid(CLSID_TwoInputs, g.graph.Get()).Get(), g.target.Get());
    ComPtr<IBaseFilter> source = sl::FindFilterByClsid(sltest::CLSID_TestSource, g.graph.Get());
    // Either source is a correct answer, because they share the class id and the test does not fix
    // the order in which the graph lists them.
    EXPECT_TRUE(source.Get() == g.first.Get() || source.Get() == g.second.Get());
    EXPECT_EQ(sl::FindFilterByClsid(sltest::CLSID_TestSink, g.graph.Get()).Get(), nullptr);
    EXPECT_EQ(sl::FindFilterByClsid(CLSID_TwoInputs, nullptr).Get(), nullptr);

    // The first two texts differ only in letter case and both match. The third lacks its last
    // digit, which leaves 37 characters instead of 38, so it does not parse as a class id.
    struct Case {
        const wchar_t* text;
        bool found;
    } cases[] = {
        {L"{5A1B0D61-7C0E-4F35-9B8A-1E0D5C2B7A10}", true},
        {L"{5a1b0d61-7c0e-4f35-9b8a-1e0d5c2b7a10}", true},
        {L"{5A1B0D61-7C0E-4F35-9B8A-1E0D5C2B7A1}", false},
        {L"not a class id", false},
        {L"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        ComPtr<IBaseFilter> found = sl::FindFilterByClsidText(c.text, g.graph.Get());
        EXPECT_EQ(found.Get(), c.found ? g.target.Get() : nullptr) << (c.text ? c.text : L"(null)");
    }
}

} // namespace
