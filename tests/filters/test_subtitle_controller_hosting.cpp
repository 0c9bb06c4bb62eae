// The subtitle controller as a host: its presenter calls, its attachment to
// a demultiplexer's subtitle output in Wine's filter graph (the pass-through
// and sink filters inserted, the upstream stream table), and the overlay
// filter it makes on request.
#include "filters/controller/subtitle_controller.h"
#include "filters/pins/subtitle_media_types.h"
#include "filters/subtitle_overlay_filter.h"
#include "platform/dshow/base_output_pin.h"
#include "presenters/evr/evr_presenter.h"
#include "tests/filters/fake_presenter.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_paths.h"

#include <uuids.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sl {
namespace {

using Microsoft::WRL::ComPtr;

// One stream a demultiplexer lists through its stream selection.
struct ListedStream {
    GUID major;
    GUID subtype;
    const wchar_t* name; // may be null, as some splitters give it
    LCID language;
};

// A demultiplexer's output pin as far as the attachment needs it: it offers
// its types and connects; it never streams.
class CUpstreamFilter;
class CUpstreamPin : public CBaseOutputPin {
public:
    CUpstreamPin(CBaseFilter* filter, CRITICAL_SECTION* lock, std::vector<CMediaType> types)
        : CBaseOutputPin(filter, lock, L"Subtitle out"), m_types(std::move(types))
    {
    }
    HRESULT CheckMediaType(const CMediaType* type) override
    {
        // Major type and subtype decide; the format block is not looked at. A refusal is S_FALSE,
        // which SUCCEEDED would let through, so callers must compare with S_OK.
        for (const CMediaType& t : m_types)
            if (IsEqualGUID(t.majortype, type->majortype) && IsEqualGUID(t.subtype, type->subtype))
                return S_OK;
        return S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* type) override
    {
        if (position < 0)
            return E_INVALIDARG;
        // The end of the list is a success code of its own. With two types, positions 0 and 1 give
        // S_OK and position 2 ends the enumeration.
        if (static_cast<size_t>(position) >= m_types.size())
            return VFW_S_NO_MORE_ITEMS;
        *type = m_types[static_cast<size_t>(position)];
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override
    {
        // No sample is sent, but an allocator is still agreed on while the pins connect, and it
        // needs a nonzero count and size.
        properties->cBuffers = 1;
        properties->cbBuffer = 4096;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(properties, &actual);
    }

private:
    std::vector<CMediaType> m_types;
};

// Stands in for a demultiplexer with one output pin. The pin's types say what can be connected,
// while the separate stream list is what the controller reads and chooses from. The two need not
// agree, which lets a test refuse a connection although streams are listed.
class CUpstreamFilter : public CBaseFilter, public IAMStreamSelect {
public:
    CUpstreamFilter(std::vector<CMediaType> types, bool hasSelect, std::vector<ListedStream> listed)
        : CBaseFilter(L"demultiplexer", nullptr, &m_lock, GUID_NULL), m_hasSelect(hasSelect),
          m_listed(std::move(listed))
    {
        // The base class was given only the lock's address. The lock must be initialised before
        // the pin is built, because the pin shares it.
        InitializeCriticalSection(&m_lock);
        m_pin = std::make_unique<CUpstreamPin>(this, &m_lock, std::move(types));
    }
    ~CUpstreamFilter() override
    {
        // The pin is destroyed by hand because members otherwise go after this body, when the lock
        // the pin points to would already be deleted.
        m_pin.reset();
        DeleteCriticalSection(&m_lock);
    }
    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        // The class implements IAMStreamSelect in any case, but admits to it only when the test
        // asks for it. Otherwise the query falls through to the base class, and the filter looks
        // like a splitter without stream selection.
        if (m_hasSelect && IsEqualIID(iid, IID_IAMStreamSelect))
            return GetInterface(static_cast<IAMStreamSelect*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }
    // No reference is added. The pointer is good for as long as the filter lives, which
    // AttachGraph sees to.
    IPin* Pin() { return m_pin.get(); }

