// The styled-text stream's document overrides, layout cache, positions and
// stream information. Drawing is in styled_text_stream_draw.cpp.
#include "render/styled_text/styled_text_stream.h"

#include "platform/saturating_math.h"
#include "subtitles/document_loader.h"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "common/handle_file.h"
#include "common/language_table.h"
#include "platform/hresult_error.h"
#include "render/styled_text/text_item.h"

namespace sl {

CStyledTextStream::CStyledTextStream(CRITICAL_SECTION* ownerLock)
    : CSubtitleDocument(), CSubtitleProvider(ownerLock), m_builder(*this)
{
}

CStyledTextStream::~CStyledTextStream() { ResetLayoutCache(); }

HRESULT STDMETHODCALLTYPE CStyledTextStream::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(iid, IID_ISubtitleStreamInfo) || IsEqualIID(iid, IID_IPersist))
        return GetInterface(static_cast<ISubtitleStreamInfo*>(this), object);
    return CSubtitleProvider::NonDelegatingQueryInterface(iid, object);
}

// --- Document ---------------------------------------------------------------

void CStyledTextStream::CopyDocument(const CSubtitleDocument& other)
{
    if (&other == this)
        return;
    CSubtitleDocument::CopyDocument(other);
    CHold hold(*this);
    m_builder.SetTarget(0, 0, m_builder.VideoRect());
    if (const auto* stream = dynamic_cast<const CStyledTextStream*>(&other))
        m_builder.SetTarget(stream->m_builder.TargetWidth(), stream->m_builder.TargetHeight(),
                            m_builder.VideoRect());
}

void CStyledTextStream::Empty()
{
    ResetLayoutCache();
    CSubtitleDocument::Empty();
}

void CStyledTextStream::OnSegmentsRebuilt() { FlushLayoutCache(); }

void CStyledTextStream::FlushLayoutCache()
{
    CHold hold(*this);
    m_layouts.clear();
    m_placements.Clear();
    m_shapeCache.Clear();
}

void CStyledTextStream::ResetLayoutCache()
{
    CHold hold(*this);
    FlushLayoutCache();
    m_builder.SetTarget(0, 0, RECT{});
}

void CStyledTextStream::SetTargetSize(int32_t width, int32_t height, const RECT& videoRect)
{
    CHold hold(*this);
    ResetLayoutCache();
    const auto eighths = [](LONG v) {
        return SaturateToInt32(int64_t(v) * 8);
    };
    m_builder.SetTarget(eighths(width), eighths(height),
                        {eighths(videoRect.left), eighths(videoRect.top), eighths(videoRect.right),
                         eighths(videoRect.bottom)});
    m_placements.Clear();
}

void CStyledTextStream::SetShapeSharing(bool shared)
{
    CHold hold(*this);
    FlushLayoutCache();
    m_shareShapes = shared;
}

size_t CStyledTextStream::CachedLayoutCount()
{
    CHold hold(*this);
    return m_layouts.size();
}

void CStyledTextStream::PruneLayoutCache(int32_t timeMs, double fps)
{
    CHold hold(*this);
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        const int64_t start = GetCueStart(it->first, fps);
        const int64_t end = GetCueEnd(it->first, fps);
        if (end <= int64_t(timeMs) - kLayoutCacheWindowMs || start > int64_t(timeMs) + kLayoutCacheWindowMs)
            it = m_layouts.erase(it);
        else
            ++it;
    }
}

// --- Entry layout -----------------------------------------------------------

