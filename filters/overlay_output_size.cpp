/*
 * Works out an output frame's size from the input size and the settings, and carries a display
 * aspect over a size change. ApplyOutputSizeRules applies doubling, then height extension, then
 * alignment; the order counts, since the extension derives its 16:9 or 4:3 target from the doubled
 * width. ScaleAspectToSize is independent of it and takes both sizes from its caller.
 */
#include "filters/overlay_output_size.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <numeric>

namespace sl {

namespace {

// The height is compared with the exact target, and only the replacement is rounded up to a
// multiple of 4: width 720 in 16:9 gives 405, so 400 becomes 408 while 406 stays.
int ExtendedHeight(int width, int height, int extensionMode)
{
    bool force = (extensionMode & 0x80) != 0;
    auto toShape = [&](int64_t target) {
        if (height < target || force)
            return static_cast<int>(std::min<int64_t>((target + 3) / 4 * 4, kMaxOutputSide));
        return height;
    };
    switch (extensionMode & 0x7F) {
    case 1: return toShape(static_cast<int64_t>(width) * 9 / 16);
    case 2: return toShape(static_cast<int64_t>(width) * 3 / 4);
    case 3: return height < 480 || force ? 480 : height;
    case 4: return height < 576 || force ? 576 : height;
    default: return height;
    }
}

} // namespace

OutputSize ApplyOutputSizeRules(int width, int height, const OutputSizeSettings& settings)
{
    OutputSize out{width, height, false};
    if (width <= 0 || height <= 0)
        return out;
    // Areas in 64 bits: the thresholds are set from outside.
    int64_t threshold = static_cast<int64_t>(settings.thresholdWidth) * settings.thresholdHeight;
    if (settings.doublingMode == 1 ||
        (settings.doublingMode == 2 && threshold >= static_cast<int64_t>(width) * height)) {
        out.width = std::min(width * 2LL, static_cast<long long>(kMaxOutputSide));
        out.height = std::min(height * 2LL, static_cast<long long>(kMaxOutputSide));
        // Doubling is all or nothing: if a side hits the limit, both go back, as doubling the
        // sides unequally would distort the picture.
        out.doubled = out.width == width * 2LL && out.height == height * 2LL;
        if (!out.doubled) {
            out.width = width;
            out.height = height;
        }
    }
    out.height = ExtendedHeight(out.width, out.height, settings.extensionMode);
    if (settings.alignment == 1) {
        // A width of 720 becomes (720 + 31) / 32 * 32 = 736.
        out.width = std::min((out.width + 31) / 32 * 32, kMaxOutputSide);
        out.height = std::min((out.height + 1) / 2 * 2, kMaxOutputSide);
    }
    return out;
}

// An aspect of 4:3 taken from 720 x 480 to 720 x 576 becomes 4 * 480 : 3 * 576, reduced to 10:9.
void ScaleAspectToSize(int oldWidth, int oldHeight, int newWidth, int newHeight, int* aspectX, int* aspectY)
{
    if (oldWidth <= 0 || oldHeight <= 0 || newWidth <= 0 || newHeight <= 0 || *aspectX <= 0 || *aspectY <= 0)
        return;
    // Exact in 64 bits, then reduced: terms taken from pels-per-metre fields
    // can be near a million, and their products with widths leave 32 bits.
    int64_t x = static_cast<int64_t>(*aspectX) * newWidth * oldHeight;
    int64_t y = static_cast<int64_t>(*aspectY) * newHeight * oldWidth;
    int64_t divisor = std::gcd(x, y);
    x /= divisor;
    y /= divisor;
    // Terms that still do not fit are scaled down together.
    while (x > INT_MAX || y > INT_MAX) {
        // Rounding up keeps a term of 1 from falling to 0.
        x = (x + 1) / 2;
        y = (y + 1) / 2;
    }
    *aspectX = static_cast<int>(std::max<int64_t>(x, 1));
    *aspectY = static_cast<int>(std::max<int64_t>(y, 1));
}

} // namespace sl