    STDMETHODIMP Count(DWORD* count) override
    {
        *count = static_cast<DWORD>(m_listed.size());
        return S_OK;
    }
    STDMETHODIMP Info(long index, AM_MEDIA_TYPE** type, DWORD* flags, LCID* language, DWORD* group,
                      WCHAR** name, IUnknown** object, IUnknown** unknown) override
    {
        if (index < 0 || static_cast<size_t>(index) >= m_listed.size())
            return S_FALSE;
        const ListedStream& s = m_listed[static_cast<size_t>(index)];
        // Outputs are filled only where the caller passed a pointer. The media type and the name
        // are new allocations that become the caller's to free.
        if (type) {
            CMediaType t;
            t.majortype = s.major;
            t.subtype = s.subtype;
            *type = CreateMediaType(&t);
        }
        if (flags)
            *flags = 0;
        if (language)
            *language = s.language;
        // Audio and subtitle streams report the same group, so a reader of the list has to tell
        // them apart by their media type.
        if (group)
            *group = 2;
        if (name) {
            *name = nullptr;
            if (s.name) {
                // The size includes the terminator, which is copied along with the text: "Audio"
                // takes six units, 12 bytes with two-byte characters. A stream without a name
                // leaves the output null.
                size_t bytes = (wcslen(s.name) + 1) * sizeof(WCHAR);
                *name = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
                std::memcpy(*name, s.name, bytes);
            }
        }
        if (object)
            *object = nullptr;
        if (unknown)
            *unknown = nullptr;
        return S_OK;
    }
    STDMETHODIMP Enable(long index, DWORD flags) override
    {
        // Nothing is switched. The request is kept so that a test can check which index and flags
        // the controller sent.
        enabled.push_back({index, flags});
        return S_OK;
    }

    std::vector<std::pair<long, DWORD>> enabled;

private:
    CRITICAL_SECTION m_lock{};
    bool m_hasSelect;
    std::vector<ListedStream> m_listed;
    std::unique_ptr<CUpstreamPin> m_pin;
};

CMediaType TextType(const GUID& major, const GUID& subtype)
{
    CMediaType type;
    type.majortype = major;
    type.subtype = subtype;
    return type;
}

// Of these five the controller takes three: English, the unnamed one, and French, which has the
// Text major type and no subtype. Audio and the DVB stream are passed over. The language codes of
// the three differ, so a test can tell them apart by id.
const ListedStream kEnglish = {MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8, L"English", 0x0409};
const ListedStream kUnnamed = {MEDIATYPE_Subtitle, MEDIASUBTYPE_ASS, nullptr, 0x0407};
const ListedStream kFrench = {MEDIATYPE_Text, GUID_NULL, L"Fran\u00e7ais", 0x040c};
const ListedStream kAudio = {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, L"Audio", 0x0409};
const ListedStream kDvb = {MEDIATYPE_Subtitle, MEDIASUBTYPE_DVB_SUBTITLES, L"DVB", 0x0409};

// Members are initialised in the order written, so both ComPtrs hold their references before the
// constructor body hands the presenter on. Destruction runs backwards: the reference to the
// presenter goes first, then the one to the controller.
struct Controller {
    CSubtitleController* self = new CSubtitleController(nullptr);
    ComPtr<ISubtitleTrackControl> holder = static_cast<ISubtitleTrackControl*>(self);
    CFakePresenter* presenter = new CFakePresenter();
    ComPtr<IOverlayPresenter> presenterHolder = presenter;

    // The fake is created and owned even when it is not attached, so a test without a presenter
    // still releases it.
    explicit Controller(bool withPresenter = true)
    {
        if (withPresenter)
            self->AttachPresenter(presenter);
    }
};

// The graph of one attachment: the demultiplexer stand-in in Wine's graph.
struct AttachGraph {
    // This has to stay the first member: COM is then started before the graph is created, and shut
    // down after the interface pointers below are released.
    sltest::CComScope com;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    CUpstreamFilter* upstream = nullptr;
    ComPtr<IBaseFilter> upstreamHolder;

