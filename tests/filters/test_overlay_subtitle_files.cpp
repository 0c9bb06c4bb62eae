// The overlay filter's own subtitle sources: files found beside the media
// file, streams of its extra subtitle pins, stream selection, and the
// watcher that reloads written files.
#include "filters/overlay_file_watcher.h"
#include "filters/pins/subtitle_media_types.h"
#include "filters/subtitle_overlay_filter.h"
#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "render/styled_text/styled_text_stream.h"
#include "tests/support/dshow_test_filters.h"
#include "tests/support/test_paths.h"

#include <uuids.h>

#include <string>

#include <gtest/gtest.h>

namespace {

using sl::ISubtitleProvider;
using sl::ISubtitleStreamInfo;
using sltest::ComPtr;

// The cue runs from 1 s to 3 s, and the graph test below works out its visible frames from these
// times. The closing blank line ends the cue, so another one can be appended directly.
const std::string kOneCue = "1\r\n00:00:01,000 --> 00:00:03,000\r\nHELLO WORLD\r\n\r\n";
// Built from kOneCue, so it must stay below it: namespace-scope objects in one source file are
// constructed in the order they are defined.
const std::string kTwoCues = kOneCue + "2\r\n00:00:04,000 --> 00:00:05,000\r\nAGAIN\r\n\r\n";

// A filter made with COM's rules: one reference held by the pointer.
struct Overlay {
    // Borrowed pointer for calls that IBaseFilter does not offer. It is valid as long as the
    // reference in filter is held.
    sl::CSubtitleOverlayFilter* self = nullptr;
    ComPtr<IBaseFilter> filter;

    Overlay()
    {
        HRESULT hr = S_OK;
        self = new sl::CSubtitleOverlayFilter(nullptr, &hr);
        self->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
        // EXPECT rather than ASSERT, because googletest's fatal assertions return from the
        // function and cannot be used in a constructor.
        EXPECT_EQ(hr, S_OK);
    }
    int StreamCount()
    {
        // Starts at -1 so that a call that writes nothing cannot be mistaken for a filter with
        // zero streams.
        int count = -1;
        EXPECT_EQ(self->GetStreamCount(&count), S_OK);
        return count;
    }
    std::wstring MediaName()
    {
        // Zeroed first, so the result reads as an empty name if the call leaves the buffer alone.
        // Its return value is deliberately not part of the result.
        WCHAR name[sl::kMediaFileNameChars] = {};
        self->GetMediaFileName(name);
        return name;
    }
};

// Gives the interface that SelectedProvider can be compared with by pointer. A null stream, or one
// without this interface, yields a null pointer instead of an error.
ComPtr<ISubtitleProvider> ProviderOf(ISubtitleStreamInfo* stream)
{
    ComPtr<ISubtitleProvider> provider;
    if (stream)
        stream->QueryInterface(sl::IID_ISubtitleProvider, reinterpret_cast<void**>(provider.GetAddressOf()));
    return provider;
}

// Compares without regard to case, as Windows file names do. Slashes are not normalised, so both
// paths must use the same separator style.
bool Contains(const std::vector<std::wstring>& list, const std::wstring& path)
{
    for (const std::wstring& p : list)
        if (_wcsicmp(p.c_str(), path.c_str()) == 0)
            return true;
    return false;
}

// movie.avi with a language-tagged SubRip file, a DVD subtitle set and a
// SubRip file in the Subs folder.
struct MediaFolder {
    sltest::CScratchFolder folder;
    std::wstring media;
    std::wstring english, index, definition, french;

