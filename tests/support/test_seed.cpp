#include "tests/support/test_seed.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

namespace sltest {

namespace {

constexpr const char* kSeedVariable = "SUBLAYER_TEST_SEED";

// The seed the environment asks for; false when the variable is unset or is
// not a whole number that fits 32 bits.
bool SeedFromEnvironment(uint32_t& seed)
{
    const char* text = std::getenv(kSeedVariable);
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value > UINT32_MAX) {
        std::printf("%s=\"%s\" is not a 32-bit number; using a random seed\n", kSeedVariable, text);
        return false;
    }
    seed = static_cast<uint32_t>(value);
    return true;
}

} // namespace

uint32_t TestSeed()
{
    uint32_t seed = 0;
    if (!SeedFromEnvironment(seed))
        seed = std::random_device{}();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::printf("%s.%s: seed %u (replay with %s=%u)\n", test ? test->test_suite_name() : "?",
                test ? test->name() : "?", seed, kSeedVariable, seed);
    std::fflush(stdout);
    return seed;
}

} // namespace sltest
