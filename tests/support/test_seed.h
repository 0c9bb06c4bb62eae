// Seeds for randomised tests that a failing run can replay.
#pragma once

#include <cstdint>

namespace sltest {

// The seed for the running test: the value of the environment variable
// SUBLAYER_TEST_SEED when it holds a number (to replay a failure), else a
// fresh random one. Printed with the test's name on stdout, which ctest shows
// for a failed test.
uint32_t TestSeed();

} // namespace sltest
