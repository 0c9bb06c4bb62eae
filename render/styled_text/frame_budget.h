// The work one frame may cost, whatever a file says. Sizes, radii and
// scales are bounded in output pixels, after the play-resolution scaling,
// the style and every override tag, so that a tiny play resolution or a
// huge tag value cannot make one cue cost more than a few busy frames;
// counts are bounded per cue. Every bound lies far past what an ordinary
// script reaches on the target it is drawn on, so such scripts draw exactly
// as before.
#pragma once

#include <cstddef>

namespace sl {

struct StyleRecord;

struct FrameBudget {
    // A glyph's em box (font size times scale, either axis) of at most this
    // many times the target's longer side: such a glyph is never seen whole
    // (a single glyph wider than a narrow video still is drawn as asked),
    // and its outline, spans and overlay grow with the square of its size.
    static constexpr double kMaxGlyphTargetSides = 2.0;
    // Border radius: at most this fraction of the target height, and never
    // less than kMinBorderCapPixels. Widening costs rows times radius; an
    // eighth of the picture is many times the widest border of real signs.
    static constexpr double kMaxBorderTargetHeightFraction = 1.0 / 8;
    static constexpr double kMinBorderCapPixels = 16.0;
    // Gaussian blur sigma: at most this fraction of the target height, and
    // never less than kMinBlurCapPixels. The overlay grows by 6 sigma on
    // each side and the kernel by 6 sigma, so the cost grows with its cube;
    // past a twenty-fourth of the picture a blur only fades a glyph away.
    static constexpr double kMaxBlurTargetHeightFraction = 1.0 / 24;
    static constexpr double kMinBlurCapPixels = 4.0;
    // Layout items (words, spaces, breaks, drawings) of one cue on a target
    // of up to kCueCountReferencePixels: each costs a font, a measurement
    // and a share of the wrapping, again on every frame when the cue is
    // animated.
    static constexpr size_t kMaxCueItems = 512;
    // Characters of the text runs of one cue (escapes counted as written)
    // on such a target: about as many as 12-pixel text fits into it, and
    // one unbroken word of many thousands costs its measuring and outline
    // capture at every split.
    static constexpr size_t kMaxCueCharacters = 2048;
    // The target area (pixels) that the two counts above are for. A larger
    // target shows as much more text of one pixel size as its area is
    // larger, and costs that much more to paint anyway, so both counts grow
    // with its area: a long cue that fits a 1920x1080 picture (9 times the
    // area) is laid out whole. Only still cues get more: a cue that is laid
    // out again for every frame keeps the counts above.
    static constexpr double kCueCountReferencePixels = 640.0 * 360.0;
    // Glyph area of one cue's text, as em boxes (after scaling) per
    // character, in target areas: a busy 1080p cue of a hundred 72-pixel
    // characters covers a fortieth of one; many glyphs of the largest size
    // above would cost seconds to outline, widen and blur.
    static constexpr double kMaxCueGlyphTargetAreas = 16.0;
};

// The item and character counts of one cue on a target of targetWidth8 x
// targetHeight8 (1/8 pixel): kMaxCueItems and kMaxCueCharacters, times the
// target's area over kCueCountReferencePixels when that is larger.
struct CueCountLimits {
    size_t items;
    size_t characters;
};
CueCountLimits CueCountLimitsFor(int targetWidth8, int targetHeight8);

// The characters of a run of style (a run style, see FitRunStyleToFrame)
// that fit in what is left of a cue's glyph area, glyphAreaUsed of
// kMaxCueGlyphTargetAreas target areas; glyphAreaUsed grows by what those
// characters take. A target of no size puts no bound.
size_t FitRunToGlyphArea(const StyleRecord& run, size_t characters, int targetWidth8, int targetHeight8,
                         double& glyphAreaUsed);


// Bounds a run style (font size and letter spacing in 1/64 pixel, border
// widths in 1/8 pixel, scales in percent, blur sigma in pixels) for a
// target of targetWidth8 x targetHeight8 (1/8 pixel). A target of no size
// leaves the style unchanged.
void FitRunStyleToFrame(StyleRecord& run, int targetWidth8, int targetHeight8);

} // namespace sl
