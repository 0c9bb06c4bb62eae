/*
 * Turns a parsed definition document into timed pictures. The load calls all lead to Replace,
 * which builds a track and a renderer together and swaps them in as a pair. The position calls
 * walk the track's segments by one-based numbers, so that 0 can mean no position. A draw collects
 * the blocks active at the given time, has the renderer lay each one out, and blends each result
 * into the caller's picture before the next is laid out.
 */
#include "render/definition/definition_text_stream.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/hresult_error.h"
#include "render/definition/definition_frame_budget.h"
#include "render/raster/glyph_rasterizer.h"

namespace sl {

CDefinitionTextStream::CDefinitionTextStream(CRITICAL_SECTION* ownerLock) : CSubtitleProvider(ownerLock) {}

CDefinitionTextStream::~CDefinitionTextStream() = default;

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both ids get the same pointer, so ISubtitleStreamInfo has to derive from IPersist;
    // GetClassID below serves callers of either.
    if (IsEqualIID(iid, IID_ISubtitleStreamInfo) || IsEqualIID(iid, IID_IPersist))
        return GetInterface(static_cast<ISubtitleStreamInfo*>(this), object);
    return CSubtitleProvider::NonDelegatingQueryInterface(iid, object);
}

std::wstring CDefinitionTextStream::DeriveTitle(const std::wstring& path)
{
    // The file name first: a dot in a folder name is no extension.
    const size_t slash = path.find_last_of(L"\\/");
    const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos)
        return std::wstring();
    // With a single dot the whole stem is the title: "movie.xyz" gives "movie". A name such as
    // ".xyz" has an empty stem and so gives an empty title.
    const std::wstring stem = name.substr(0, dot);
    const size_t inner = stem.rfind(L'.');
    return inner == std::wstring::npos ? stem : stem.substr(inner + 1);
}

// The division runs in double and is narrowed once at the end. A float has 24 significant bits, so
// at one hour (3600 s) neighbouring values lie about 0.24 ms apart.
float CDefinitionTextStream::SecondsOf(int64_t time) { return static_cast<float>(double(time) / 1e7); }

