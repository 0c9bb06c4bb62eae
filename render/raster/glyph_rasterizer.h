// CGlyphRasterizer: one outline to antialiased coverage to blended pixels.
//
// The outline is a GDI-style path in 1/64 pixel (captured from a memory DC
// after TextOutW between BeginPath and the capture, or set from a parsed
// drawing). It is scan-converted with 8 sub-scanlines per pixel, sampled at
// their centres, with 1/8-pixel horizontal precision and the nonzero winding
// rule, optionally widened into a border shape, turned into a two-plane
// coverage bitmap (the overlay), blurred on request, and blended into a
// 32-bit picture in one colour or in two colours split at a column.
//
// Calling order for one item: ClearPath, capture (TakePath / AppendPath /
// SetPath), any point transform through PathPoints(), BuildSpans, WidenSpans
// (only with a border), BuildOverlay, then any number of BlendOverlay calls.
// BuildOverlay may be repeated for another sub-pixel phase; the spans stay.
//
// Units: path points 1/64 pixel; spans 1/8 pixel (one span row is one
// sub-scanline); positions given to BuildOverlay / BlendOverlay 1/8 pixel;
// the overlay whole pixels.
//
// No lock of its own: an object is used by one thread at a time, and the DC
// handed to TakePath / AppendPath must not be used by another thread meanwhile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "pictures/picture_buffer.h"

namespace sl {

// One run of coverage in one sub-scanline. A key is
// ((row + 2^30) << 32) + (x + 2^30), row in sub-scanlines and x in 1/8 pixel,
// both relative to the span box; the end x is exclusive. The bias keeps keys
// of negative coordinates ordered, so spans sort and merge by plain unsigned
// comparison of the whole key, row first.
struct Span {
    uint64_t start;
    uint64_t end;
};

constexpr uint64_t kSpanKeyBias = 0x40000000u;

constexpr uint64_t MakeSpanKey(int32_t row, int32_t x)
{
    return ((static_cast<uint64_t>(row) + kSpanKeyBias) << 32) +
           (static_cast<uint64_t>(static_cast<uint32_t>(x + static_cast<int32_t>(kSpanKeyBias))));
}
constexpr int32_t SpanKeyRow(uint64_t key) { return static_cast<int32_t>((key >> 32) - kSpanKeyBias); }
constexpr int32_t SpanKeyX(uint64_t key)
{
    return static_cast<int32_t>(static_cast<uint32_t>(key) - static_cast<uint32_t>(kSpanKeyBias));
}

// What a paint pass hands to BlendOverlay. Colours are 0xOORRGGBB with OO the
// opacity (0 invisible, 255 opaque), unlike picture pixels whose top byte is
// transparency. marker == kSingleColorMarker: colorA everywhere, the other
// words are not read. Any other marker: overlay columns 0 up to and including
// switchColumn (counted in overlay pixels from the left edge of the overlay
// the unclipped spans would give, see UnclippedOverlayWidth) take colorA, the
// columns right of it colorB.
struct GlyphColorList {
    uint32_t colorA;
    int32_t marker;
    uint32_t colorB;
    int32_t switchColumn;
};

constexpr int32_t kSingleColorMarker = -1;

// GDI path point types the walk understands (bit 0, the close-figure bit, is
// ignored). The B-spline types come from parsed drawings; any other value is
// kept but draws nothing.
constexpr uint8_t kPathMove = 6;
constexpr uint8_t kPathLine = 2;
constexpr uint8_t kPathBezier = 4;
constexpr uint8_t kPathSplineStart = 0xFC;
constexpr uint8_t kPathSplineNext = 0xFA;

struct OverlayRowExtent; // render/raster/overlay_row_extents.h

class CGlyphRasterizer {
public:
    // Limits on untrusted geometry (drawings in subtitle files carry any
    // coordinates and any border or blur values).
    //
    // The largest side, in pixels, of a picture or frame we blend into: the
    // texture limit of Direct3D 9 hardware, above doubled 8K video.
    static constexpr int32_t kMaxTargetSide = 16384;
    // Outline points must lie within this many pixels of the item's origin on
    // both axes, which bounds the span box to four target sides; BuildSpans
    // refuses anything beyond (it could never be seen on a target, and it keeps
    // every coordinate far inside the 32-bit and span-key ranges).
    static constexpr int32_t kMaxOutlineReachPixels = 2 * kMaxTargetSide;
    // Border radii are cut to this: WidenSpans reads up to 2 * radius * 8 + 1
    // rows of every fill edge for each output row that edge reaches, and a
    // border wider than this covers any sensible target anyway.
    static constexpr int32_t kMaxBorderRadiusPixels = 1024;
    // Box-blur passes are cut to this: every pass sweeps the whole overlay, and
    // after this many the coverage inside the 1-pixel margin is flat.
    static constexpr int32_t kMaxBoxBlurPasses = 100;
    // Gaussian sigma (pixels) is cut to this: the kernel and the margin grow
    // with it and the blur costs width * height * kernel per plane pass.
    static constexpr double kMaxBlurSigma = 100.0;
    // Edge crossings one outline may produce (8 bytes each: 128 MiB).
    static constexpr int64_t kMaxEdgeRecords = int64_t(1) << 24;
    // Largest overlay (2 bytes per pixel): one 16384 x 8192 item. A 32-bit
    // host cannot spare more for one glyph run.
    static constexpr int64_t kMaxOverlayBytes = int64_t(256) << 20;