namespace {

// Whether an item of the rebuilt layout has the outline, spans and border
// shape of the item it replaces: the same text of the same kind, the same
// font, transform and border. Colours, transparencies, blur, shadow and
// karaoke may change while the shape is reused. Without rotation the spans
// do not depend on where the item is drawn; a rotated copy checks at its
// first preparation that the rotation origin lies where it did.
bool HasSameShape(const CLayoutItem& previous, const CLayoutItem& next)
{
    const StyleRecord& a = previous.style;
    const StyleRecord& b = next.style;
    return typeid(previous) == typeid(next) && typeid(next) == typeid(CTextItem) && previous.overlayValid &&
           previous.text == next.text && previous.width == next.width && a.EqualsFontFields(b) &&
           a.borderStyle == b.borderStyle && a.borderWidthX == b.borderWidthX && a.borderWidthY == b.borderWidthY;
}

// An animated layout is rebuilt for every frame; where an item's shape did
// not change (an animation of colours or transparency, a finished or not
// yet started one, a line turned by a fixed angle) the line keeps the old
// item, so the outline is not captured and widened again, and, while the
// blur stays, its overlays too, so a moving or fading line only blends. The
// old layout is dropped afterwards; where the blur changed, the line takes
// a copy without overlays instead, so that no overlay of the old blur is
// ever selected.
void ReuseShapes(CEntryLayout& previous, CEntryLayout& next)
{
    if (previous.lines.size() != next.lines.size())
        return;
    for (size_t l = 0; l < next.lines.size(); ++l) {
        auto& oldItems = previous.lines[l]->items;
        auto& newItems = next.lines[l]->items;
        if (oldItems.size() != newItems.size())
            continue;
        for (size_t i = 0; i < newItems.size(); ++i) {
            if (!HasSameShape(*oldItems[i], *newItems[i]))
                continue;
            std::unique_ptr<CLayoutItem> kept = oldItems[i]->OverlaysServe(newItems[i]->style)
                                                    ? std::move(oldItems[i])
                                                    : oldItems[i]->Duplicate();
            kept->TakeFrameOf(*newItems[i]);
            newItems[i] = std::move(kept);
        }
    }
}

// Points every item of a new layout at the stream's shape cache (kept items
// of the previous frame have it already).
void ShareShapes(CEntryLayout& layout, CItemShapeCache& cache)
{
    for (auto& item : layout.items)
        item->shapeCache = &cache;
    for (auto& line : layout.lines)
        for (auto& item : line->items)
            item->shapeCache = &cache;
}

} // namespace