int64_t CDefinitionTextStream::TimeOf(float seconds)
{
    // Rounding undoes the float error: 0.7f is slightly below 0.7 and gives about 6,999,999.88
    // here, which a plain cast would cut to 6,999,999.
    const double t = std::round(double(seconds) * 1e7);
    // Infinite or out-of-range times are held to the 64-bit ends.
    if (!(t == t))
        return 0;
    // The bounds lie just inside the 64-bit range, which ends near 9.22e18, because casting a
    // double beyond that range is undefined.
    if (t >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (t <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(t);
}

bool CDefinitionTextStream::Replace(CCharReader& reader)
{
    try {
        auto track = std::make_unique<CDefinitionTextTrack>();
        // No target size is known while loading, so the budget is taken for 0 by 0; DrawLocked
        // sets it again from the real target before each draw.
        track->SetMarkupBudget(DefinitionFrameBudget::MarkupFor(0, 0));
        track->Load(reader);
        // The last step that can refuse the load. It comes before any member is touched, so a
        // failure cannot leave a new track beside an old renderer.
        std::unique_ptr<CDefinitionTextRenderer> renderer = CDefinitionTextRenderer::Create();
        if (!renderer)
            return false;
        // The old renderer's results belong to the old track: it goes first.
        m_renderer.reset();
        m_track = std::move(track);
        m_renderer = std::move(renderer);
        return true;
    } catch (...) {
        // Syntax and value errors, an unreadable stream, no memory: the
        // content shown so far stays.
        return false;
    }
}

bool CDefinitionTextStream::OpenFile(const std::wstring& path, const std::wstring& title)
{
    try {
        // Binary: the reader decodes the bytes itself, and text mode would
        // turn CR LF inside UTF-16 units into LF and stop at 0x1A.
        FILE* file = _wfopen(path.c_str(), L"rb");
        if (!file)
            return false;
        CFileCharReader reader(file);
        return OpenFileFromReader(reader, path, title);
    } catch (...) {
        return false;
    }
}

bool CDefinitionTextStream::OpenFileFromReader(CCharReader& reader, const std::wstring& path,
                                               const std::wstring& title)
{
    try {
        // Copies: path and title may be this object's own members.
        const std::wstring newPath = path;
        // ReloadFromFile passes the stored title back in, so a title given by the caller survives
        // a reload; an empty one is derived from the path again.
        const std::wstring newTitle = title.empty() ? DeriveTitle(path) : title;
        if (!Replace(reader))
            return false;
        m_path = newPath;
        m_title = newTitle;
        return true;
    } catch (...) {
        return false;
    }
}

bool CDefinitionTextStream::LoadFromReader(CCharReader& reader, const std::wstring& title)
{
    try {
        const std::wstring newTitle = title;
        if (!Replace(reader))
            return false;
        // The empty path marks the content as having no file behind it, which is what
        // ReloadFromFile tests. Unlike in OpenFileFromReader, an empty title stays empty here.
        m_path.clear();
        m_title = newTitle;
        return true;
    } catch (...) {
        return false;
    }
}

// Unlike a load, this extends the current track in place and keeps the renderer with its caches.
void CDefinitionTextStream::AddSampleText(int64_t start, int64_t stop, const wchar_t* text)
{
    if (!m_track || !text)
        return;
    try {
        CStringCharReader reader{std::wstring(text)};
        m_track->AddFromStream(reader, SecondsOf(start), SecondsOf(stop), false);
    } catch (...) {
        // A sample that does not parse is dropped; the track forgets what it
        // declared, so no later sample shows it under its own times.
    }
}

SubtitlePosition STDMETHODCALLTYPE CDefinitionTextStream::PositionAtTime(int64_t time, double /*fps*/)
{
    return GuardValue<SubtitlePosition>(0, [&]() -> SubtitlePosition {
        if (!m_track || m_track->SegmentCount() == 0)
            return 0;
        const float t = SecondsOf(time);
        size_t index = 0;
        // FindSegment yields a zero-based index, so index 0 becomes position 1.
        if (m_track->FindSegment(t, index))
            return index + 1;
        // Before the first segment the first one is the next not over, so a
        // queue can render it ahead.
        return t < m_track->Segments().front().start ? 1 : 0;
    });
}

SubtitlePosition STDMETHODCALLTYPE CDefinitionTextStream::NextPosition(SubtitlePosition position)
{
    return GuardValue<SubtitlePosition>(0, [&]() -> SubtitlePosition {
        // With three segments, 1 leads to 2, 2 to 3, and 3 to 0. The count is read anew on each
        // call, so segments that samples have added since are reached too.
        if (!m_track || position == 0 || position >= m_track->SegmentCount())
            return 0;
        return position + 1;
    });
}

int64_t STDMETHODCALLTYPE CDefinitionTextStream::SegmentStartTime(SubtitlePosition position, double /*fps*/)
{
    return GuardValue<int64_t>(0, [&]() -> int64_t {
        // The last valid position equals the count, since position - 1 is the index: of three
        // segments, position 3 reads index 2. An invalid position gives 0, just as a segment
        // starting at time 0 does.
        if (!m_track || position == 0 || position > m_track->SegmentCount())
            return 0;
        return TimeOf(m_track->Segments()[position - 1].start);
    });
}

int64_t STDMETHODCALLTYPE CDefinitionTextStream::SegmentStopTime(SubtitlePosition position, double /*fps*/)
{
    return GuardValue<int64_t>(0, [&]() -> int64_t {
        if (!m_track || position == 0 || position > m_track->SegmentCount())
            return 0;
        return TimeOf(m_track->Segments()[position - 1].end);
    });
}

bool STDMETHODCALLTYPE CDefinitionTextStream::IsTimeVarying(SubtitlePosition /*position*/) { return true; }

// Needs m_track and m_renderer to be set, which DrawFrame checks, and painted to arrive empty,
// since each block's area is added to it by union.
HRESULT CDefinitionTextStream::DrawLocked(const PictureBuffer& target, int64_t time, RECT& painted)
{
    // A target of another size bounds the blocks anew (and so rebuilds
    // the kept ones).
    m_track->SetMarkupBudget(DefinitionFrameBudget::MarkupFor(target.width, target.height));
    // The shared pointers keep each block alive through its layout and blending, whatever the
    // track does with its own references.
    std::vector<std::shared_ptr<const CDefinitionTextBlock>> blocks;
    m_track->GetCachedActiveBlocks(blocks, SecondsOf(time));
    std::vector<std::wstring> keys;
    keys.reserve(blocks.size());
    for (const auto& block : blocks)
        keys.push_back(block->Key());
    // Sweeping comes before the layout: placements of blocks that have ended would otherwise still
    // push this frame's blocks aside.
    m_renderer->SweepPlacements(keys);
    for (const auto& block : blocks) {
        const CTextLayoutResult* result =
            m_renderer->LayOut(*block, SIZE{target.width, target.height}, target.videoRect);
        if (!result)
            continue;
        // Blended at once, because the next LayOut may invalidate the result. Blocks therefore
        // paint in the order the track lists them, later ones over earlier ones.
        const RECT area = result->BlendInto(target);
        if (!IsRectEmpty(&area))
            UnionRect(&painted, &painted, &area);
    }
    // The union is cut to the target, so the caller never gets a rectangle reaching outside the
    // picture; if nothing is left, the draw counts as having painted nothing.
    const RECT frame = {0, 0, target.width, target.height};
    if (!IntersectRect(&painted, &painted, &frame))
        painted = {};
    return IsRectEmpty(&painted) ? S_FALSE : S_OK;
}

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::DrawFrame(PictureBuffer* target, int64_t time,
                                                           double /*fps*/, RECT* drawn)
{
    // Cleared before any check, so each early error return leaves the caller an empty rectangle
    // and not an old one.
    if (drawn)
        *drawn = RECT{};
    return GuardHResult([&]() -> HRESULT {
        if (!target)
            return E_POINTER;
        if (!m_track || !m_renderer)
            return E_UNEXPECTED;
        // The blend writes four bytes per pixel.
        const PictureBuffer& t = *target;
        // The pitch is judged by its magnitude: a width of 1920 needs at least 7680 bytes.
        // Widening to 64 bits comes before abs, as the magnitude of the smallest 32-bit value does
        // not fit in 32 bits.
        if (t.type != PictureBufferArgb32 || t.bitsPerPixel != 32 || !t.bits || t.width <= 0 ||
            t.height <= 0 || t.width > CGlyphRasterizer::kMaxTargetSide ||
            t.height > CGlyphRasterizer::kMaxTargetSide || std::abs(int64_t(t.pitch)) < int64_t(t.width) * 4)
            return E_INVALIDARG;
        COwnerLockHold hold(this);
        // A stream created without an owner lock draws unguarded; the call fails only when a lock
        // exists and could not be entered.
        if (HasOwnerLock() && !hold.Held())
            return E_FAIL;
        RECT painted = {};
        const HRESULT hr = DrawLocked(t, time, painted);
        if (drawn)
            *drawn = painted;
        return hr;
    });
}

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::GetPictureGeometry(SubtitlePosition /*position*/,
                                                                    SIZE* /*maximumSize*/,
                                                                    SIZE* /*canvasSize*/,
                                                                    POINT* /*canvasTopLeft*/)
{
    return E_NOTIMPL; // drawn in the target's own coordinates
}

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::GetClassID(CLSID* out)
{
    return CopyClassId(CLSID_DefinitionTextStream, out);
}

int STDMETHODCALLTYPE CDefinitionTextStream::CountStreams() { return 1; }

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::DescribeStreamSource(int index, LPWSTR* text, LCID* language)
{
    return GuardHResult([&]() -> HRESULT {
        // The outputs are reset ahead of the index check, so this also happens for an index that
        // is refused. The text pointer is optional; without it a valid index simply succeeds.
        ResetStreamDescription(text, language);
        if (index != 0)
            return E_INVALIDARG;
        return text ? CopyStreamText(m_path, text) : S_OK;
    });
}

int STDMETHODCALLTYPE CDefinitionTextStream::GetActiveStream() { return 0; }

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::SetActiveStream(int index)
{
    return index == 0 ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::ReloadFromFile()
{
    return GuardHResult([&]() -> HRESULT {
        // OpenFile does not enter the lock itself, so it is held here from the path check until
        // the new track and renderer are in place.
        COwnerLockHold hold(this);
        if (HasOwnerLock() && !hold.Held())
            return E_FAIL;
        if (m_path.empty())
            return E_FAIL;
        const std::wstring path = m_path, title = m_title;
        return OpenFile(path, title) ? S_OK : E_FAIL;
    });
}

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::DescribeStream(int index, LPWSTR* name, LCID* language)
{
    return GuardHResult([&]() -> HRESULT {
        ResetStreamDescription(name, language);
        if (index != 0)
            return E_INVALIDARG;
        return name ? CopyStreamText(m_title, name) : S_OK;
    });
}

bool STDMETHODCALLTYPE CDefinitionTextStream::GetFlagOption() { return m_flagOption; }

HRESULT STDMETHODCALLTYPE CDefinitionTextStream::SetFlagOption(bool value)
{
    m_flagOption = value;
    return S_OK;
}

} // namespace sl
