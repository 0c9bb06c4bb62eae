/*
 * Turns the text of a drawing into typed points in path units, once, while the item is
 * constructed. The text is cut at command letters, the numbers after a letter are read in pairs,
 * and accepted pairs are appended to points and pointTypes in step. A second pass scales the
 * points in place and takes width, ascent and descent from their bounding box. BuildOutline later
 * hands the finished arrays on, and Duplicate copies them without reading the text again.
 */
#include "render/styled_text/drawing_item.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/hresult_error.h"

namespace sl {

namespace {

bool IsCommandLetter(wchar_t c)
{
    return c == L'm' || c == L'n' || c == L'l' || c == L'b' || c == L's' || c == L'p' || c == L'c';
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

// Reads the numbers of one command: decimal integers, each with leading
// white space and an optional sign, from the front of [at, end); stops at
// the first text that is not a number. Values saturate to
// +-kMaxCoordinate.
class CNumberReader {
public:
    CNumberReader(const wchar_t* at, const wchar_t* end) : m_at(at), m_end(end) {}

    // Works on a copy of the position, so a failed read leaves the reader where it was. No
    // separator is needed before a sign: "5-3" reads as 5 and then -3.
    bool Next(int32_t& value)
    {
        const wchar_t* p = m_at;
        while (p < m_end && IsBlank(*p))
            ++p;
        bool negative = false;
        if (p < m_end && (*p == L'+' || *p == L'-')) {
            negative = *p == L'-';
            ++p;
        }
        if (p >= m_end || *p < L'0' || *p > L'9')
            return false;
        int64_t v = 0;
        // Cutting after each digit keeps v * 10 + 9 far inside int64 however long the number is:
        // 9999999 becomes 1048576 and further digits leave it there.
        for (; p < m_end && *p >= L'0' && *p <= L'9'; ++p)
            v = std::min<int64_t>(v * 10 + (*p - L'0'), CDrawingItem::kMaxCoordinate);
        value = static_cast<int32_t>(negative ? -v : v);
        m_at = p;
        return true;
    }

    // Takes both numbers or neither: a lone last number is given back and point keeps its value.
    bool NextPair(POINT& point)
    {
        const wchar_t* start = m_at;
        int32_t x = 0, y = 0;
        if (!Next(x) || !Next(y)) {
            m_at = start;
            return false;
        }
        point.x = x;
        point.y = y;
        return true;
    }

private:
    const wchar_t* m_at;
    const wchar_t* m_end;
};

int32_t ScaleCoordinate(double scale, int32_t v)
{
    // 64 path units make a pixel, and fractions are cut towards zero: scale 0.5 with v = 3 gives
    // 96. The negated comparisons below also catch NaN, which would make the cast undefined.
    const double scaled = std::trunc(scale * 64.0 * v);
    if (!(scaled < 2147483647.0))
        return std::numeric_limits<int32_t>::max();
    if (!(scaled > -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

double FiniteScale(double v) { return std::isfinite(v) ? v : 0.0; }

} // namespace

CDrawingItem::CDrawingItem(const StyleRecord& style, std::wstring commands, int32_t karaokeKind,
                           int32_t karaokeStart, int32_t karaokeEnd, int32_t baselineOffset, double scaleX,
                           double scaleY)
    : CLayoutItem(style, std::move(commands), karaokeKind, karaokeStart, karaokeEnd),
      drawingScaleX(FiniteScale(scaleX)), drawingScaleY(FiniteScale(scaleY)), baselineOffset(baselineOffset)
{
    // The result is not needed here: a drawing that does not parse stays an item without points,
    // for which BuildOutline returns false.
    ParseDrawing();
}

CDrawingItem::CDrawingItem(const StyleRecord& style, std::wstring commands, int32_t karaokeKind,
                           int32_t karaokeStart, int32_t karaokeEnd, int32_t baselineOffset, double scaleX,
                           double scaleY, NoFontMetrics tag)
    : CLayoutItem(style, std::move(commands), karaokeKind, karaokeStart, karaokeEnd, tag),
      drawingScaleX(FiniteScale(scaleX)), drawingScaleY(FiniteScale(scaleY)), baselineOffset(baselineOffset)
{
    ParseDrawing();
}

CDrawingItem::~CDrawingItem() = default;

bool CDrawingItem::ParseDrawing()
{
    // The points are scaled in place below, so a second run over existing points would append to
    // them and scale the old ones twice.
    if (!points.empty())
        return true;

    bool full = false;
    auto add = [&](const POINT& p, uint8_t type) {
        if (points.size() >= kMaxPoints) {
            full = true;
            return false;
        }
        points.push_back(p);
        pointTypes.push_back(type);
        return true;
    };
    auto truncateTo = [&](size_t count) {
        points.resize(count);
        pointTypes.resize(count);
    };

    // Index of the first "m" point, SIZE_MAX until there is one. "n" does not set it, so a drawing
    // that begins with "n" is rejected after the loop.
    size_t firstMove = SIZE_MAX;
    bool splineOpen = false;
    size_t splineStart = 0;
    const wchar_t* const begin = text.data();
    const wchar_t* const end = begin + text.size();
    const wchar_t* at = std::find_if(begin, end, IsCommandLetter);
    while (at < end && !full) {
        const wchar_t letter = *at;
        // A command's numbers end at the next command letter at the latest. Other text in between
        // ends them earlier and is skipped.
        const wchar_t* const next = std::find_if(at + 1, end, IsCommandLetter);
        CNumberReader numbers(at + 1, next);
        POINT p = {};
        switch (letter) {
        case L'm':
            while (numbers.NextPair(p)) {
                // Taken before the point is added, so it is the index the point is about to get.
                if (firstMove == SIZE_MAX)
                    firstMove = points.size();
                if (!add(p, kPathMove))
                    break;
            }
            break;
        case L'n':
            while (numbers.NextPair(p) && add(p, kPathMoveNoClose)) {
            }
            break;
        case L'l':
            if (points.empty())
                break;
            while (numbers.NextPair(p) && add(p, kPathLine)) {
            }
            break;
        case L'b': {
            if (points.empty())
                break;
            const size_t first = points.size();
            while (numbers.NextPair(p) && add(p, kPathBezier)) {
            }
            // Drops an unfinished curve: with one point before it and seven pairs read, 1 + 7 / 3
            // * 3 leaves seven points, the start and two whole curves.
            truncateTo(first + (points.size() - first) / 3 * 3);
            break;
        }
        case L's': {
            if (points.empty())
                break;
            const size_t first = points.size();
            for (int i = 0; i < 3 && numbers.NextPair(p) && add(p, kPathSplineStart); ++i) {
            }
            // A spline needs its three opening points; with fewer they are taken back and a later
            // "c" finds nothing to close.
            if (points.size() - first < 3) {
                truncateTo(first);
                splineOpen = false;
                break;
            }
            splineOpen = true;
            splineStart = first;
            while (numbers.NextPair(p) && add(p, kPathSplineNext)) {
            }
            break;
        }
        case L'p':
            if (points.size() < 3)
                break;
            while (numbers.NextPair(p) && add(p, kPathSplineNext)) {
            }
            break;
        case L'c':
            if (!splineOpen || splineStart == 0 || splineStart + 1 >= points.size())
                break;
            {
                // Closing repeats the first three control points, the first being the point before
                // the "s". After "m P0 s P1 P2 P3" this appends P0, P1 and P2.
                const POINT closing[3] = {points[splineStart - 1], points[splineStart], points[splineStart + 1]};
                for (const POINT& q : closing)
                    if (!add(q, kPathSplineNext))
                        break;
            }
            splineOpen = false;
            break;
        }
        at = next;
    }

    // Anything but 0 means that there was no "m" or that points came before it.
    if (firstMove != 0 || points.empty()) {
        points.clear();
        pointTypes.clear();
        return false;
    }

    // 64-bit bounds, because the difference of two saturated int32 coordinates does not fit 32
    // bits.
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (POINT& q : points) {
        q.x = ScaleCoordinate(drawingScaleX, q.x);
        q.y = ScaleCoordinate(drawingScaleY, q.y);
        minX = std::min<int64_t>(minX, q.x);
        maxX = std::max<int64_t>(maxX, q.x);
        minY = std::min<int64_t>(minY, q.y);
        maxY = std::max<int64_t>(maxY, q.y);
    }
    const int64_t w = std::max<int64_t>(maxX - minX, 0);
    const int64_t h = std::max<int64_t>(maxY - minY, 0);
    // Limited before the cast, since converting a double outside the int64 range is undefined.
    const int64_t b = static_cast<int64_t>(std::clamp(std::trunc(64.0 * drawingScaleY * baselineOffset), -1e15, 1e15));
    const double sx = std::isfinite(style.scaleX) ? style.scaleX / 100.0 : 0.0;
    const double sy = std::isfinite(style.scaleY) ? style.scaleY / 100.0 : 0.0;
    width = EighthsFrom64ths(double(w) * sx);
    // The baseline offset divides the height: with both scales neutral, a height of 20 units and
    // an offset of 5 give 1280 - 320 = 960 above the baseline and 320 below, in 1/64 pixel. An
    // offset beyond the height makes the ascent negative.
    ascent = EighthsFrom64ths(double(h - b) * sy);
    descent = EighthsFrom64ths(double(b) * sy);
    return true;
}

bool CDrawingItem::BuildOutline()
{
    if (points.empty())
        return false;
    return SetPath(pointTypes.data(), points.data(), static_cast<uint32_t>(points.size()));
}

std::unique_ptr<CLayoutItem> CDrawingItem::Duplicate() const
{
    try {
        // Plain new, because the copy constructor is protected and std::make_unique could not
        // reach it.
        std::unique_ptr<CDrawingItem> copy(new CDrawingItem(*this));
        // A fresh item: its outline is rebuilt from the parsed points.
        copy->InvalidateOverlay();
        return copy;
    } catch (const std::bad_alloc&) {
        ThrowHResult(E_OUTOFMEMORY);
    }
}

// Copies the points as already scaled and therefore does not parse.
CDrawingItem::CDrawingItem(const CDrawingItem& other)
    : CLayoutItem(other), drawingScaleX(other.drawingScaleX), drawingScaleY(other.drawingScaleY),
      baselineOffset(other.baselineOffset), pointTypes(other.pointTypes), points(other.points)
{
}

} // namespace sl
