/*
 * Bounds what one cue can cost to draw by tying its sizes and counts to the target, whose sides
 * come in 1/8 pixel. One function shrinks a run's style in place, one gives item and character
 * limits, and one cuts a run's character count to the glyph area left. Nothing is stored here: the
 * caller carries the used area from run to run. Styles must already be scaled to the target, with
 * font size in 1/64 pixel.
 */
#include "render/styled_text/frame_budget.h"

#include <algorithm>

#include "subtitles/style_record.h"

namespace sl {

namespace {

// The scale (percent) that keeps emPixels * scale / 100 within limitPixels.
double FitScale(double scale, double emPixels, double limitPixels)
{
    // A zero or negative em passes unchanged, which also keeps the division below from dividing by
    // zero.
    if (emPixels <= 0 || emPixels * scale / 100 <= limitPixels)
        return scale;
    // With em 200, scale 150 and limit 240, the product 300 is too large and the scale becomes
    // 120.
    return limitPixels / emPixels * 100;
}

} // namespace

void FitRunStyleToFrame(StyleRecord& run, int targetWidth8, int targetHeight8)
{
    if (targetWidth8 <= 0 || targetHeight8 <= 0)
        return;
    const double width = targetWidth8 / 8.0;
    const double height = targetHeight8 / 8.0;

    // The em box: the font size itself first (letter spacing follows it, so
    // the text keeps its proportions), then the scale of either axis.
    const double glyphLimit = FrameBudget::kMaxGlyphTargetSides * std::max(width, height);
    const double emPixels = run.fontSize / 64;
    if (emPixels > glyphLimit) {
        const double factor = glyphLimit / emPixels;
        run.fontSize *= factor;
        run.letterSpacing *= factor;
    }
    // Read after the shrink, so a font cut to the limit isn't cut again through its scales unless
    // they exceed 100.
    const double fittedEm = run.fontSize / 64;
    run.scaleX = FitScale(run.scaleX, fittedEm, glyphLimit);
    run.scaleY = FitScale(run.scaleY, fittedEm, glyphLimit);

    const double border8 =
        8 * std::max(FrameBudget::kMinBorderCapPixels, height * FrameBudget::kMaxBorderTargetHeightFraction);
    run.borderWidthX = std::min(run.borderWidthX, border8);
    run.borderWidthY = std::min(run.borderWidthY, border8);

    // Blur is in pixels, so unlike the borders it takes no factor of 8.
    const double blur = std::max(FrameBudget::kMinBlurCapPixels, height * FrameBudget::kMaxBlurTargetHeightFraction);
    run.gaussianBlur = std::min(run.gaussianBlur, blur);
}

CueCountLimits CueCountLimitsFor(int targetWidth8, int targetHeight8)
{
    // Clamping each side first keeps two negative sides from giving a positive area; an empty
    // target gets the base limits.
    const double area = std::max(targetWidth8 / 8.0, 0.0) * std::max(targetHeight8 / 8.0, 0.0);
    // Targets are at most 16384 pixels a side, so the factor stays below
    // 1200 and the products far inside size_t.
    const double factor = std::clamp(area / FrameBudget::kCueCountReferencePixels, 1.0, 4096.0);
    return {static_cast<size_t>(FrameBudget::kMaxCueItems * factor),
            static_cast<size_t>(FrameBudget::kMaxCueCharacters * factor)};
}

size_t FitRunToGlyphArea(const StyleRecord& run, size_t characters, int targetWidth8, int targetHeight8,
                         double& glyphAreaUsed)
{
    if (targetWidth8 <= 0 || targetHeight8 <= 0)
        return characters;
    const double em = run.fontSize / 64;
    const double perCharacter = std::max(em * run.scaleX / 100, 0.0) * std::max(em * run.scaleY / 100, 0.0);
    // Written as a negation so that NaN also leaves here.
    if (!(perCharacter > 0))
        return characters;
    const double budget = FrameBudget::kMaxCueGlyphTargetAreas * (targetWidth8 / 8.0) * (targetHeight8 / 8.0);
    const double room = std::max(budget - glyphAreaUsed, 0.0) / perCharacter;
    // Comparing as doubles first avoids converting a room too large for size_t. With 600 square
    // pixels left and 250 per character, room is 2.4, so 2 fit and 500 are charged.
    const size_t fitting = room >= static_cast<double>(characters) ? characters : static_cast<size_t>(room);
    glyphAreaUsed += static_cast<double>(fitting) * perCharacter;
    return fitting;
}

} // namespace sl
