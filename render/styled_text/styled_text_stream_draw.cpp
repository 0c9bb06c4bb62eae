// DrawFrame: the cues of the segment at a time, each laid out, moved by its
// effects, placed, clipped and painted in shadow, border and fill passes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/styled_text/styled_text_stream.h"

#include "render/styled_text/entry_reach.h"

#include "platform/rect_math.h"
#include "platform/saturating_math.h"

namespace sl {

namespace {

// Preparing in parallel pays only when shapes are to be built, and for more
// than one line.
constexpr size_t kMinLinesToShareOut = 2;

// A rectangle in 1/8 pixel kept in 64 bits while effects move it.
struct Rect64 {
    int64_t left, top, right, bottom;
};

// The clip rectangles of an entry within the target: the clip rect, or the
// four bands around it for an inverse clip. The inverse rect is put in order
// and cut to the target first, so the bands never overlap (an overlapped
// pixel would be blended twice).
int BuildClipRects(const RECT& clip, bool inverse, const RECT& target, RECT out[4])
{
    if (!inverse) {
        out[0] = clip;
        return 1;
    }
    RECT c = {std::min(clip.left, clip.right), std::min(clip.top, clip.bottom), std::max(clip.left, clip.right),
              std::max(clip.top, clip.bottom)};
    c = RectIntersection(c, target);
    if (IsEmptyRect(c)) {
        out[0] = target;
        return 1;
    }
    const RECT bands[4] = {
        {target.left, target.top, target.right, c.top},
        {target.left, c.top, c.left, c.bottom},
        {c.right, c.top, target.right, c.bottom},
        {target.left, c.bottom, target.right, target.bottom},
    };
    int n = 0;
    for (const RECT& band : bands)
        if (!IsEmptyRect(band))
            out[n++] = band;
    return n;
}

// The fade transparency 0..255 at cueTimeMs from the cue's start.
int32_t FadeAt(const EntryEffect& e, int64_t cueTimeMs, int64_t duration)
{
    int64_t t1 = e.t[0], t2 = e.t[1], t3 = e.t[2], t4 = e.t[3];
    if (t1 == -1 && t4 == -1) {
        t1 = 0;
        t3 = duration - t3;
        t4 = duration;
    }
    const double a1 = e.p[0], a2 = e.p[1], a3 = e.p[2];
    double value;
    if (cueTimeMs < t1) {
        value = a1;
    } else if (cueTimeMs < t2) {
        const double f = double(cueTimeMs - t1) / double(t2 - t1);
        value = std::trunc(a1 * (1 - f) + a2 * f);
    } else if (cueTimeMs < t3) {
        value = a2;
    } else if (cueTimeMs < t4) {
        const double f = double(cueTimeMs - t3) / double(t4 - t3);
        value = std::trunc(a2 * (1 - f) + a3 * f);
    } else {
        value = a3;
    }
    return std::clamp(static_cast<int32_t>(std::clamp(value, 0.0, 255.0)), 0, 255);
}

} // namespace

HRESULT STDMETHODCALLTYPE CStyledTextStream::DrawFrame(PictureBuffer* target, int64_t timeRt, double fps,
                                                       RECT* drawn)
{
    if (drawn)
        *drawn = RECT{};
    if (!target)
        return E_POINTER;
    // Every blend writes four bytes per pixel: a 24-bit, 16-bit or planar
    // frame would be overrun.
    const PictureBuffer& t = *target;
    if (t.bitsPerPixel != 32 || !t.bits || t.width <= 0 || t.height <= 0 ||
        t.width > CGlyphRasterizer::kMaxTargetSide || t.height > CGlyphRasterizer::kMaxTargetSide ||
        std::abs(int64_t(t.pitch)) < int64_t(t.width) * 4)
        return E_INVALIDARG;
    RECT painted = {};
    HRESULT hr;
    try {
        hr = DrawFrameUnguarded(t, timeRt, fps, painted);
    } catch (...) {
        // The queues call this on worker threads, where an exception would
        // end the process.
        hr = E_FAIL;
    }
    if (drawn)
        *drawn = painted;
    return hr;
}

HRESULT CStyledTextStream::DrawFrameUnguarded(const PictureBuffer& target, int64_t timeRt, double fps,
                                               RECT& painted)
{
    const auto eighths = [](LONG v) { return SaturateToInt32(int64_t(v) * 8); };
    const RECT& video = target.videoRect;
    const RECT video8 = {eighths(video.left), eighths(video.top), eighths(video.right), eighths(video.bottom)};
    const RECT& stored = m_builder.VideoRect();
    if (target.width * 8 != m_builder.TargetWidth() || target.height * 8 != m_builder.TargetHeight() ||
        !EqualRect(&video8, &stored))
        SetTargetSize(target.width, target.height, video);

    const int32_t timeMs = MillisecondsFromTime(timeRt);
    int index = -1;
    const TimeSegment* segment = FindSegment(timeMs, &index, fps);
    if (!segment)
        return S_FALSE;
    const std::vector<int32_t> cues = segment->cues; // the segment list may not change while drawing, but be safe

    PruneLayoutCache(timeMs, fps);
    {
        CHold hold(*this);
        m_placements.Prune(index, cues);
    }

    std::vector<ActiveEntryKey> keys;
    keys.reserve(cues.size());
    for (int32_t cue : cues) {
        const CueRecord& record = GetCue(cue);
        keys.push_back({cue, record.layer, record.readOrder});
    }
    std::stable_sort(keys.begin(), keys.end(), [](const ActiveEntryKey& a, const ActiveEntryKey& b) {
        return a.layer != b.layer ? a.layer < b.layer : a.readOrder < b.readOrder;
    });
    CHold hold(*this);
    // Workers that a first frame makes come up while its entries are laid
    // out (making one and starting it takes about a millisecond under Wine).
    if (m_sharedPreparation && cues.size() >= kMinLinesToShareOut)
        m_preparation.StartWorkersAhead(cues.size());
    std::vector<EntryPlan> plans;
    plans.reserve(keys.size());
    for (const ActiveEntryKey& key : keys) {
        EntryPlan plan;
        if (PlanEntry(target, index, key, timeMs, fps, plan))
            plans.push_back(plan);
    }
    painted = PaintEntries(target, plans);
    return !keys.empty() && !IsEmptyRect(painted) ? S_OK : S_FALSE;
}

namespace {

// Calls visit(line, args) for every line of a planned entry with the paint
// arguments of that line (the clip left as planned).
template <class Visit>
void ForEachPlannedLine(const EntryPlan& plan, Visit&& visit)
{
    LinePaintArgs args = plan.args;
    int64_t y = plan.top;
    for (const auto& line : plan.layout->lines) {
        args.xEighths = LineStartX(plan.alignment, SaturateToInt32(plan.anchorX), line->width);
        args.yEighths = SaturateToInt32(y);
        visit(*line, args);
        y += int64_t(line->ascent) + line->descent;
    }
}

} // namespace

void CStyledTextStream::SetSharedPreparation(bool shared)
{
    CHold hold(*this);
    m_sharedPreparation = shared;
}

size_t CStyledTextStream::PreparationWorkerCount()
{
    CHold hold(*this);
    return m_preparation.WorkerCount();
}

void CStyledTextStream::SetPreparationWorkerLimit(unsigned limit)
{
    CHold hold(*this);
    m_preparation.SetWorkerLimit(limit);
}

RECT CStyledTextStream::PaintEntries(const PictureBuffer& target, const std::vector<EntryPlan>& plans)
{
    struct LineTask {
        CLayoutLine* line;
        LinePaintArgs args;
    };
    std::vector<LineTask> tasks;
    std::vector<size_t> tasksBefore; // tasksBefore[n]: the tasks of the entries before n and of n itself
    tasksBefore.reserve(plans.size());
    for (const EntryPlan& plan : plans) {
        ForEachPlannedLine(plan, [&](CLayoutLine& line, const LinePaintArgs& args) {
            if (line.NeedsShapes())
                tasks.push_back({&line, args});
        });
        tasksBefore.push_back(tasks.size());
    }
    RECT painted = {};
    size_t nextEntry = 0;
    if (m_sharedPreparation && tasks.size() >= kMinLinesToShareOut) {
        // Entries are painted in order on this thread, each once the tasks
        // of its lines have returned, while the workers prepare later ones:
        // every pixel sees the same blends in the same order as before.
        std::vector<std::atomic<bool>> prepared(tasks.size());
        size_t readyTasks = 0; // tasks [0, readyTasks) are known to have returned
        const auto paintReady = [&] {
            while (nextEntry < plans.size()) {
                while (readyTasks < tasksBefore[nextEntry] && prepared[readyTasks].load(std::memory_order_acquire))
                    ++readyTasks;
                if (readyTasks < tasksBefore[nextEntry])
                    return;
                painted = RectUnion(painted, PaintEntry(target, plans[nextEntry++]));
            }
        };
        m_preparation.Run(
            tasks.size(),
            [&](size_t i) {
                try {
                    tasks[i].line->PrepareItems(target, tasks[i].args);
                } catch (...) {
                    // The passes prepare the line again, or skip its items.
                }
                prepared[i].store(true, std::memory_order_release);
            },
            paintReady);
    }
    // The rest (or all, when the passes prepare the items themselves).
    for (; nextEntry < plans.size(); ++nextEntry)
        painted = RectUnion(painted, PaintEntry(target, plans[nextEntry]));
    return painted;
}

bool CStyledTextStream::PlanEntry(const PictureBuffer& target, int32_t segment, const ActiveEntryKey& key,
                                  int32_t timeMs, double fps, EntryPlan& plan)
{
    const int64_t start = GetCueStart(key.cue, fps);
    const int64_t cueTimeMs = int64_t(timeMs) - start;
    const int64_t duration = int64_t(GetCueEnd(key.cue, fps)) - start;
    CHold hold(*this);
    m_builder.state.cueTimeMs = SaturateToInt32(cueTimeMs);
    m_builder.state.duration = SaturateToInt32(duration);
    CEntryLayout* layout = GetEntryLayout(key.cue);
    if (!layout)
        return false;

    const int32_t alignment = layout->alignment;
    const bool relative = layout->placementReference == kPlacementVideo;
    const RECT& video = m_builder.VideoRect();
    const int64_t targetWidth = m_builder.TargetWidth();
    RECT clip = layout->clipRect;
    Rect64 r = {layout->rect.left, layout->rect.top, layout->rect.right, layout->rect.bottom};
    const int64_t w = r.right - r.left;
    const int64_t h = r.bottom - r.top;
    bool positioned = false;
    bool hasOrigin = false;
    int64_t originX = 0, originY = 0;
    int32_t fade = 0;
    const uint8_t* mask = layout->clip ? layout->clip->MaskFor(target) : nullptr;

    if (const EntryEffect* move = layout->Effect(kEffectMove)) {
        int64_t t1 = move->t[0], t2 = move->t[1];
        if (t2 < t1)
            std::swap(t1, t2);
        if (t1 <= 0 && t2 <= 0) {
            t1 = 0;
            t2 = duration;
        }
        int64_t x = move->p[2], y = move->p[3];
        const bool still = move->p[0] == move->p[2] && move->p[1] == move->p[3];
        if (cueTimeMs <= t1 || still) {
            x = move->p[0];
            y = move->p[1];
        } else if (cueTimeMs < t2) {
            const double f = double(cueTimeMs - t1) / double(t2 - t1);
            x = SaturateToInt32(static_cast<int64_t>(std::trunc(move->p[2] * f + move->p[0] * (1 - f))));
            y = SaturateToInt32(static_cast<int64_t>(std::trunc(move->p[3] * f + move->p[1] * (1 - f))));
        }
        r.top = alignment <= 3 ? y - h : alignment <= 6 ? y - (h + 1) / 2 : y;
        r.left = alignment % 3 == 1 ? x : alignment % 3 == 2 ? x - (w + 1) / 2 : x - w;
        if (relative) {
            r.left += video.left;
            r.top += video.top;
        }
        r.right = r.left + w;
        r.bottom = r.top + h;
        positioned = true;
    }
    if (const EntryEffect* origin = layout->Effect(kEffectOrigin)) {
        hasOrigin = true;
        originX = origin->p[0];
        originY = origin->p[1];
    }
    if (const EntryEffect* fading = layout->Effect(kEffectFade))
        fade = FadeAt(*fading, cueTimeMs, duration);
    if (const EntryEffect* banner = layout->Effect(kEffectBanner)) {
        const int64_t left = relative ? video.left : 0;
        const int64_t right = relative ? video.right : targetWidth;
        const int64_t d = 8 * cueTimeMs / std::max(banner->p[0], 1);
        r.left = banner->p[1] ? left - w + d : right - d;
        r.right = r.left + w;
        clip = RectIntersection(clip, {SaturateToInt32(left >> 3), clip.top, SaturateToInt32(right >> 3), clip.bottom});
        positioned = true;
    }
    if (const EntryEffect* scroll = layout->Effect(kEffectScroll)) {
        const int64_t d = 8 * cueTimeMs / std::max(scroll->p[2], 1);
        r.top = scroll->p[3] ? int64_t(scroll->p[0]) - h + d : int64_t(scroll->p[1]) - d;
        RECT scrollClip = {0, SaturateToInt32((int64_t(scroll->p[0]) + 4) >> 3), SaturateToInt32(targetWidth >> 3),
                           SaturateToInt32((int64_t(scroll->p[1]) + 4) >> 3)};
        if (relative) {
            r.top += video.top;
            scrollClip.top = SaturateToInt32(int64_t(scrollClip.top) + (video.top >> 3));
            scrollClip.bottom = SaturateToInt32(int64_t(scrollClip.bottom) + (video.top >> 3));
        }
        r.bottom = r.top + h;
        clip = RectIntersection(clip, scrollClip);
        positioned = true;
    }
    if (!positioned && !hasOrigin && !layout->animated) {
        const RECT placed = m_placements.Place(*layout, segment, key.cue, key.layer);
        r = {placed.left, placed.top, placed.right, placed.bottom};
    }

    const int64_t anchorX = alignment % 3 == 1 ? r.left : alignment % 3 == 2 ? (r.left + r.right) / 2 : r.right;
    const int64_t anchorY = alignment <= 3 ? r.bottom : alignment <= 6 ? (r.top + r.bottom) / 2 : r.top;
    if (!hasOrigin) {
        originX = anchorX;
        originY = anchorY;
    }

    if (!EntryMayReachTarget(*layout, alignment, anchorX, r.top, int64_t(target.width) * 8,
                             int64_t(target.height) * 8))
        return false;

    const RECT whole = {0, 0, target.width, target.height};
    plan.clipCount = BuildClipRects(clip, layout->clipRectInverse, whole, plan.clips);
    plan.layout = layout;
    plan.alignment = alignment;
    plan.top = r.top;
    plan.anchorX = anchorX;
    plan.args.mask = mask;
    plan.args.cueTimeMs = SaturateToInt32(cueTimeMs);
    plan.args.fade = fade;
    plan.args.originXEighths = SaturateToInt32(originX);
    plan.args.originYEighths = SaturateToInt32(originY);
    return true;
}

RECT CStyledTextStream::PaintEntry(const PictureBuffer& target, const EntryPlan& plan)
{
    using Pass = RECT (CLayoutLine::*)(const PictureBuffer&, const LinePaintArgs&);
    static constexpr Pass kPasses[] = {&CLayoutLine::DrawShadowPass, &CLayoutLine::DrawBorderPass,
                                       &CLayoutLine::DrawFillPass};
    RECT painted = {};
    for (Pass pass : kPasses) {
        ForEachPlannedLine(plan, [&](CLayoutLine& line, const LinePaintArgs& lineArgs) {
            LinePaintArgs args = lineArgs;
            for (int i = 0; i < plan.clipCount; ++i) {
                args.clip = plan.clips[i];
                painted = RectUnion(painted, (line.*pass)(target, args));
            }
        });
    }
    return painted;
}

} // namespace sl
