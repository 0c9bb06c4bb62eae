// The SSE2 twins of the fragment rasterizer against the plain paths: random
// cells and pictures at every width from 1 with the whole buffer compared
// (pixels past the painted run included), cells ending at an inaccessible
// page, and the point offset at every
// alignment.
#include <windows.h>

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/fragment_blend.h"
#include "render/definition/glyph_shape.h"
#include "tests/render/definition/fragment_test_support.h"
#include "tests/support/forced_cpu_features.h"
#include "tests/support/test_seed.h"

TEST(FragmentKernels, BlendRowSse2MatchesPlainForEveryWidth)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    constexpr int32_t kMaxWidth = 67;
    constexpr int32_t kSlack = 5; // pixels after the run that must stay as they are
    for (int32_t width = 1; width <= kMaxWidth; ++width) {
        for (int round = 0; round < 8; ++round) {
            // The cells end at an inaccessible page: a read past the row faults.
            sltest::CGuardedBuffer cells(size_t(width) * 4);
            for (size_t i = 0; i < size_t(width) * 4; ++i) // mostly 0..64, some 0 and 64 runs
                cells.Data()[i] = static_cast<uint8_t>(random() % 3 == 0 ? (random() & 1) * 64 : random() % 65);
            uint32_t color = random();
            if (round == 0)
                color |= 0xFF000000u;
            if (round == 1)
                color &= 0x00FFFFFFu;
            std::vector<uint32_t> plain(size_t(width + kSlack)), twin;
            for (auto& p : plain)
                p = random();
            twin = plain;
            const int32_t plane = static_cast<int32_t>(random() % 3);
            sl::BlendFragmentRow(cells.Data(), plane, reinterpret_cast<uint8_t*>(plain.data()), width, color);
            sl::BlendFragmentRowSse2(cells.Data(), plane, reinterpret_cast<uint8_t*>(twin.data()), width, color);
            ASSERT_EQ(plain, twin) << "width " << width << " round " << round << " seed " << seed;
        }
    }
}

TEST(FragmentKernels, OffsetSse2MatchesPlainAtEveryAlignment)
{
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    for (size_t lead = 0; lead < 2; ++lead) {
        for (size_t count = 0; count <= 40; ++count) {
            std::vector<POINT> source(count + 2);
            for (auto& p : source)
                p = {static_cast<LONG>(random()), static_cast<LONG>(random())};
            std::vector<POINT> plain = source, twin = source;
            const int32_t dx = static_cast<int32_t>(random()), dy = static_cast<int32_t>(random());
            sl::OffsetPoints(plain.data() + lead, count, dx, dy);
            sl::OffsetPointsSse2(twin.data() + lead, count, dx, dy);
            for (size_t i = 0; i < source.size(); ++i) {
                ASSERT_EQ(plain[i].x, twin[i].x) << "lead " << lead << " count " << count << " seed " << seed;
                ASSERT_EQ(plain[i].y, twin[i].y) << "lead " << lead << " count " << count << " seed " << seed;
            }
        }
    }
}

TEST(FragmentKernels, ShapeOffsetGivesTheSameWithAndWithoutSse2)
{
    sl::CGlyphShape a = sltest::Rectangle(-5, 7, 1000, 2000);
    for (int i = 0; i < 5; ++i)
        sltest::AddRectangle(a, i, 2 * i, 100 + i, 300 + i);
    sl::CGlyphShape b = a;
    {
        sltest::CScopedSimdFlags simd(0);
        a.Offset(-640, 320);
    }
    {
        sltest::CScopedSimdFlags simd(sl::kSimdSse2);
        b.Offset(-640, 320);
    }
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_EQ(a.points[i].x, b.points[i].x);
        EXPECT_EQ(a.points[i].y, b.points[i].y);
    }
    EXPECT_EQ(a.points[0].x, -645);
    EXPECT_EQ(a.points[0].y, 327);
}
