/*
 * Sits between the subtitle input pin, which delivers samples and segment offsets, and the picture
 * queues, which ask for positions, times and pictures. Calls into the decoder are made under the
 * stream's own lock. Queue times have the offset subtracted on their way into the decoder, and
 * item times have it added on their way out. Guards around these calls turn a failed allocation
 * into an error code or a fallback value instead of letting it cross the COM boundary. The stream
 * information methods describe a single stream with no file.
 */
#include "render/bitmap/bitmap_subtitle_stream.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "render/bitmap/dvb_subtitle_decoder.h"
#include "render/bitmap/hdmv_graphics_decoder.h"

namespace sl {

namespace {

// Decoder times are stream times; the queue's are offset by the segment's
// start. The decoders' sentinels pass unchanged, and nothing wraps.
int64_t AddOffset(int64_t time, int64_t offset)
{
    if (time == kBitmapNoTime || time == kBitmapOpenEnd)
        return time;
    // Overflow is clamped at the end it ran towards; downwards that is kBitmapNoTime + 1, so the
    // result stays distinct from a missing time. Normally 30,000,000 with an offset of 20,000,000
    // gives 50,000,000.
    int64_t sum;
    if (__builtin_add_overflow(time, offset, &sum))
        return offset > 0 ? kBitmapOpenEnd : kBitmapNoTime + 1;
    return sum;
}

int64_t SubtractOffset(int64_t time, int64_t offset)
{
    // A positive offset can overflow only downwards and a negative one only upwards, so the clamps
    // are swapped against AddOffset.
    int64_t difference;
    if (__builtin_sub_overflow(time, offset, &difference))
        return offset > 0 ? kBitmapNoTime + 1 : kBitmapOpenEnd;
    return difference;
}

} // namespace

CBitmapSubtitleStream::CBitmapSubtitleStream(CRITICAL_SECTION* ownerLock, BitmapDecoderKind kind, LCID language,
                                             std::wstring_view name)
    : CSubtitleProvider(ownerLock), m_name(name), m_language(language)
{
    const bool dvb = kind == BitmapDecoderDvb;
    // The match is exact and per kind: a DVB stream named "DVB" becomes "DVB subtitles", while an
    // HDMV stream of that name keeps it.
    if (m_name.empty() || m_name == (dvb ? kDvbPlaceholderName : kHdmvPlaceholderName))
        m_name = dvb ? kDvbDefaultName : kHdmvDefaultName;
    if (dvb)
        m_decoder = std::make_unique<CDvbSubtitleDecoder>();
    else
        m_decoder = std::make_unique<CHdmvGraphicsDecoder>();
    // Initialised last: if creating the decoder throws, the destructor does not run and no
    // critical section is left undeleted.
    InitializeCriticalSection(&m_lock);
}

CBitmapSubtitleStream::~CBitmapSubtitleStream()
{
    // Released explicitly, because the member's own destruction would come only after the lock is
    // deleted.
    m_decoder.reset();
    DeleteCriticalSection(&m_lock);
}

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // IPersist is answered through the ISubtitleStreamInfo base, whose cast selects the right
    // interface pointer.
    if (IsEqualIID(iid, IID_ISubtitleStreamInfo) || IsEqualIID(iid, IID_IPersist))
        return GetInterface(static_cast<ISubtitleStreamInfo*>(this), object);
    return CSubtitleProvider::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBitmapSubtitleStream::DeliverSample(IMediaSample* sample)
{
    return GuardHResult([&] {
        // The lock scope lies inside the guard, so unwinding releases the lock before the
        // exception becomes a result.
        CLockScope lock(m_lock);
        return m_decoder->DecodeSample(sample);
    });
}

HRESULT CBitmapSubtitleStream::ResetWithOffset(int64_t offset)
{
    return GuardHResult([&] {
        // Items and offset change under one lock, so a queue never sees old items with the new
        // offset.
        CLockScope lock(m_lock);
        m_decoder->Reset();
        m_offset = offset;
        return S_OK;
    });
}

SubtitlePosition STDMETHODCALLTYPE CBitmapSubtitleStream::PositionAtTime(int64_t time, double fps)
{
    return GuardValue<SubtitlePosition>(0, [&] {
        CLockScope lock(m_lock);
        // This also deletes ended items, so positions handed out earlier must not be used
        // afterwards.
        return m_decoder->PositionAtTime(SubtractOffset(time, m_offset), fps);
    });
}

SubtitlePosition STDMETHODCALLTYPE CBitmapSubtitleStream::NextPosition(SubtitlePosition position)
{
    return GuardValue<SubtitlePosition>(0, [&] {
        CLockScope lock(m_lock);
        return m_decoder->NextPosition(position);
    });
}

int64_t STDMETHODCALLTYPE CBitmapSubtitleStream::SegmentStartTime(SubtitlePosition position, double /*fps*/)
{
    // The fallback equals the decoder's answer for position 0, so callers handle one "no time"
    // value.
    return GuardValue<int64_t>(kBitmapNoTime, [&] {
        CLockScope lock(m_lock);
        return AddOffset(m_decoder->SegmentStartTime(position), m_offset);
    });
}

int64_t STDMETHODCALLTYPE CBitmapSubtitleStream::SegmentStopTime(SubtitlePosition position, double /*fps*/)
{
    return GuardValue<int64_t>(kBitmapNoTime, [&] {
        CLockScope lock(m_lock);
        return AddOffset(m_decoder->SegmentStopTime(position), m_offset);
    });
}

bool STDMETHODCALLTYPE CBitmapSubtitleStream::IsTimeVarying(SubtitlePosition /*position*/) { return false; }

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::DrawFrame(PictureBuffer* target, int64_t time, double /*fps*/,
                                                           RECT* drawn)
{
    return GuardHResult([&]() -> HRESULT {
        if (!target)
            return E_POINTER;
        if (target->bitsPerPixel != 32 || !target->bits || target->width <= 0 || target->height <= 0)
            return E_INVALIDARG;
        CLockScope lock(m_lock);
        // The decoder leaves this untouched when nothing covers the time, so it must start empty
        // for the test below to give S_FALSE.
        RECT area = {};
        const HRESULT hr = m_decoder->DrawFrame(*target, SubtractOffset(time, m_offset), &area);
        if (FAILED(hr))
            return hr;
        // Nothing drawn is S_FALSE, so that the queues keep no empty pictures.
        if (IsRectEmpty(&area))
            return S_FALSE;
        if (drawn)
            *drawn = area;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::GetPictureGeometry(SubtitlePosition position, SIZE* maximumSize,
                                                                    SIZE* canvasSize, POINT* canvasTopLeft)
{
    return GuardHResult([&] {
        CLockScope lock(m_lock);
        return m_decoder->GetPictureGeometry(position, maximumSize, canvasSize, canvasTopLeft);
    });
}

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::GetClassID(CLSID* out)
{
    return CopyClassId(CLSID_BitmapSubtitleStream, out);
}

int STDMETHODCALLTYPE CBitmapSubtitleStream::CountStreams() { return 1; }

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::DescribeStreamSource(int /*index*/, LPWSTR* text, LCID* language)
{
    ResetStreamDescription(text, language);
    return E_FAIL; // the stream comes from the graph, not from a file
}

int STDMETHODCALLTYPE CBitmapSubtitleStream::GetActiveStream() { return 0; }

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::SetActiveStream(int index) { return index == 0 ? S_OK : E_FAIL; }

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::ReloadFromFile() { return E_FAIL; }

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::DescribeStream(int index, LPWSTR* name, LCID* language)
{
    return GuardHResult([&]() -> HRESULT {
        // Done before the index check, so a bad index also leaves the outputs reset.
        ResetStreamDescription(name, language);
        if (index != 0)
            return E_INVALIDARG;
        if (language)
            *language = m_language;
        return name ? CopyStreamText(m_name, name) : S_OK;
    });
}

bool STDMETHODCALLTYPE CBitmapSubtitleStream::GetFlagOption() { return m_flagOption; }

HRESULT STDMETHODCALLTYPE CBitmapSubtitleStream::SetFlagOption(bool value)
{
    m_flagOption = value;
    return S_OK;
}

} // namespace sl
