// The bitmap subtitle targets: DVB segments (PES packets), HDMV segments
// (a .sup file), DVD sub-picture units, and DVD index and pack files, each
// feeding its provider and drawing the items it made into a guarded frame.
#include <windows.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include <string>

#include "render/bitmap/bitmap_subtitle_stream.h"
#include "render/dvd/dvd_sub_picture_decoder.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/guarded_frame.h"

namespace slfuzz {

namespace {

constexpr int32_t kFrameWidth = 384; // smaller than the streams' frames: clipping is exercised too
constexpr int32_t kFrameHeight = 288;
// Items drawn per input (start, middle, last instant of each).
constexpr int kMaxItemsPerInput = 6;

// A media sample over borrowed bytes: what the decoders ask of a sample.
class CMemorySample : public IMediaSample {
public:
    // The sample borrows the bytes, so they must outlive it. A negative start means that the
    // sample has no time, which GetTime then reports.
    CMemorySample(const uint8_t* bytes, size_t size, int64_t start) : m_bytes(bytes), m_size(size), m_start(start) {}
    // Nulls the result as COM requires on failure, and offers no interface beyond the pointer the
    // caller already holds.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is constant because the samples are locals of the Run functions: their scope ends
    // them, not a Release, so a pointer kept after DeliverSample returns would dangle.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // The interface asks for a writable pointer, hence the cast. The bytes belong to the fuzz
    // input or the gathered sample, so a receiver has to treat them as read-only.
    HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override
    {
        *buffer = const_cast<BYTE*>(m_bytes);
        return S_OK;
    }
    LONG STDMETHODCALLTYPE GetSize() override { return static_cast<LONG>(m_size); }
    // Times are in 100 ns units and the stop is one unit after the start, the shortest span that
    // is not empty. Without a time the outputs stay untouched, so callers have to check the result
    // first.
    HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override
    {
        if (m_start < 0)
            return VFW_E_SAMPLE_TIME_NOT_SET;
        *start = m_start;
        *stop = m_start + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsSyncPoint() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsPreroll() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetPreroll(BOOL) override { return E_NOTIMPL; }
    LONG STDMETHODCALLTYPE GetActualDataLength() override { return static_cast<LONG>(m_size); }
    HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG) override { return E_NOTIMPL; }
    // S_FALSE with a null type is the DirectShow way of saying that the format has not changed
    // since the previous sample.
    HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override
    {
        *type = nullptr;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDiscontinuity() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
    HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    int64_t m_start;
};

// Holds one reference on a newly made provider for a scope, so that early returns release it too.
// Copying is deleted because a copy would release a reference it never took.
template <class Provider>
class CReference {
public:
    explicit CReference(Provider* provider) : m_provider(provider) { m_provider->NonDelegatingAddRef(); }
    ~CReference() { m_provider->NonDelegatingRelease(); }
    CReference(const CReference&) = delete;
    CReference& operator=(const CReference&) = delete;
    Provider& operator*() const { return *m_provider; }
    Provider* operator->() const { return m_provider; }

private:
    Provider* m_provider;
};

// Made on the first call and then shared by the targets here, so what one draw leaves in it is
// still there for the next user.
CGuardedFrame& Frame()
{
    static CGuardedFrame frame(kFrameWidth, kFrameHeight);
    if (!frame.Valid())
        ReportFind("setup", "no guarded frame could be made");
    return frame;
}

// Walks the provider's segments from the start and draws each.
void DrawSegments(const FuzzInput& input, sl::ISubtitleProvider& provider)
{
    // The smallest time asks for the position from the very beginning, so that no early segment is
    // passed over.
    sl::SubtitlePosition position = provider.PositionAtTime(INT64_MIN, 25.0);
    for (int item = 0; position && item < kMaxItemsPerInput; ++item) {
        const int64_t start = provider.SegmentStartTime(position, 25.0);
        const int64_t stop = provider.SegmentStopTime(position, 25.0);
        // The stop is exclusive, so the last instant is one unit before it; an empty or reversed
        // segment collapses to its start. Start 10,000,000 and stop 30,000,000 give the times
        // 10,000,000, 19,999,999 and 29,999,999, drawn at 1000, 1999 and 2999 ms.
        const int64_t last = stop > start ? stop - 1 : start;
        for (int64_t time : {start, start + (last - start) / 2, last}) {
            // From 100 ns units to milliseconds. A time outside 32 bits is not drawn, since the
            // cast below would turn it into another time, but its item still counts towards the
            // limit.
            const int64_t ms = time / 10000;
            if (ms >= INT32_MIN && ms <= INT32_MAX)
                DrawChecked(input, provider, Frame(), static_cast<int32_t>(ms), "item", item);
        }
        position = provider.NextPosition(position);
    }
}

// The caller must make sure that at + bytes lies within the input, and bytes may be at most 4. The
// cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the bytes before it:
// 01 BD gives 0x01BD, which is 445.
uint32_t BigEndian(const FuzzInput& input, size_t at, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | static_cast<uint8_t>(input[at + i]);
    return value;
}

const uint8_t* Bytes(const FuzzInput& input, size_t at) { return reinterpret_cast<const uint8_t*>(input.data()) + at; }

// The file set's path without its extension, in a folder of its own for
// this process.
const std::wstring& DvdSetPath()
{
    // The lambda runs once, on first use. GetTempPathW ends its path with a backslash, so the
    // folder name follows directly, and the process id keeps drivers that run side by side out of
    // each other's files.
    static const std::wstring path = [] {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const std::wstring folder = std::wstring(temp) + L"sublayer_fuzz_dvd_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder + L"\\set";
    }();
    return path;
}

// The fixture as the set's member of extension member; written once per
// run, since nothing changes it.
bool WriteFixedMember(const wchar_t* member, const wchar_t* fixture)
{
    // The result carries no information: it lets a caller initialise a function-local static with
    // this call, which is what limits the write to once.
    WriteScratchFile(DvdSetPath() + member, ReadFixture(fixture));
    return true;
}

// Writes the input as the set's member of extension fuzzedMember (the
// other is in place), then opens the set and draws each stream.
void OpenAndDraw(const FuzzInput& input, const wchar_t* fuzzedMember)
{
    // Has to come before Open, which reads the set from disk.
    WriteScratchFile(DvdSetPath() + fuzzedMember, input);
    CReference<sl::CDvdSubtitleFile> file(new sl::CDvdSubtitleFile(nullptr));
    file->SetArchiveLibrary(L"no_archive_library_in_the_fuzz_driver.dll");
    if (!file->Open(DvdSetPath()))
        return;
    // At most 4 streams of 6 items at 3 instants, so 72 draws bound the work of one input. The
    // stream must be made active first, because DrawSegments takes no stream number.
    for (int stream = 0; stream < file->CountStreams() && stream < 4; ++stream) {
        file->SetActiveStream(stream);
        DrawSegments(input, *file);
    }
}

} // namespace

bool IsDvbSeed(const SeedFile& file) { return file.path.ends_with(L".pes"); }
bool IsHdmvSeed(const SeedFile& file) { return file.path.ends_with(L".sup"); }
bool IsSubPictureSeed(const SeedFile& file) { return file.path.ends_with(L".spu"); }
// The folder is part of the test, so a file of this name elsewhere is no seed. These two seeds are
// also the fixtures that the DVD targets put in place as the unchanged half of the set.
bool IsDvdIndexSeed(const SeedFile& file) { return file.path.ends_with(L"dvd\\cues.idx"); }
bool IsDvdPackSeed(const SeedFile& file) { return file.path.ends_with(L"dvd\\cues.sub"); }

void RunDvbSegments(const FuzzInput& input)
{
    CReference<sl::CBitmapSubtitleStream> stream(new sl::CBitmapSubtitleStream(nullptr, sl::BitmapDecoderDvb, 0, L""));
    // One sample per PES packet (by its length field); the rest as one.
    size_t at = 0;
    // Each pass consumes at least one byte: a recognised packet has at least its 6 header bytes,
    // and otherwise the whole rest is taken.
    while (at < input.size()) {
        size_t length = input.size() - at;
        // The length field counts the bytes after itself, so a value of 16 means a packet of 22
        // bytes. The cap keeps a field that claims too much within the input.
        if (length >= 6 && BigEndian(input, at, 4) == 0x000001BD)
            length = std::min(length, 6 + size_t(BigEndian(input, at + 4, 2)));
        CMemorySample sample(Bytes(input, at), length, -1);
        stream->DeliverSample(&sample);
        at += length;
    }
    DrawSegments(input, *stream);
}

void RunHdmvSegments(const FuzzInput& input)
{
    CReference<sl::CBitmapSubtitleStream> stream(new sl::CBitmapSubtitleStream(nullptr, sl::BitmapDecoderHdmv, 0, L""));
    // "PG", PTS, DTS before each segment: the segments of one PTS are one sample.
    FuzzInput sample;
    uint32_t samplePts = 0;
    auto deliver = [&] {
        // From the 90 kHz clock to 100 ns units: 90,000 ticks give 10,000,000, one second.
        // Widening first matters, as the product with 1000 can exceed 32 bits.
        CMemorySample media(reinterpret_cast<const uint8_t*>(sample.data()), sample.size(), int64_t(samplePts) * 1000 / 9);
        stream->DeliverSample(&media);
        sample.clear();
    };
    // 13 bytes are the 10-byte header plus the segment's type and 16-bit length, so the reads
    // below stay inside the input. A shorter tail is dropped.
    for (size_t at = 0; at + 13 <= input.size();) {
        const uint32_t pts = BigEndian(input, at + 2, 4);
        // Type and length take 3 bytes before the payload: a length of 5 copies 8 bytes and moves
        // on by 18. The cap cuts a segment that claims more than is left.
        const size_t length = std::min<size_t>(3 + BigEndian(input, at + 11, 2), input.size() - at - 10);
        // Must run before samplePts changes, because deliver stamps the gathered segments with the
        // old value.
        if (pts != samplePts && !sample.empty())
            deliver();
        samplePts = pts;
        sample.append(input, at + 10, length);
        at += 10 + length;
    }
    // No change of PTS follows the last group, so it is delivered here.
    if (!sample.empty())
        deliver();
    DrawSegments(input, *stream);
}

void RunDvdSubPicture(const FuzzInput& input)
{
    static const uint32_t palette[16] = {0x000000, 0xFFFFFF, 0x808080, 0xF0E040};
    static const uint32_t customColors[4] = {0x00000000, 0xFFFFFFFF, 0xFF000000, 0x80808080};
    sl::CDvdSubPictureDecoder decoder;
    const int32_t size = static_cast<int32_t>(std::min<size_t>(input.size(), 65535));
    // Taken from the input as it stands, so it can point beyond size. Inputs under 4 bytes have no
    // such field and use 0.
    const int32_t control = input.size() >= 4 ? static_cast<int32_t>(BigEndian(input, 2, 2)) : 0;
    // One bit of the input picks the colour source, so mutations can reach both; the byte is still
    // decoded as data too.
    const bool custom = input.size() > 4 && (input[4] & 1);
    if (!decoder.Decode(Bytes(input, 0), size, control, custom, 0, palette, customColors))
        return;
    CGuardedFrame& frame = Frame();
    const RECT& area = decoder.DisplayArea();
    // As decoded, doubled and shifted, and reduced to a third. An area of (60, 200, 300, 240)
    // gives (20, 350, 500, 430), which lies below the frame, and (20, 66, 101, 81); the added 1
    // keeps a tiny area from shrinking to nothing.
    const RECT destinations[] = {area,
                                 {area.left * 2 - 100, area.top * 2 - 50, area.right * 2 - 100, area.bottom * 2 - 50},
                                 {area.left / 3, area.top / 3, area.right / 3 + 1, area.bottom / 3 + 1}};
    for (const RECT& destination : destinations) {
        frame.Reset();
        decoder.DrawScaled(destination, frame.buffer);
        frame.NoteDrawnArea(destination);
        // Checked after each draw, so that a finding belongs to a single destination; -1 means
        // that the guard bytes are intact.
        const int64_t damaged = frame.FirstDamagedGuard();
        if (damaged != -1)
            ReportFind("guard", "DrawScaled changed a guard byte at offset " + std::to_string(damaged));
    }
}

void RunDvdIndexFile(const FuzzInput& input)
{
    // The static's initialiser does the write on the first input, before OpenAndDraw needs the
    // file.
    static const bool packsWritten = WriteFixedMember(L".sub", L"dvd\\cues.sub");
    (void)packsWritten;
    OpenAndDraw(input, L".idx");
}

void RunDvdPackFile(const FuzzInput& input)
{
    static const bool indexWritten = WriteFixedMember(L".idx", L"dvd\\cues.idx");
    (void)indexWritten;
    OpenAndDraw(input, L".sub");
}

} // namespace slfuzz
