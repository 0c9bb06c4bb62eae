// 8-byte loads and stores of MMX registers at any address, for the MMX and
// integer-SSE kernels (rows of a sub-rectangle need not be aligned).
#pragma once

#include <cstdint>
#include <cstring>

#include <mmintrin.h>

namespace sl {

__attribute__((target("mmx"))) inline __m64 LoadQword(const uint8_t* p)
{
    __m64 v;
    memcpy(&v, p, 8);
    return v;
}

__attribute__((target("mmx"))) inline void StoreQword(uint8_t* p, __m64 v) { memcpy(p, &v, 8); }

} // namespace sl