CEntryLayout* CStyledTextStream::GetEntryLayout(int index)
{
    CHold hold(*this);
    std::unique_ptr<CEntryLayout> previous;
    auto found = m_layouts.find(index);
    if (found != m_layouts.end()) {
        if (!found->second->animated)
            return found->second.get();
        previous = std::move(found->second);
        m_layouts.erase(found);
    }
    std::unique_ptr<CEntryLayout> layout = m_builder.Build(index, previous.get());
    if (!layout)
        return nullptr;
    if (m_shareShapes)
        ShareShapes(*layout, m_shapeCache);
    if (previous) {
        try {
            ReuseShapes(*previous, *layout);
        } catch (const std::bad_alloc&) {
            // The items not yet replaced are simply rasterised again.
        } catch (const CHResultError&) {
        }
    }
    try {
        std::unique_ptr<CEntryLayout>& slot = m_layouts[index];
        slot = std::move(layout);
        return slot.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CStyledTextStream::ReadEffectField(CEntryLayout& layout, std::wstring_view text)
{
    m_builder.ReadEffectField(layout, text);
}

bool CStyledTextStream::ParseOverrideTags(CEntryLayout* layout, std::wstring_view block, StyleRecord& style,
                                          const StyleRecord& base, bool animating)
{
    return m_builder.ParseOverrideTags(layout, block, style, base, animating);
}

bool CStyledTextStream::ParseMarkupTag(std::wstring_view tag, StyleRecord& style, const StyleRecord& base)
{
    return m_builder.ParseMarkupTag(tag, style, base);
}

double CStyledTextStream::InterpolateAnimated(bool animating, double target, double base) const
{
    return m_builder.InterpolateAnimated(animating, target, base);
}

void CStyledTextStream::AddTextItems(CEntryLayout& layout, std::wstring text, const StyleRecord& style)
{
    m_builder.AddTextItems(layout, std::move(text), style);
}

void CStyledTextStream::AddDrawingItems(CEntryLayout& layout, const std::wstring& text, const StyleRecord& style)
{
    m_builder.AddDrawingItems(layout, text, style);
}

// --- Positions --------------------------------------------------------------

int32_t MillisecondsFromTime(int64_t timeRt) { return SaturateToInt32(timeRt / 10000); }

SubtitlePosition STDMETHODCALLTYPE CStyledTextStream::PositionAtTime(int64_t timeRt, double fps)
{
    return GuardValue<SubtitlePosition>(0, [&] {
        int index = -1;
        FindSegment(MillisecondsFromTime(timeRt), &index, fps);
        return NextPosition(static_cast<SubtitlePosition>(std::max(index, 0)));
    });
}

SubtitlePosition STDMETHODCALLTYPE CStyledTextStream::NextPosition(SubtitlePosition position)
{
    return GuardValue<SubtitlePosition>(0, [&]() -> SubtitlePosition {
        const int count = GetSegmentCount();
        for (SubtitlePosition i = position; i < static_cast<SubtitlePosition>(count); ++i) {
            const TimeSegment* segment = GetSegment(static_cast<int>(i));
            if (segment && !segment->cues.empty())
                return i + 1;
        }
        return 0;
    });
}

int64_t STDMETHODCALLTYPE CStyledTextStream::SegmentStartTime(SubtitlePosition position, double fps)
{
    if (position == 0 || position > static_cast<SubtitlePosition>(GetSegmentCount()))
        return 0;
    return int64_t(GetSegmentStart(static_cast<int>(position - 1), fps)) * 10000;
}

int64_t STDMETHODCALLTYPE CStyledTextStream::SegmentStopTime(SubtitlePosition position, double fps)
{
    if (position == 0 || position > static_cast<SubtitlePosition>(GetSegmentCount()))
        return 0;
    return int64_t(GetSegmentEnd(static_cast<int>(position - 1), fps)) * 10000;
}

bool STDMETHODCALLTYPE CStyledTextStream::IsTimeVarying(SubtitlePosition position)
{
    // When in doubt the segment is drawn for every frame: never wrong, only slower.
    return GuardValue(true, [&] {
        if (position == 0 || position > static_cast<SubtitlePosition>(GetSegmentCount()))
            return false;
        const TimeSegment* segment = GetSegment(static_cast<int>(position - 1));
        if (!segment)
            return false;
        for (int32_t cue : segment->cues) {
            const CueRecord& record = GetCue(cue);
            // Tags are ASCII, so byte text is scanned as it is.
            if (IsMovingEffect(record.effect) || HasTimedTags(record.text))
                return true;
        }
        return false;
    });
}

HRESULT STDMETHODCALLTYPE CStyledTextStream::GetPictureGeometry(SubtitlePosition, SIZE*, SIZE*, POINT*)
{
    return E_NOTIMPL;
}

// --- Stream information -----------------------------------------------------

HRESULT STDMETHODCALLTYPE CStyledTextStream::GetClassID(CLSID* out)
{
    return CopyClassId(CLSID_StyledTextStream, out);
}

int STDMETHODCALLTYPE CStyledTextStream::CountStreams() { return 1; }

HRESULT CStyledTextStream::DescribeText(int index, const std::wstring& text, LPWSTR* out, LCID* language)
{
    ResetStreamDescription(out, language);
    if (index != 0)
        return E_INVALIDARG;
    if (!out)
        return S_OK;
    const HRESULT hr = CopyStreamText(text, out);
    if (FAILED(hr) || !language)
        return hr;
    // The whole text as a language code ("en", "eng", "fre").
    std::string code;
    for (wchar_t c : text) {
        if (c > 0x7F) {
            code.clear();
            break;
        }
        code.push_back(static_cast<char>(c));
    }
    if (!code.empty()) {
        LCID id = LookupLanguageIdByCodeB(code);
        if (id == 0)
            id = LookupLanguageIdByCodeA(code);
        *language = id;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStyledTextStream::DescribeStream(int index, LPWSTR* out, LCID* language)
{
    return GuardHResult([&] { return DescribeText(index, name, out, language); });
}

HRESULT STDMETHODCALLTYPE CStyledTextStream::DescribeStreamSource(int index, LPWSTR* out, LCID* language)
{
    return GuardHResult([&] { return DescribeText(index, path, out, language); });
}

int STDMETHODCALLTYPE CStyledTextStream::GetActiveStream() { return m_activeStream; }

HRESULT STDMETHODCALLTYPE CStyledTextStream::SetActiveStream(int index)
{
    m_activeStream = index;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CStyledTextStream::ReloadFromFile()
{
    return GuardHResult([&]() -> HRESULT {
        FileStatusInfo status;
        if (path.empty() || !CHandleFile::QueryPathStatus(path.c_str(), status))
            return E_FAIL;
        const std::wstring source = path; // Empty keeps the path, but the copy is ours
        return LoadFile(*this, source, DEFAULT_CHARSET, L"") ? S_OK : E_FAIL;
    });
}

bool STDMETHODCALLTYPE CStyledTextStream::GetFlagOption() { return m_flagOption; }

HRESULT STDMETHODCALLTYPE CStyledTextStream::SetFlagOption(bool value)
{
    m_flagOption = value;
    return S_OK;
}

} // namespace sl
