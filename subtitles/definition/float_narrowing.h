// Narrowing parsed doubles to the float values of the definition language.
#pragma once

#include <cmath>
#include <limits>

namespace sl {

// A value beyond float becomes infinite instead of undefined; such values
// are refused wherever a finite one is needed.
inline float NarrowToFloat(double value)
{
    if (value > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::infinity();
    if (value < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value); // NaN stays NaN
}

} // namespace sl