    AttachGraph(std::vector<CMediaType> types, bool hasSelect, std::vector<ListedStream> listed, bool inGraph = true)
    {
        upstream = new CUpstreamFilter(std::move(types), hasSelect, std::move(listed));
        upstreamHolder = upstream;
        if (inGraph)
            graph->AddFilter(upstreamHolder.Get(), L"demultiplexer");
    }
    ~AttachGraph()
    {
        // The graph lets its filters go first, then the test's own.
        graph.Reset();
    }
    ComPtr<IBaseFilter> Find(const wchar_t* name)
    {
        ComPtr<IBaseFilter> filter;
        // The result code is dropped on purpose: a name that is not in the graph leaves the
        // pointer null, and the callers test for that.
        graph->FindFilterByName(name, filter.GetAddressOf());
        return filter;
    }
    bool Connected(const wchar_t* name, PIN_DIRECTION direction)
    {
        ComPtr<IBaseFilter> filter = Find(name);
        ComPtr<IPin> pin = filter ? sltest::FirstPin(filter.Get(), direction) : nullptr;
        ComPtr<IPin> peer;
        // False covers three cases: no filter of that name, no pin in that direction, or a pin
        // without a peer, for which ConnectedTo fails.
        return pin && SUCCEEDED(pin->ConnectedTo(peer.GetAddressOf()));
    }
};

// These must match the names under which the controller adds its two filters. With a wrong name
// the checks that a filter is absent would pass for no reason; the tests that expect a connection
// guard against that.
const wchar_t kTap[] = L"Subtitle tap";
const wchar_t kSink[] = L"Subtitle sink";

TEST(ControllerAttachment, FailuresLeaveGraphAndTracksUnchanged)
{
    // In the last case the demultiplexer still lists an English subtitle stream but its pin offers
    // video. The listed stream must not reach the tracks when the connection fails.
    struct Case {
        const char* name;
        bool inGraph;
        GUID offered; // the upstream pin's type
        bool nullPin;
    } cases[] = {
        {"null pin", true, MEDIATYPE_Text, true},
        {"upstream filter not in a graph", false, MEDIATYPE_Text, false},
        {"upstream refuses the tap's input", true, MEDIATYPE_Video, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttachGraph g({TextType(c.offered, GUID_NULL)}, true, {kEnglish}, c.inGraph);
        Controller controller;
        HRESULT hr = controller.self->AttachToSubtitlePin(c.nullPin ? nullptr : g.upstream->Pin());
        // Any failure code will do, since the three cases break at different points. What counts
        // is the state afterwards: no tap, no sink, no stream and no provider.
        EXPECT_TRUE(FAILED(hr));
        EXPECT_FALSE(g.Find(kTap)) << "a filter that failed to connect leaves the graph";
        EXPECT_FALSE(g.Find(kSink));
        EXPECT_EQ(controller.self->GetStreamCount(), 0);
        EXPECT_FALSE(controller.presenter->providers[0]);
    }
}

TEST(ControllerAttachment, GraphStreamsJoinBothTracks)
{
    // The number has to stay above kMaxEmbeddedStreams, or the last case no longer reaches the
    // limit.
    std::vector<ListedStream> many(70, kEnglish);
    // Without stream selection the connected pin itself counts as one stream. With it the list
    // decides: of five entries two are not usable subtitles, which leaves three. A list of 70 is
    // cut at the table's size.
    struct Case {
        const char* name;
        bool hasSelect;
        std::vector<ListedStream> listed;
        bool fileFirst;
        int graphStreams; // what the graph streams add to the count
    } cases[] = {
        {"no stream selection", false, {}, false, 1},
        {"three subtitle streams after a file", true, {kEnglish, kAudio, kUnnamed, kDvb, kFrench}, true, 3},
        {"more streams than the table holds", true, many, false, kMaxEmbeddedStreams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttachGraph g({TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8)}, c.hasSelect, c.listed);
        Controller controller;
        int fileStreams = 0;
        if (c.fileFirst) {
            ASSERT_EQ(controller.self->LoadSubtitleFile(sltest::FixturePath(L"line_formats\\subrip.srt").c_str()), S_OK);
            // Graph streams are numbered after those from files, so the file's count is also the
            // index of the first graph stream.
            fileStreams = controller.self->GetStreamCount();
        }
        ASSERT_EQ(controller.self->AttachToSubtitlePin(g.upstream->Pin()), S_OK);
        EXPECT_TRUE(g.Connected(kTap, PINDIR_INPUT));
        EXPECT_TRUE(g.Connected(kSink, PINDIR_INPUT)) << "the tap's output ends in the sink";
        EXPECT_EQ(controller.self->GetStreamCount(), fileStreams + c.graphStreams);
        // The graph stream is track 0's selection at once and drawn.
        EXPECT_TRUE(controller.presenter->providers[0]);
        if (c.fileFirst) {
            const int first = fileStreams;
            EXPECT_EQ(controller.self->GetStreamId(first), 0x0409);
            EXPECT_EQ(controller.self->GetStreamId(first + 1), 0x0407);
            BSTR name = nullptr;
            ASSERT_EQ(controller.self->GetStreamDisplayName(first + 2, &name), S_OK);
            EXPECT_STREQ(name, L"Fran\u00e7ais");
            SysFreeString(name);
            // The demultiplexer gave a null name for this stream. The controller answers with an
            // empty string and success, so the caller has a string to free as usual.
            ASSERT_EQ(controller.self->GetStreamDisplayName(first + 1, &name), S_OK);
            EXPECT_STREQ(name, L"");
            SysFreeString(name);
            // Choosing a graph stream switches the demultiplexer's output.
            ASSERT_EQ(controller.self->SelectStream(0, first + 2), S_OK);
            ASSERT_EQ(g.upstream->enabled.size(), 1u);
            EXPECT_EQ(g.upstream->enabled[0].first, 4) << "the French stream's own index";
            EXPECT_EQ(g.upstream->enabled[0].second, static_cast<DWORD>(AMSTREAMSELECTENABLE_ENABLE));
        }
    }
}

TEST(ControllerAttachment, ANewPresenterForgetsTheGraphStreams)
{
    using Create = HRESULT (STDMETHODCALLTYPE CSubtitleController::*)(HWND, IBaseFilter**);
    struct Case {
        const char* name;
        // The calling convention is part of this pointer type. On 32-bit Windows a member with
        // another convention would not convert to it.
        Create create;
        HRESULT expected;
    } cases[] = {
        {"VMR-9", &CSubtitleController::CreateVmr9Presenter, S_OK},
        {"EVR", &CSubtitleController::CreateEvrPresenter, S_OK},
        // Wine 8's VMR-7 takes no custom allocator-presenter: its failure
        // comes back unchanged and no presenter is kept.
        {"VMR-7", &CSubtitleController::CreateVmr7Presenter, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttachGraph g({TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8)}, true, {kEnglish, kFrench});
        Controller controller;
        ASSERT_EQ(controller.self->AttachToSubtitlePin(g.upstream->Pin()), S_OK);
        ASSERT_EQ(controller.self->GetStreamCount(), 2);
        // The file adds to the two graph streams, so the zero count below shows that both kinds
        // are dropped.
        ASSERT_EQ(controller.self->LoadSubtitleFile(sltest::FixturePath(L"line_formats\\subrip.srt").c_str()), S_OK);

        // The new presenter, made or not, starts without the old streams.
        ComPtr<IBaseFilter> renderer;
        EXPECT_EQ((controller.self->*c.create)(GetDesktopWindow(), renderer.GetAddressOf()), c.expected);
        EXPECT_EQ(renderer != nullptr, SUCCEEDED(c.expected));
        // The controller began with the fake presenter. That none is left after the failed VMR-7
        // call shows that the earlier one is let go even when its successor cannot be made.
        EXPECT_EQ(controller.self->HasPresenter(), SUCCEEDED(c.expected));
        EXPECT_EQ(controller.self->GetStreamCount(), 0);
        EXPECT_EQ(controller.self->GetStreamId(0), 0) << "no stale stream table";
        EXPECT_EQ(controller.self->SelectStream(0, 0), E_FAIL);
    }
}

TEST(ControllerAttachment, AttachingAgainStartsTheTableAfresh)
{
    AttachGraph g({TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8)}, true, {kEnglish, kFrench});
    Controller controller;
    ASSERT_EQ(controller.self->AttachToSubtitlePin(g.upstream->Pin()), S_OK);
    ASSERT_EQ(controller.self->GetStreamCount(), 2);
    // With both the window and the output pointer null, each of the three factories answers
    // E_POINTER.
    for (auto create : {&CSubtitleController::CreateVmr7Presenter, &CSubtitleController::CreateVmr9Presenter,
                        &CSubtitleController::CreateEvrPresenter})
        EXPECT_EQ((controller.self->*create)(nullptr, nullptr), E_POINTER);

    // Attached again with another presenter, the table starts afresh.
    controller.self->AttachPresenter(controller.presenter);
    EXPECT_EQ(controller.self->GetStreamCount(), 0);
    AttachGraph other({TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8)}, true, {kFrench});
    ASSERT_EQ(controller.self->AttachToSubtitlePin(other.upstream->Pin()), S_OK);
    EXPECT_EQ(controller.self->GetStreamCount(), 1);
    // Index 0 now carries the French code and not the English one of the first graph, so no old
    // entry was left in front.
    EXPECT_EQ(controller.self->GetStreamId(0), 0x040c);
}

TEST(ControllerAttachment, TheGraphOutlivesTheController)
{
    // Two subtypes are offered so that the connection can be renewed with a type chosen by the
    // test.
    AttachGraph g({TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8), TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_SSA)},
                  false, {});
    {
        // The inner block ends the controller's life while the graph still holds the tap and the
        // sink.
        Controller controller;
        ASSERT_EQ(controller.self->AttachToSubtitlePin(g.upstream->Pin()), S_OK);
    }
    // A renewed connection tells the tap's owner of its new stream objects:
    // the controller that is gone must not be told.
    ComPtr<IBaseFilter> tap = g.Find(kTap);
    ASSERT_TRUE(tap);
    ComPtr<IPin> input = sltest::FirstPin(tap.Get(), PINDIR_INPUT);
    // Disconnect on the graph breaks one pin only, so both ends need a call before they can be
    // joined again.
    ASSERT_EQ(g.graph->Disconnect(g.upstream->Pin()), S_OK);
    ASSERT_EQ(g.graph->Disconnect(input.Get()), S_OK);
    CMediaType script = TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_SSA);
    // ConnectDirect puts no filter in between, and the given type asks for the SSA subtype, so the
    // tap takes a fresh connection with its former owner gone.
    EXPECT_EQ(g.graph->ConnectDirect(g.upstream->Pin(), input.Get(), &script), S_OK);
}

