// The flattening's parameter chain in SSE2 double sums against the x87 chain
// it replaces (each parameter rounded to double through memory, then the
// step added in extended precision): the same stored parameters, the same
// stop and the same next value, for steps from the smallest it takes to 1,
// for chains that end on 1 exactly or on a sum that rounds up to 1, in
// batches of every size, and with the FPU at 64-bit and 53-bit precision (a
// host built with MSVC runs it at 53).
#include <windows.h>

#include <float.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/simd_flags.h"
#include "render/raster/cubic_points.h"
#include "render/raster/extended_truncation.h"
#include "tests/support/test_seed.h"

namespace {

struct Chain {
    std::vector<double> stored;
    double next = 0;
    bool more = false;
};

// The x87 chain from start for at most capacity values.
Chain ReferenceChain(double start, double dt, int32_t capacity)
{
    Chain chain;
    long double t = start;
    do {
        chain.stored.push_back(sl::RoundToDouble(t));
        t = *static_cast<volatile const double*>(&chain.stored.back()) + static_cast<long double>(dt);
    } while (static_cast<int32_t>(chain.stored.size()) < capacity && t < 1);
    chain.next = sl::RoundToDouble(t);
    chain.more = t < 1;
    return chain;
}

Chain SteppedChain(double start, double dt, int32_t capacity)
{
    Chain chain;
    chain.stored.assign(static_cast<size_t>(capacity), -1.0);
    const int32_t n = sl::StepCurveParametersSse2(start, dt, capacity, chain.stored.data(), &chain.next, &chain.more);
    chain.stored.resize(static_cast<size_t>(n));
    return chain;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Walks the whole chain from start in batches of capacity both ways; true
// when every batch agrees.
bool ChainsAgree(double start, double dt, int32_t capacity, std::string& why)
{
    double at = start;
    for (int batch = 0; batch < 100000; ++batch) {
        const Chain expected = ReferenceChain(at, dt, capacity);
        const Chain got = SteppedChain(at, dt, capacity);
        if (got.stored.size() != expected.stored.size() || got.more != expected.more ||
            !SameBits(got.next, expected.next)) {
            why = "batch " + std::to_string(batch) + ": " + std::to_string(got.stored.size()) + " values, formerly " +
                  std::to_string(expected.stored.size());
            return false;
        }
        for (size_t i = 0; i < got.stored.size(); ++i) {
            if (!SameBits(got.stored[i], expected.stored[i])) {
                why = "batch " + std::to_string(batch) + " value " + std::to_string(i);
                return false;
            }
        }
        if (!expected.more)
            return true;
        at = expected.next;
    }
    why = "no end";
    return false;
}

// Sets the FPU's precision control for a scope.
class CPrecisionScope {
public:
    explicit CPrecisionScope(unsigned precision) : m_saved(_control87(0, 0)) { _control87(precision, _MCW_PC); }
    ~CPrecisionScope() { _control87(m_saved, _MCW_PC); }
    CPrecisionScope(const CPrecisionScope&) = delete;
    CPrecisionScope& operator=(const CPrecisionScope&) = delete;

private:
    unsigned m_saved;
};

bool HasSse2() { return (sl::g_simdFlags & sl::kSimdSse2) != 0; }

TEST(CurveParameterSteps, ChainsMatchTheExtendedChain)
{
    if (!HasSse2())
        GTEST_SKIP() << "no SSE2";
    struct Case {
        const char* name;
        double start;
        double dt;
    };
    const Case cases[] = {
        {"quarter steps end on 1 exactly", 0, 0.25},
        {"one step", 0, 1},
        {"the smallest step", 0, sl::kMinDoubleParameterStep},
        {"the smallest step and a little", 0, 0x1p-10 + 0x1p-62},
        {"a third", 0, 1.0 / 3},
        {"a glyph curve's step", 0, 0.0517},
        {"a sum that rounds up to 1 from below", 1 - 0x1p-10, 0x1p-10 - 0x1p-55},
        {"a sum of 1 exactly from near it", 1 - 0x1p-10, 0x1p-10},
        {"a sum just above 1", 1 - 0x1p-10, 0x1p-10 + 0x1p-60},
        {"the last double below 1", 1 - 0x1p-53, 0x1p-10},
        {"a sum a tie below 1", 1 - 0x1p-9, 0x1p-9 - 0x1p-54},
        {"start at 1", 1, 0.5},
    };
    const unsigned precisions[] = {_PC_64, _PC_53};
    for (unsigned precision : precisions) {
        CPrecisionScope scope(precision);
        for (const Case& c : cases) {
            for (int32_t capacity : {1, 2, 3, 7, 32}) {
                std::string why;
                EXPECT_TRUE(ChainsAgree(c.start, c.dt, capacity, why))
                    << c.name << ", batches of " << capacity << ", precision " << (precision == _PC_64 ? 64 : 53)
                    << ": " << why;
            }
        }
    }
}

TEST(CurveParameterSteps, RandomStepsAndStartsMatchTheExtendedChain)
{
    if (!HasSse2())
        GTEST_SKIP() << "no SSE2";
    const uint32_t seed = sltest::TestSeed();
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> exponent(-10, 0), unit(0, 1);
    std::uniform_int_distribution<int32_t> capacity(1, 32);
    const unsigned precisions[] = {_PC_64, _PC_53};
    for (unsigned precision : precisions) {
        CPrecisionScope scope(precision);
        for (int i = 0; i < 3000; ++i) {
            // Steps spread evenly in their exponent; starts anywhere, also a
            // few steps short of 1, where the last sums fall.
            const double dt = std::max(sl::kMinDoubleParameterStep, std::exp2(exponent(random)));
            const double start = i % 3 == 0 ? std::max(0.0, 1 - dt * (1 + unit(random) * 3)) : unit(random) * 0.5;
            std::string why;
            EXPECT_TRUE(ChainsAgree(start, dt, capacity(random), why))
                << "start " << start << " dt " << dt << " seed " << seed << ": " << why;
            if (HasFailure())
                return;
        }
    }
}

} // namespace