    // Everything empty, no buffers.
    CGlyphRasterizer() = default;
    // Frees the path, both span arrays and the overlay.
    virtual ~CGlyphRasterizer();

    // A copy takes the span box, the border extent and both span arrays; it
    // has no path and no overlay (BuildOverlay rebuilds it from the spans).
    // Throws std::bad_alloc when the spans cannot be copied.
    CGlyphRasterizer(const CGlyphRasterizer& other);
    CGlyphRasterizer& operator=(const CGlyphRasterizer& other);

    // Moves both span arrays into a new read-only shape (span box, border
    // extent and spans; no path, no overlay) that this object then reads its
    // spans from, and returns it, so that rasterizers of the same outline
    // can take the spans with UseSharedSpans instead of copying them.
    // Throws std::bad_alloc (nothing has changed then).
    std::shared_ptr<const CGlyphRasterizer> ShareSpans();
    // Takes what a copy of shape would take, the spans by reference to
    // shape's (kept alive while they are used here). Frees the path, the
    // overlay and any spans of this object's own. Never throws.
    void UseSharedSpans(const std::shared_ptr<const CGlyphRasterizer>& shape) noexcept;

    // Frees both path arrays.
    void ClearPath();

    // Ends the path of dc (CloseFigure, EndPath) and takes its points as this
    // object's path, replacing any old one. An empty path gives true with no
    // points. False (and AbortPath on dc) when EndPath fails, GetPath fails or
    // reports another count, or memory runs out; the old path is then kept.
    bool TakePath(HDC dc);

    // The same capture, appended to the existing path with xOffset (1/64
    // pixel) added to every new x. On failure the existing path is unchanged.
    bool AppendPath(HDC dc, int32_t xOffset);

    // Appends count points (types as GDI's) to the path with xOffset (1/64
    // pixel) added to every x, saturated. False when memory runs out; the
    // path is then unchanged.
    bool AppendPath(const uint8_t* types, const POINT* points, size_t count, int32_t xOffset);

    // Replaces the path with count points (types as GDI's, see kPath*).
    // False when memory runs out (the old path is then kept).
    bool SetPath(const uint8_t* types, const POINT* points, uint32_t count);

    // The path for the caller's point transform (1/64 pixel). Keep both
    // arrays the same length; points without a type are ignored.
    std::vector<POINT>& PathPoints() { return m_pathPoints; }
    const std::vector<uint8_t>& PathTypes() const { return m_pathTypes; }

