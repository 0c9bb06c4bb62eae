// Helpers of the span chain tests: random fill rows shaped as glyph strokes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "render/raster/glyph_rasterizer.h"

namespace sltest {

// Rows of up to six spans, each row most often the row above moved by a few
// eighths (so most rows continue the one above), sometimes split, joined,
// shifted onto its neighbours or made anew, with empty rows here and there.
// Spans in a row may touch but never overlap.
inline std::vector<sl::Span> RandomChainFill(std::mt19937& random, int rows)
{
    std::uniform_int_distribution<int> change(0, 9), spanCount(1, 6), nudge(-3, 3), gap(0, 12), width(1, 30);
    std::vector<sl::Span> fill;
    std::vector<std::pair<int32_t, int32_t>> previous;
    for (int row = 0; row < rows; ++row) {
        std::vector<std::pair<int32_t, int32_t>> current;
        const int what = change(random);
        if (what == 0) {
            previous.clear(); // an empty row
        } else if (what <= 6 && !previous.empty()) {
            for (const auto& [start, end] : previous) {
                const int32_t s = start + nudge(random);
                const int32_t e = std::max(end + nudge(random), s + 1);
                if (current.empty() || s >= current.back().second)
                    current.push_back({s, e});
            }
            if (what == 6 && current.back().second - current.back().first > 2) {
                // Split the last span in two, apart or touching.
                const int32_t mid = (current.back().first + current.back().second) / 2;
                const int32_t end = current.back().second;
                current.back().second = mid;
                current.push_back({mid + static_cast<int32_t>(random() % 2), end + 1});
            }
            if (what == 5 && current.size() > 1) {
                // Join the first two.
                current[0].second = current[1].second;
                current.erase(current.begin() + 1);
            }
        } else {
            int32_t x = static_cast<int32_t>(random() % 40);
            for (int k = spanCount(random); k > 0; --k) {
                const int32_t w = width(random);
                current.push_back({x, x + w});
                x += w + gap(random);
            }
        }
        for (const auto& [start, end] : current)
            fill.push_back({sl::MakeSpanKey(row, start), sl::MakeSpanKey(row, end)});
        previous = current;
    }
    return fill;
}

} // namespace sltest