    MediaFolder()
    {
        // The media file is empty: what matters here is its path, from which the subtitle files
        // beside it are found.
        media = folder.Write(L"movie.avi", "");
        english = folder.Write(L"movie.en.srt", kOneCue);
        index = folder.Write(L"movie.idx", sltest::ReadFileBytes(sltest::FixturePath(L"dvd/cues.idx")));
        // The path is not kept in a member because this is the companion of movie.idx; the test
        // builds it again where it checks the watch list.
        folder.Write(L"movie.sub", sltest::ReadFileBytes(sltest::FixturePath(L"dvd/cues.sub")));
        definition = folder.Write(L"movie.ssf", sltest::ReadFileBytes(sltest::FixturePath(L"definition/sample.ssf")));
        // The folder has to exist before the next line writes a file into it.
        CreateDirectoryW(folder.File(L"Subs").c_str(), nullptr);
        french = folder.Write(L"Subs\\movie.fr.srt", kOneCue);
    }
};

TEST(OverlaySubtitleFiles, FilesBesideTheMediaFillBothTracksInSearchOrder)
{
    // Declared first and so destroyed last, after the filter and the stream pointers below have
    // released their COM objects.
    sltest::CComScope com;
    MediaFolder files;
    Overlay overlay;
    ASSERT_EQ(overlay.self->SetMediaFileName(files.media.c_str()), S_OK);

    // Both lists are kept for the whole test. Their pointers are what the later selections are
    // compared with, so no reload may happen in between.
    auto first = overlay.self->TrackStreams(0);
    auto second = overlay.self->TrackStreams(1);
    // ASSERT, because the lines below index up to element 3 and must not run on a shorter list.
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    // Expected order: movie.en.srt, movie.idx, movie.ssf, then Subs\movie.fr.srt. The three files
    // beside the media come before the one in the subfolder.
    const CLSID* kinds[] = {&sl::CLSID_StyledTextStream, &sl::CLSID_DvdSubtitleFile, &sl::CLSID_DefinitionTextStream,
                            &sl::CLSID_StyledTextStream};
    for (size_t i = 0; i < first.size(); ++i) {
        CLSID clsid{};
        first[i]->GetClassID(&clsid);
        EXPECT_TRUE(IsEqualGUID(clsid, *kinds[i])) << "provider " << i;
    }
    // Taken from the fixture instead of being written as a constant, since one DVD provider can
    // hold several streams. All global indices below are derived from it.
    const int dvdStreams = first[1]->CountStreams();
    ASSERT_GE(dvdStreams, 1);
    ASSERT_EQ(first[2]->CountStreams(), 1);
    // The global count adds up the streams of one track's providers, not of both. With two DVD
    // streams it would be 1 + 2 + 1 + 1 = 5.
    EXPECT_EQ(overlay.StreamCount(), 1 + dvdStreams + 1 + 1);
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_NE(first[i].Get(), second[i].Get()) << "each track renders its own provider";

    // The companions are watched with the files that read them, and are not
    // loaded on their own.
    std::vector<std::wstring> watched = overlay.self->WatchedFiles();
    EXPECT_TRUE(Contains(watched, files.english));
    // MediaFolder writes no such file, so a companion is expected in the watch list even while it
    // does not exist.
    EXPECT_TRUE(Contains(watched, files.english + L".style"));
    EXPECT_TRUE(Contains(watched, files.index));
    EXPECT_TRUE(Contains(watched, files.folder.File(L"movie.sub")));
    EXPECT_TRUE(Contains(watched, files.definition));
    EXPECT_TRUE(Contains(watched, files.french));

    // Global index 1 is the DVD set's first stream, on both tracks.
    ASSERT_EQ(overlay.self->SelectStream(1), S_OK);
    EXPECT_EQ(overlay.self->SelectedProvider(0).Get(), ProviderOf(first[1].Get()).Get());
    EXPECT_EQ(overlay.self->SelectedProvider(1).Get(), ProviderOf(second[1].Get()).Get());
    // The provider gets an index local to itself: global 1 minus the one stream of movie.en.srt
    // before it gives 0.
    EXPECT_EQ(first[1]->GetActiveStream(), 0);
    // Index of the French file, behind one English stream, the DVD streams and one definition
    // stream. With two DVD streams it is 4, the last of 5.
    const int last = 1 + dvdStreams + 1;
    ASSERT_EQ(overlay.self->SelectStream(last), S_OK);
    EXPECT_EQ(overlay.self->SelectedProvider(0).Get(), ProviderOf(first[3].Get()).Get());
    int selected = -1;
    overlay.self->GetSelectedStream(&selected);
    EXPECT_EQ(selected, last);

    const int count = overlay.StreamCount();
    // Valid indices run from 0 to count - 1, so count is the first one out of range. Selecting it
    // reports E_FAIL, while asking for its name reports E_INVALIDARG.
    EXPECT_EQ(overlay.self->SelectStream(count), E_FAIL);
    WCHAR* name = nullptr;
    EXPECT_EQ(overlay.self->GetStreamName(count, &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(overlay.self->GetStreamName(-1, &name), E_INVALIDARG);
    EXPECT_EQ(overlay.self->GetStreamName(0, nullptr), E_POINTER);
}

TEST(OverlaySubtitleFiles, HiddenTracksSelectNothingUntilShown)
{
    sltest::CComScope com;
    MediaFolder files;
    Overlay overlay;
    ASSERT_EQ(overlay.self->SetMediaFileName(files.media.c_str()), S_OK);
    // Loading alone already selects a stream, with no SelectStream call. Without this check the
    // empty results below would prove nothing.
    ASSERT_TRUE(overlay.self->SelectedProvider(0));
    ASSERT_EQ(overlay.self->SetHideSubtitles(true), S_OK);
    EXPECT_FALSE(overlay.self->SelectedProvider(0));
    EXPECT_FALSE(overlay.self->SelectedProvider(1));
    // Selecting while hidden succeeds but must not bring the subtitles back; only clearing the
    // hide flag does.
    ASSERT_EQ(overlay.self->SelectStream(0), S_OK);
    EXPECT_FALSE(overlay.self->SelectedProvider(0));
    ASSERT_EQ(overlay.self->SetHideSubtitles(false), S_OK);
    EXPECT_TRUE(overlay.self->SelectedProvider(0));
    EXPECT_TRUE(overlay.self->SelectedProvider(1));
}

// When a reload finds nothing, the subtitles of before must not stay drawn.
TEST(OverlaySubtitleFiles, ReloadThatFindsNothingDropsTheOldProviders)
{
    sltest::CComScope com;
    struct Case {
        const char* name;
        bool deleteFiles; // else: another media file without subtitles
    };
    // The two cases reach an empty result by different calls, and they differ in what happens to
    // the media name. The checks after the branch are common to both.
    for (const Case& c : {Case{"another media file", false}, Case{"files deleted", true}}) {
        SCOPED_TRACE(c.name);
        sltest::CScratchFolder folder;
        std::wstring media = folder.Write(L"movie.avi", "");
        std::wstring subtitle = folder.Write(L"movie.srt", kOneCue);
        std::wstring other = folder.Write(L"other.avi", "");
        Overlay overlay;
        ASSERT_EQ(overlay.self->SetMediaFileName(media.c_str()), S_OK);
        ASSERT_TRUE(overlay.self->SelectedProvider(0));
        ASSERT_TRUE(overlay.self->SelectedProvider(1));
        if (c.deleteFiles) {
            ASSERT_TRUE(DeleteFileW(subtitle.c_str()));
            // Called directly, so the result does not depend on when the watcher notices the
            // deletion. Unlike a failed SetMediaFileName, this reload keeps the media name.
            EXPECT_FALSE(overlay.self->LoadSubtitleFiles());
            EXPECT_EQ(overlay.MediaName(), media);
        } else {
            EXPECT_EQ(overlay.self->SetMediaFileName(other.c_str()), E_FAIL);
            EXPECT_EQ(overlay.MediaName(), L"") << "a name that loads nothing is not kept";
        }
        EXPECT_EQ(overlay.StreamCount(), 0);
        EXPECT_TRUE(overlay.self->TrackStreams(1).empty());
        EXPECT_FALSE(overlay.self->SelectedProvider(0));
        EXPECT_FALSE(overlay.self->SelectedProvider(1));
    }
}

TEST(OverlaySubtitleFiles, WatchFolderAndTimes)
{
    struct Case {
        const wchar_t* path;
        const wchar_t* folder;
    } cases[] = {
        {L"C:\\video\\movie.srt", L"C:/video/"},
        {L"C:/video/sub\\movie.srt", L"C:/video/sub/"},
        {L"\\\\server\\share\\a.srt", L"//server/share/"},
        {L"movie.srt", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sl::WatchFolderOf(c.path), c.folder) << c.path;

    // Two writes within the same second still count as a change.
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"a.srt", kOneCue);
    // FILE_WRITE_ATTRIBUTES is enough for SetFileTime. The share flags let others open the file
    // for reading or writing while this handle is still open, as LastWriteTime is called before it
    // is closed.
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME time = {0x12345670, 0x01D00000};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    const uint64_t before = sl::LastWriteTime(path);
    // A FILETIME counts 100 ns steps, so this is the smallest possible change. The low half is far
    // from its maximum, so nothing has to carry into the high half.
    time.dwLowDateTime += 1;
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
    EXPECT_NE(sl::LastWriteTime(path), before);
    // Zero stands for a file that is not there, which makes a deleted or newly created file differ
    // from its former time as well.
    EXPECT_EQ(sl::LastWriteTime(folder.File(L"absent.srt")), 0u);
}

// Waits for what without a deadline of its own: a generous bound only keeps
// a broken watcher from hanging the run.
template <class Done>
bool WaitFor(Done done)
{
    // At most 300 waits of 50 ms, about 15 seconds. The condition is tested before each wait, so
    // one that already holds costs no sleep.
    for (int i = 0; i < 300 && !done(); ++i)
        Sleep(50);
    // The condition is evaluated once more after the loop, even after success. It must therefore
    // be repeatable and stay true once it has become true.
    return done();
}

TEST(OverlaySubtitleFiles, RewrittenFileIsLoadedAgain)
{
    sltest::CComScope com;
    sltest::CScratchFolder folder;
    std::wstring media = folder.Write(L"movie.avi", "");
    std::wstring subtitle = folder.Write(L"movie.srt", kOneCue);
    Overlay overlay;
    ASSERT_EQ(overlay.self->SetMediaFileName(media.c_str()), S_OK);
    // Holding this reference keeps the old stream alive, so a newly loaded one cannot get the same
    // address. The pointer comparison below relies on that.
    ComPtr<ISubtitleStreamInfo> loaded = overlay.self->TrackStreams(0).at(0);
    // The watch of the loaded file is set up (once at start, once after
    // the load) before the file is written.
    ASSERT_TRUE(WaitFor([&] { return overlay.self->Watcher().SetupCount() >= 2; }));

    folder.Write(L"movie.srt", kTwoCues);
    // The list may be seen empty during a reload, so that is checked before element 0 is read. A
    // different stream object, not its text, is the sign of a reload.
    ASSERT_TRUE(WaitFor([&] {
        auto streams = overlay.self->TrackStreams(0);
        return !streams.empty() && streams[0].Get() != loaded.Get();
    })) << "the rewritten file was not loaded again";
    EXPECT_TRUE(overlay.self->SelectedProvider(0));
}

// --- Extra subtitle pins -------------------------------------------------

int PinCount(IBaseFilter* filter)
{
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    int count = 0;
    // Next returns S_OK only when it delivers the one pin asked for, so the loop ends after the
    // last. ReleaseAndGetAddressOf drops the previous pin first, which keeps references from
    // leaking.
    for (ComPtr<IPin> pin; pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK;)
        ++count;
    return count;
}

ComPtr<IPin> PinAt(IBaseFilter* filter, int n)
{
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> pin;
    // n is zero-based, so n + 1 pins are fetched and the last one is kept. For n = 2 that is the
    // third pin; if there are too few, the result is null.
    for (int i = 0; i <= n; ++i)
        if (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) != S_OK)
            return nullptr;
    return pin;
}

TEST(OverlaySubtitleFiles, SparePinConnectsAStreamIntoBothTracks)
{
    sltest::CComScope com;
    sltest::CScratchFolder folder;
    std::wstring media = folder.Write(L"movie.avi", "");
    folder.Write(L"movie.srt", kOneCue);

    Overlay overlay;
    ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
    sltest::SourceOptions options;
    sl::CMediaType text;
    // Only the major type is set. The source offers this single type, so the connection depends on
    // the spare pin accepting plain text.
    text.majortype = MEDIATYPE_Text;
    options.types = {text};
    ComPtr<IBaseFilter> source = sltest::CTestSourceFilter::Create(options);
    graph->AddFilter(overlay.filter.Get(), L"overlay");
    graph->AddFilter(source.Get(), L"subtitles");
    ASSERT_EQ(PinCount(overlay.filter.Get()), 3) << "video in, video out, one spare subtitle pin";
    ComPtr<IPin> spare = PinAt(overlay.filter.Get(), 2);
    ComPtr<IPin> out = sltest::FirstPin(source.Get(), PINDIR_OUTPUT);
    ASSERT_EQ(graph->ConnectDirect(out.Get(), spare.Get(), nullptr), S_OK);

    EXPECT_EQ(PinCount(overlay.filter.Get()), 4) << "a new spare pin";
    auto first = overlay.self->TrackStreams(0);
    auto second = overlay.self->TrackStreams(1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].Get(), second[0].Get());
    EXPECT_EQ(overlay.StreamCount(), 1);

    // A reload puts the files first and keeps each track's own pin stream.
    ASSERT_EQ(overlay.self->SetMediaFileName(media.c_str()), S_OK);
    auto reloadedFirst = overlay.self->TrackStreams(0);
    auto reloadedSecond = overlay.self->TrackStreams(1);
    // The file contributes element 0 and the pin's stream moves from 0 to 1, although it was there
    // first.
    ASSERT_EQ(reloadedFirst.size(), 2u);
    ASSERT_EQ(reloadedSecond.size(), 2u);
    EXPECT_EQ(reloadedFirst[1].Get(), first[0].Get());
    EXPECT_EQ(reloadedSecond[1].Get(), second[0].Get()) << "track 2 keeps the pin's second stream object";

    // Showing the pin's stream, then disconnecting it: it leaves the screen.
    ASSERT_EQ(overlay.self->SelectStream(1), S_OK);
    EXPECT_EQ(overlay.self->SelectedProvider(0).Get(), ProviderOf(first[0].Get()).Get());
    EXPECT_EQ(overlay.self->SelectedProvider(1).Get(), ProviderOf(second[0].Get()).Get());
    // IFilterGraph::Disconnect breaks one end only, so both pins have to be disconnected.
    ASSERT_EQ(graph->Disconnect(out.Get()), S_OK);
    ASSERT_EQ(graph->Disconnect(spare.Get()), S_OK);
    // What remains is the stream of movie.srt.
    EXPECT_EQ(overlay.self->TrackStreams(0).size(), 1u);
    EXPECT_EQ(overlay.self->TrackStreams(1).size(), 1u);
    // The test still holds the pin's stream through first and second, so the comparison is with a
    // live object and shows that the filter has let go of it as its selection.
    EXPECT_NE(overlay.self->SelectedProvider(0).Get(), ProviderOf(first[0].Get()).Get());
    EXPECT_NE(overlay.self->SelectedProvider(1).Get(), ProviderOf(second[0].Get()).Get());
    EXPECT_EQ(PinCount(overlay.filter.Get()), 4) << "pins stay; one of them is unconnected";

    // Connecting again uses an unconnected pin and adds no pin while
    // another one is still free.
    ASSERT_EQ(graph->ConnectDirect(out.Get(), spare.Get(), nullptr), S_OK);
    EXPECT_EQ(PinCount(overlay.filter.Get()), 4);
    graph->RemoveFilter(source.Get());
    graph->RemoveFilter(overlay.filter.Get());
}

// --- In a graph ------------------------------------------------------------

// A pinless filter that says which file the graph plays, as a file source
// does.
class CFileNameFilter : public sl::CBaseFilter, public IFileSourceFilter {
public:
    // The base gets only the address of the lock at this point. The lock is initialised in the
    // body, after m_lock{} has zeroed the member; anything done to it earlier would be
    // overwritten.
    explicit CFileNameFilter(std::wstring name)
        : sl::CBaseFilter(L"file", nullptr, &m_lock, GUID_NULL), m_name(std::move(name))
    {
        InitializeCriticalSection(&m_lock);
    }
    ~CFileNameFilter() override { DeleteCriticalSection(&m_lock); }
    SL_DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        // Makes the file name interface reachable through QueryInterface; every other interface is
        // left to the base class.
        if (IsEqualIID(iid, IID_IFileSourceFilter))
            return GetInterface(static_cast<IFileSourceFilter*>(this), object);
        return sl::CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return 0; }
    sl::CBasePin* GetPin(int) override { return nullptr; }
    // The name is fixed by the constructor, so loading another file is not supported.
    STDMETHODIMP Load(LPCOLESTR, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override
    {
        // Size in bytes, including the terminating null. The block comes from the COM task
        // allocator because the caller of GetCurFile frees it with CoTaskMemFree.
        size_t bytes = (m_name.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        memcpy(*name, m_name.c_str(), bytes);
        // The type is optional for the caller. A zeroed one says nothing about the format and
        // holds no format block to free.
        if (type)
            memset(type, 0, sizeof *type);
        return S_OK;
    }

private:
    CRITICAL_SECTION m_lock{};
    std::wstring m_name;
};

TEST(OverlaySubtitleFiles, AutoLoadInAGraphShowsTheMediaFilesSubtitles)
{
    sltest::CComScope com;
    constexpr int kWidth = 320, kHeight = 240, kGrey = 100;
    struct Case {
        const char* name;
        bool autoLoad;
        bool withFile;
    };
    // Only the first case may draw subtitles. The other two take away one condition at a time, the
    // setting or the file.
    for (const Case& c : {Case{"auto-load", true, true}, Case{"auto-load off", false, true},
                          Case{"no subtitle file", true, false}}) {
        SCOPED_TRACE(c.name);
        sltest::CScratchFolder folder;
        std::wstring media = folder.Write(L"movie.avi", "");
        if (c.withFile)
            folder.Write(L"movie.en.srt", kOneCue);
        Overlay overlay;
        sl::RenderSettings settings;
        settings.renderAhead = 0;
        settings.doublingMode = 0;
        settings.autoLoad = c.autoLoad ? 1 : 0;
        // Must come before the pins are connected: the media name is checked right after
        // connecting, before the graph runs, so auto-load has to know its setting by then.
        overlay.self->ApplyRenderSettings(&settings);
        overlay.self->SetOutputSizeRules(0, 0, 0, 384, 288);

        sltest::SourceOptions source;
        source.types = {sltest::MakeVideoType(MEDIASUBTYPE_YV12, kWidth, kHeight, 12, MAKEFOURCC('Y', 'V', '1', '2'))};
        source.frameCount = 8;
        source.frameDurationRt = 5000000; // 0.5 s: frames 2 to 5 lie inside the cue
        // Fills the 320 x 240 = 76800 luma bytes with one grey and the chroma bytes behind them
        // with 128, which is colourless. Any luma byte that differs at the sink was then changed
        // on the way.
        source.fill = [](BYTE* data, size_t size, int) {
            memset(data, kGrey, static_cast<size_t>(kWidth * kHeight));
            memset(data + kWidth * kHeight, 128, size - static_cast<size_t>(kWidth * kHeight));
        };
        sltest::SinkOptions sink;
        // Taking only YV12 keeps the luma plane at the start of the sample, where the comparison
        // below reads it.
        sink.accept = [](const AM_MEDIA_TYPE& t) { return IsEqualGUID(t.subtype, MEDIASUBTYPE_YV12) != 0; };
        // Borrowed pointer, kept valid by the reference in sinkFilter.
        sltest::CTestSinkFilter* sinkSelf = nullptr;
        ComPtr<IGraphBuilder> graph = sltest::CreateFilterGraph();
        ComPtr<IBaseFilter> file = new CFileNameFilter(media);
        ComPtr<IBaseFilter> sourceFilter = sltest::CTestSourceFilter::Create(source);
        ComPtr<IBaseFilter> sinkFilter = sltest::CTestSinkFilter::Create(sink, &sinkSelf);
        // This filter has no pins and is never connected. The overlay can learn the media path
        // only by finding it in the graph, so it is added before the connections are made.
        graph->AddFilter(file.Get(), L"file");
        graph->AddFilter(sourceFilter.Get(), L"source");
        graph->AddFilter(overlay.filter.Get(), L"overlay");
        graph->AddFilter(sinkFilter.Get(), L"sink");
        ASSERT_EQ(graph->ConnectDirect(sltest::FirstPin(sourceFilter.Get(), PINDIR_OUTPUT).Get(),
                                       sltest::FirstPin(overlay.filter.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        ASSERT_EQ(graph->ConnectDirect(sltest::FirstPin(overlay.filter.Get(), PINDIR_OUTPUT).Get(),
                                       sltest::FirstPin(sinkFilter.Get(), PINDIR_INPUT).Get(), nullptr),
                  S_OK);
        EXPECT_EQ(overlay.MediaName(), c.autoLoad && c.withFile ? media : L"");
        long code = 0;
        ASSERT_EQ(sltest::RunGraphToCompletion(graph.Get(), &code), S_OK);
        std::vector<sltest::ReceivedSample> samples = sinkSelf->Samples();
        ASSERT_EQ(samples.size(), 8u);
        for (int n = 0; n < 8; ++n) {
            const sltest::ReceivedSample& s = samples[static_cast<size_t>(n)];
            int changed = 0;
            // Looks at the luma plane alone, whose bytes all started as kGrey. One changed byte is
            // enough to count the frame as drawn on.
            for (int i = 0; i < kWidth * kHeight; ++i)
                changed += s.data[static_cast<size_t>(i)] != kGrey;
            // Frame n starts at n x 0.5 s. Frame 2 starts at 1.0 s with the cue and frame 5 at 2.5
            // s; frame 6 starts at 3.0 s, where the cue has ended, so the upper bound is
            // exclusive.
            const bool shown = c.autoLoad && c.withFile && n >= 2 && n < 6;
            EXPECT_EQ(changed > 0, shown) << "frame " << n;
        }
        // Releases the graph while the test's own pointers still keep the filters alive, before
        // those go at the end of the round.
        graph.Reset();
    }
}

} // namespace