    // Scan-converts the path into the fill spans and frees the path. False
    // for an empty path, for points beyond kMaxOutlineReachPixels and when
    // memory runs out; the span box and spans are then empty. A path whose
    // points all fall inside one sub-scanline gives true and no spans.
    // With a window (1/8 pixel, in the coordinates of the path divided by 8)
    // only the part of the outline inside it is converted: the span box is
    // cut to the window (its corner aligned down to a whole pixel), and the
    // spans inside are exactly those of the whole outline. What a border or
    // blur draws from outside the window is not there, so a caller grows the
    // area it needs by their reach. An outline wholly outside gives true and
    // no spans.
    bool BuildSpans(const RECT* window = nullptr);

    // Whether the spans hold everything of the outline inside window (same
    // units as BuildSpans' window): true when they were built unclipped or
    // when what was cut away lies outside window.
    bool SpansCover(const RECT& window) const;

    // Builds the widened spans for border radii rx, ry in 1/8 pixel (an
    // ellipse as structuring element; negative radii count as 0, radii above
    // kMaxBorderRadiusPixels are cut). Both 0: no widened spans. False only
    // when memory runs out (the widened spans are then empty).
    bool WidenSpans(int32_t rx, int32_t ry);

    // (Re)builds the overlay for sub-pixel phase (subPixelX & 7, subPixelY & 7)
    // in 1/8 pixel, then applies the gaussian blur (sigma in pixels, > 0) and
    // boxBlurPasses box-blur passes to the widened plane when there is a
    // border, else to the fill plane. No spans: a 0 x 0 overlay and true.
    // False (overlay 0 x 0) when sigma is not finite, the overlay would exceed
    // kMaxOverlayBytes or memory runs out.
    // The overlay this replaces is kept as a spare (the one before it is
    // freed), so that an item drawn at two sub-pixel phases per frame (a
    // shadow offset that is not a whole pixel) builds each phase once.
    bool BuildOverlay(int32_t subPixelX, int32_t subPixelY, int32_t boxBlurPasses, double gaussianSigma);

    // Makes the overlay built for this sub-pixel phase the current one, when
    // it is the current or the spare one and the spans have not been rebuilt
    // since. False when it has to be built. As for the one overlay before,
    // the blur arguments are the item's and do not take part: a change of
    // blur comes with new spans or a new item.
    bool SelectOverlay(int32_t subPixelX, int32_t subPixelY);

    // Overlays built by BuildOverlay in this process (every rasterizer), for
    // tests and benchmarks of overlay reuse.
    static uint64_t OverlaysBuilt();

    // Blends the overlay into a 32-bit target (picture pixel convention) with
    // the item at (x, y) in 1/8 pixel. paint: blend the selected plane (the
    // widened one when widened is set, else the fill); without paint and with
    // widened: blend the border ring max(widened - fill, 0). clip is in target
    // pixels and is cut to the target. mask (optional): one byte 0..64 per
    // target pixel, rows of target.width bytes. Returns the painted rectangle
    // in target pixels, empty when nothing was painted (no colour list, neither
    // flag, no overlay, or nothing inside the clip).
    RECT BlendOverlay(const PictureBuffer& target, int32_t x, int32_t y, const GlyphColorList* colors,
                      bool paint, bool widened, const RECT& clip, const uint8_t* mask = nullptr) const;

    // Blends colour 0xOORRGGBB at full coverage over count pixels of row y
    // from column x of a 32-bit target. No clipping: the caller keeps the run
    // inside the target.
    static void BlendSolidSpan(int32_t y, int32_t x, const PictureBuffer& target, int32_t count, uint32_t color);

    // The reach (1/8 pixel) of a blur beyond the shape it blurs: the margin
    // BuildOverlay adds on every side for these blur arguments.
    static int32_t BlurMargin(int32_t boxBlurPasses, double gaussianSigma);

    // The overlay's width had the spans not been clipped; karaoke switch
    // columns count from the left edge of that overlay.
    int32_t UnclippedOverlayWidth() const { return m_overlayUnclippedWidth; }