// A player's start: a presenter for its window, the renderer added to the
// graph, then the demultiplexer's subtitle output attached.
TEST(ControllerPresenterHost, EvrPresenterForAWindowAndTheGraphAroundIt)
{
    // STATIC is a window class the system provides, so none has to be registered. The window is
    // not made visible.
    HWND window = CreateWindowExW(0, L"STATIC", L"video", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    {
        // The inner block makes the graph, controller and renderer go before the window they draw
        // into is destroyed.
        AttachGraph g({TextType(MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8)}, true, {kEnglish});
        // No fake is attached, so the presenter reported below can only be the one
        // CreateEvrPresenter made.
        Controller controller(false);
        ComPtr<IBaseFilter> renderer;
        ASSERT_EQ(controller.self->CreateEvrPresenter(window, renderer.GetAddressOf()), S_OK);
        ASSERT_TRUE(renderer);
        EXPECT_TRUE(controller.self->HasPresenter());
        ASSERT_EQ(g.graph->AddFilter(renderer.Get(), L"renderer"), S_OK);
        RECT client = {0, 0, 320, 240};
        EXPECT_EQ(controller.self->SetPosition(client, client), S_OK);
        RECT windowRect{}, videoRect{};
        EXPECT_EQ(controller.self->GetPosition(&windowRect, &videoRect), S_OK);
        EXPECT_EQ(videoRect.right, 320);
        SIZE size{};
        // Only success is checked: no video is connected, so no particular size can be expected.
        EXPECT_EQ(controller.self->GetVideoSize(&size), S_OK);

        ASSERT_EQ(controller.self->AttachToSubtitlePin(g.upstream->Pin()), S_OK);
        EXPECT_TRUE(g.Connected(kTap, PINDIR_INPUT));
        EXPECT_TRUE(g.Connected(kSink, PINDIR_INPUT));
        EXPECT_EQ(controller.self->GetStreamCount(), 1);
        // The frame-packing helper is the presenter's to answer.
        ComPtr<IUnknown> helper;
        controller.holder->QueryInterface(IID_IFramePackingHelperSource,
                                          reinterpret_cast<void**>(helper.GetAddressOf()));
        EXPECT_FALSE(helper) << "this presenter has none";
        // Locals are released in reverse order, so the graph would outlive the controller and
        // still hold the renderer. Removing it here takes it out while its presenter's owner
        // exists.
        g.graph->RemoveFilter(renderer.Get());
    }
    DestroyWindow(window);
}

TEST(ControllerPresenterHost, CallsNeedAPresenter)
{
    sltest::CComScope com;
    RECT window{}, video{};
    SIZE size{};
    uint32_t bytes = 0;
    // The same calls run twice and differ only in the expected result. The size and byte count
    // checked at the end come from the second round.
    for (bool withPresenter : {false, true}) {
        SCOPED_TRACE(withPresenter ? "with a presenter" : "without a presenter");
        Controller controller(withPresenter);
        const HRESULT expected = withPresenter ? S_OK : E_FAIL;
        EXPECT_EQ(controller.self->RequestRepaint(), expected);
        EXPECT_EQ(controller.self->SetPosition(window, video), expected);
        EXPECT_EQ(controller.self->GetPosition(&window, &video), expected);
        EXPECT_EQ(controller.self->GetVideoSize(&size), expected);
        // A null output fails in both rounds, so the presenter makes no difference here. For the
        // image, a null buffer with a byte count is allowed and asks for the size, which the fake
        // gives as 1234.
        EXPECT_EQ(controller.self->GetVideoSize(nullptr), E_FAIL);
        EXPECT_EQ(controller.self->GetCurrentImage(nullptr, &bytes), expected);
        EXPECT_EQ(controller.self->GetCurrentImage(nullptr, nullptr), E_FAIL);
        // A truth value: no presenter is no reset.
        EXPECT_EQ(controller.self->ResetDevice(), 0);
        if (withPresenter) {
            EXPECT_EQ(size.cx, 640);
            EXPECT_EQ(bytes, 1234u);
            controller.presenter->resetSucceeds = true;
            // The result is 1 or 0 and not an HRESULT, where S_OK would be 0. The fake refuses a
            // reset until resetSucceeds is set, which is why both rounds gave 0 above.
            EXPECT_EQ(controller.self->ResetDevice(), 1);
        }
    }
}

TEST(ControllerOverlayFactory, TheFilterIsMadeWithTheTrackSettingsAndOutlivesTheController)
{
    sltest::CComScope com;
    // Declared outside the block so that it outlives the controller, and after the COM scope so
    // that it is released before COM shuts down.
    ComPtr<IBaseFilter> filter;
    {
        Controller controller;
        EXPECT_EQ(controller.self->CreateOverlayFilter(nullptr), E_FAIL);
        EXPECT_FALSE(controller.self->GetAutoLoad());
        EXPECT_EQ(controller.self->SetAutoLoad(true), S_OK) << "nothing to set, and no failure";
        ASSERT_EQ(controller.self->CreateOverlayFilter(filter.GetAddressOf()), S_OK);
        ASSERT_TRUE(filter);
        // The earlier SetAutoLoad(true) succeeded but was not remembered: the new filter starts
        // with the setting off. From here on the value is kept.
        EXPECT_FALSE(controller.self->GetAutoLoad());
        ASSERT_EQ(controller.self->SetAutoLoad(true), S_OK);
        EXPECT_TRUE(controller.self->GetAutoLoad());
        for (const IID* iid : {&IID_IOverlayFilterFactory, &IID_ISubtitlePresenterHost}) {
            ComPtr<IUnknown> object;
            EXPECT_EQ(controller.holder->QueryInterface(*iid, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
        }
    }
    // The filter goes on working after the controller is gone.
    ComPtr<ISubtitleOverlaySettings> settings;
    ASSERT_EQ(filter->QueryInterface(IID_ISubtitleOverlaySettings, reinterpret_cast<void**>(settings.GetAddressOf())),
              S_OK);
    // Starting at -1 makes sure that the 0 checked below was written by the call.
    int count = -1;
    EXPECT_EQ(settings->GetStreamCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

// With an overlay filter, the track operations are the filter's settings.
TEST(ControllerOverlayFactory, TrackOperationsGoToTheFilter)
{
    sltest::CComScope com;
    // Declared before the controller and the filter, so the folder is cleaned up after they are
    // released.
    sltest::CScratchFolder folder;
    // The media file can be empty, since only its name matters here: the subtitle beside it shares
    // the base name movie.
    std::wstring media = folder.Write(L"movie.avi", "");
    std::wstring subtitle =
        folder.Write(L"movie.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nHELLO\r\n\r\n");
    Controller controller;
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(controller.self->CreateOverlayFilter(filter.GetAddressOf()), S_OK);
    ComPtr<ISubtitleOverlaySettings> settings;
    ASSERT_EQ(filter->QueryInterface(IID_ISubtitleOverlaySettings, reinterpret_cast<void**>(settings.GetAddressOf())),
              S_OK);
    // Setting the media name makes the filter find movie.srt by itself. That is where the one
    // stream counted below comes from, as the explicit load is refused.
    ASSERT_EQ(settings->SetMediaFileName(media.c_str()), S_OK);

    EXPECT_EQ(controller.self->LoadSubtitleFile(subtitle.c_str()), E_FAIL) << "the filter loads its own files";
    EXPECT_EQ(controller.self->GetStreamCount(), 1);
    BSTR text = nullptr;
    ASSERT_EQ(controller.self->GetMediaFileName(&text), S_OK);
    EXPECT_EQ(std::wstring(text), media);
    SysFreeString(text);
    ASSERT_EQ(controller.self->GetStreamInfoText(0, &text), S_OK);
    EXPECT_NE(std::wstring(text).find(L"movie.srt"), std::wstring::npos);
    SysFreeString(text);
    // The pointer still holds the address of the string just freed, so the null check proves that
    // the failing call cleared it and nobody frees it twice.
    EXPECT_EQ(controller.self->GetStreamInfoText(1, &text), E_INVALIDARG);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(controller.self->SelectStream(1, 0), S_OK);
    // Index 1 is past the single stream and fails here, whereas a controller drawing its own
    // tracks accepts such an index and shows nothing.
    EXPECT_EQ(controller.self->SelectStream(0, 1), E_FAIL);

    // The filter has one delay for both track numbers: it is set through track 1 and read back
    // through track 0, with the ratio 2 to 3 passed along unchanged. Hiding works the same way,
    // set on track 0 and seen on track 1.
    ASSERT_EQ(controller.self->SetTrackDelay(1, 250, 2, 3), S_OK);
    int numerator = 0, denominator = 0;
    EXPECT_EQ(controller.self->GetTrackDelay(0, &numerator, &denominator), 250);
    EXPECT_EQ(numerator, 2);
    EXPECT_EQ(denominator, 3);
    ASSERT_EQ(controller.self->SetTrackHidden(0, true), S_OK);
    EXPECT_TRUE(controller.self->IsTrackHidden(1));
    bool hidden = false;
    settings->GetHideSubtitles(&hidden);
    EXPECT_TRUE(hidden);

    TrackStyleInfo style{};
    // The style is read before it is changed, so the size field and the other values are already
    // filled in when it is set again.
    ASSERT_EQ(controller.self->GetTrackStyle(0, &style), S_OK);
    std::wmemcpy(style.faceName, L"Courier New", 12);
    ASSERT_EQ(controller.self->SetTrackStyle(0, &style), S_OK);
    RenderStyle stored;
    ASSERT_EQ(settings->GetDefaultStyle(&stored), S_OK);
    // The record holds the face name in wide characters, the filter's own style in narrow ones, so
    // this also checks the conversion.
    EXPECT_STREQ(stored.faceName, "Courier New");
}

} // namespace
} // namespace sl