    // Read access for layout items and tests.
    int32_t SpanOriginX() const { return m_spanOriginX; } // 1/8 pixel, multiple of 8
    int32_t SpanOriginY() const { return m_spanOriginY; }
    int32_t SpanWidth() const { return m_spanWidth; }     // 1/8 pixel columns
    int32_t SpanHeight() const { return m_spanHeight; }   // sub-scanlines
    int32_t BorderExtent() const { return m_borderExtent; }
    const std::vector<Span>& FillSpans() const { return m_sharedFill ? *m_sharedFill : m_fillSpans; }
    const std::vector<Span>& WidenedSpans() const { return m_sharedWidened ? *m_sharedWidened : m_widenedSpans; }
    int32_t OverlayOriginX() const { return m_overlayOriginX; } // 1/8 pixel, relative to the item
    int32_t OverlayOriginY() const { return m_overlayOriginY; }
    int32_t OverlayWidth() const { return m_overlayWidth; }     // pixels
    int32_t OverlayHeight() const { return m_overlayHeight; }
    // Overlay pixels, 2 bytes each (byte 0 fill coverage, byte 1 widened
    // coverage, 0..64), rows of OverlayWidth() pixels; null when 0 x 0.
    const uint8_t* OverlayPixels() const { return m_overlay; }

private:
    // The sub-pixel phase an overlay was built for.
    struct OverlayKey {
        bool valid = false;
        int32_t phaseX = 0;
        int32_t phaseY = 0;
        bool operator==(const OverlayKey&) const = default;
    };
    // The kept overlay of the phase used before the current one.
    struct SpareOverlay {
        OverlayKey key;
        int32_t originX = 0;
        int32_t originY = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t unclippedWidth = 0;
        uint8_t* pixels = nullptr; // 16-byte aligned, owned
        size_t capacity = 0;       // bytes of the block at pixels
    };
    static OverlayKey KeyFor(int32_t subPixelX, int32_t subPixelY);
    // Reads the spans of shape by reference and takes its span box and
    // border extent; the path, the overlays and the own arrays stay.
    void ReadSpansOf(const std::shared_ptr<const CGlyphRasterizer>& shape) noexcept;
    // Takes the span box, clip, border extent and origin of from (what the
    // spans are laid out in), not the spans themselves.
    void CopySpanBox(const CGlyphRasterizer& from) noexcept;
    void SwapWithSpare();
    // Forgets what both overlays were built for (after the spans changed).
    void ForgetOverlayKeys();
    void FreeOverlay();
    // Where each overlay row has coverage in plane 0 or 1 (stored after the
    // pixels; valid while there is an overlay).
    OverlayRowExtent* OverlayRowExtents(int32_t plane) const;
    // False when memory runs out.
    bool FillCoverage(int32_t sx, int32_t sy);
    bool BlurOverlay(int32_t boxBlurPasses, double sigma);

    std::vector<uint8_t> m_pathTypes;
    std::vector<POINT> m_pathPoints;
    int32_t m_spanWidth = 0;
    int32_t m_spanHeight = 0;
    std::vector<Span> m_fillSpans;
    std::vector<Span> m_widenedSpans;
    // Set: the spans are these (another rasterizer's, read-only) and the
    // own array of that plane is empty. BuildSpans and WidenSpans drop them.
    std::shared_ptr<const std::vector<Span>> m_sharedFill;
    std::shared_ptr<const std::vector<Span>> m_sharedWidened;
    // How the spans were cut by BuildSpans' window (span box units).
    struct SpanClip {
        bool clipped = false;
        RECT whole = {}; // the span box of the whole outline
        RECT kept = {};  // the part converted (empty when none)
    };
    SpanClip m_spanClip;
    int32_t m_borderExtent = 0; // larger border radius, 1/8 pixel
    int32_t m_spanOriginX = 0;
    int32_t m_spanOriginY = 0;
    int32_t m_overlayOriginX = 0;
    int32_t m_overlayOriginY = 0;
    int32_t m_overlayWidth = 0;
    int32_t m_overlayHeight = 0;
    int32_t m_overlayUnclippedWidth = 0;
    uint8_t* m_overlay = nullptr; // 16-byte aligned, owned
    size_t m_overlayCapacity = 0; // bytes of the block at m_overlay
    OverlayKey m_overlayKey;
    SpareOverlay m_spare;
};

} // namespace sl
