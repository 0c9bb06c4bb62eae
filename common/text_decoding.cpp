#include "common/text_decoding.h"

#include "platform/simd_flags.h"

#include <cstring>

namespace sl {

namespace {

constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;

// The loops below look at four bytes at a time in one 32-bit word (the
// component is plain i686 code, without SIMD).
inline uint32_t LoadWord(const uint8_t* p)
{
    uint32_t word;
    memcpy(&word, p, 4);
    return word;
}

// Whether any byte of x is below 0x0E (LF, CR and the other low controls).
// The subtraction borrows out of a byte only when that byte is below 0x0E,
// so a non-zero result always means such a byte is there.
inline bool HasByteBelow0E(uint32_t x) { return ((x - 0x0E0E0E0Eu) & ~x & 0x80808080u) != 0; }

// The same for the two 16-bit units of x.
inline bool HasUnitBelow0E(uint32_t x) { return ((x - 0x000E000Eu) & ~x & 0x80008000u) != 0; }

inline uint32_t SwapBytesInUnits(uint32_t x) { return ((x & 0x00FF00FFu) << 8) | ((x >> 8) & 0x00FF00FFu); }

// Four bytes of w into four characters.
inline void WidenWord(uint32_t w, wchar_t* out)
{
    uint32_t low = (w & 0xFFu) | ((w & 0xFF00u) << 8);
    uint32_t high = ((w >> 16) & 0xFFu) | ((w >> 8) & 0xFF0000u);
    memcpy(out, &low, 4);
    memcpy(out + 2, &high, 4);
}

// SkipAscii, inlined into the whole-file loops.
inline size_t SkipAsciiInline(const uint8_t* p, size_t i, size_t n)
{
    while (i + 8 <= n && !((LoadWord(p + i) | LoadWord(p + i + 4)) & 0x80808080u))
        i += 8;
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

// One sequence that starts with the byte p[i] >= 0x80; writes its
// characters at out[*o] and returns the index after it. Kept out of line so
// that the ASCII loop around it keeps its values in registers.
__attribute__((noinline)) size_t DecodeUtf8Sequence(const uint8_t* p, size_t i, size_t n, wchar_t* out,
                                                size_t* o)
{
    uint8_t b = p[i];
    int need;
    uint32_t value;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (b >= 0xC0 && b <= 0xDF) {
        need = 1;
        value = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        value = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        value = b & 0x07;
        // Keeps the result within U+10000..U+10FFFF.
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        out[(*o)++] = L'?';
        return i + 1;
    }
    size_t j = i + 1;
    int got = 0;
    for (; got < need && j < n; ++got, ++j) {
        uint8_t c = p[j];
        if (c < low || c > high)
            break;
        low = 0x80;
        high = 0xBF;
        value = value << 6 | (c & 0x3F);
    }
    if (got < need) {
        out[(*o)++] = L'?';
    } else if (need == 3) {
        value -= 0x10000;
        out[(*o)++] = static_cast<wchar_t>(0xD800 + (value >> 10));
        out[(*o)++] = static_cast<wchar_t>(0xDC00 + (value & 0x3FF));
    } else {
        out[(*o)++] = static_cast<wchar_t>(value & 0xFFFF);
    }
    return j;
}

size_t FindLineEnd8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    for (;;) {
        while (i + 4 <= n && !HasByteBelow0E(LoadWord(p + i)))
            i += 4;
        // A word with a low byte (or the last bytes): look at each byte.
        size_t stop = i + 4 < n ? i + 4 : n;
        for (; i < stop; ++i)
            if (p[i] == kLineFeed || p[i] == kCarriageReturn)
                return i;
        if (i >= n)
            return n;
    }
}

namespace {

template <bool kBigEndian>
size_t FindUnitLineEnd(const uint8_t* p, size_t n)
{
    size_t i = 0;
    for (;;) {
        while (i + 2 <= n) {
            uint32_t word = LoadWord(p + 2 * i);
            if (HasUnitBelow0E(kBigEndian ? SwapBytesInUnits(word) : word))
                break;
            i += 2;
        }
        size_t stop = i + 2 < n ? i + 2 : n;
        for (; i < stop; ++i) {
            unsigned unit = kBigEndian ? (p[2 * i] << 8 | p[2 * i + 1]) : (p[2 * i + 1] << 8 | p[2 * i]);
            if (unit == kLineFeed || unit == kCarriageReturn)
                return i;
        }
        if (i >= n)
            return n;
    }
}

} // namespace

size_t FindLineEnd16(const uint8_t* p, size_t n, bool bigEndian)
{
    return bigEndian ? FindUnitLineEnd<true>(p, n) : FindUnitLineEnd<false>(p, n);
}

size_t SkipAscii(const uint8_t* p, size_t i, size_t n) { return SkipAsciiInline(p, i, n); }

const TextLineKernels& SelectTextLineKernels(uint8_t simdFlags)
{
    static const TextLineKernels kPlain = {FindLineEnd8, FindLineEnd16, WidenBytes, CopyUnits,
                                           SwapUnits,    DecodeUtf8,    SkipAscii};
    static const TextLineKernels kSse2 = {FindLineEnd8Sse2, FindLineEnd16Sse2, WidenBytesSse2,
                                          CopyUnitsSse2,    SwapUnitsSse2,     DecodeUtf8Sse2,
                                          SkipAsciiSse2};
    return (simdFlags & kSimdSse2) ? kSse2 : kPlain;
}

void WidenBytes(const uint8_t* p, size_t n, wchar_t* out)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        WidenWord(LoadWord(p + i), out + i);
    for (; i < n; ++i)
        out[i] = p[i];
}

// Written as a loop of its own rather than memcpy: the runtime's memcpy
// costs more than the copy for the few dozen characters of a line, and the
// attribute keeps the compiler from turning the loop back into the call.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void CopyUnits(const uint8_t* p,
                                                                            size_t n, wchar_t* out)
{
    size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        uint32_t word = LoadWord(p + 2 * i);
        memcpy(out + i, &word, 4);
    }
    if (i < n)
        out[i] = static_cast<wchar_t>(p[2 * i + 1] << 8 | p[2 * i]);
}

void SwapUnits(const uint8_t* p, size_t n, wchar_t* out)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<wchar_t>(p[2 * i] << 8 | p[2 * i + 1]);
}

size_t DecodeUtf8(const uint8_t* p, size_t n, wchar_t* out)
{
    size_t i = 0;
    size_t o = 0;
    while (i < n) {
        while (i + 4 <= n) {
            uint32_t word = LoadWord(p + i);
            if (word & 0x80808080u)
                break;
            WidenWord(word, out + o);
            i += 4;
            o += 4;
        }
        if (i >= n)
            break;
        if (p[i] < 0x80)
            out[o++] = p[i++];
        else
            i = DecodeUtf8Sequence(p, i, n, out, &o);
    }
    return o;
}

std::string EncodeUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            uint32_t value = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            out += static_cast<char>(0xF0 | (value >> 18));
            out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (value & 0x3F));
        } else if (c == 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += '?';
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

void CUtf8Validator::Feed(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (m_valid && i < n) {
        if (m_pending == 0) {
            if (i + 16 <= n && !((LoadWord(p + i) | LoadWord(p + i + 4) | LoadWord(p + i + 8) |
                                  LoadWord(p + i + 12)) & 0x80808080u))
                i = m_skipAscii(p, i + 16, n);
            else
                i = SkipAsciiInline(p, i, n);
            if (i == n)
                break;
            uint8_t b = p[i++];
            m_low = 0x80;
            m_high = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                m_pending = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                m_pending = 2;
                if (b == 0xE0)
                    m_low = 0xA0; // overlong below U+0800
                else if (b == 0xED)
                    m_high = 0x9F; // surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                m_pending = 3;
                if (b == 0xF0)
                    m_low = 0x90; // overlong below U+10000
                else if (b == 0xF4)
                    m_high = 0x8F; // past U+10FFFF
            } else {
                m_valid = false;
            }
        } else {
            uint8_t c = p[i++];
            if (c < m_low || c > m_high) {
                m_valid = false;
                break;
            }
            m_low = 0x80;
            m_high = 0xBF;
            if (--m_pending == 0)
                ++m_multibyte;
        }
    }
}

inline void CBig5Counter::Count(uint8_t lead, uint8_t trail)
{
    // Range tests as unsigned differences: no branches in the count.
    bool gbTrail = static_cast<uint8_t>(trail - 0xA1) <= 0xFE - 0xA1;
    bool gbLead = static_cast<uint8_t>(lead - 0xA1) <= 0xA8 - 0xA1 ||
                  static_cast<uint8_t>(lead - 0xB0) <= 0xF6 - 0xB0;
    unsigned value = static_cast<unsigned>(lead) << 8 | trail;
    ++m_pairs;
    m_gb += gbTrail & gbLead;
    m_big5 += value - 0xA440u <= 0xC67Eu - 0xA440u;
}

void CBig5Counter::Feed(const uint8_t* p, size_t n)
{
    size_t i = 0;
    if (m_leadPending && n > 0) {
        Count(m_lead, p[0]);
        m_leadPending = false;
        i = 1;
    }
    while (i < n) {
        // Text with a high byte every few characters never reaches the
        // vector loop: only a clean 16-byte stretch goes there.
        if (i + 16 <= n && !((LoadWord(p + i) | LoadWord(p + i + 4) | LoadWord(p + i + 8) |
                              LoadWord(p + i + 12)) & 0x80808080u))
            i = m_skipAscii(p, i + 16, n);
        else
            i = SkipAsciiInline(p, i, n);
        if (i == n)
            break;
        if (i + 1 < n) {
            Count(p[i], p[i + 1]);
            i += 2;
        } else {
            m_lead = p[i];
            m_leadPending = true;
            ++i;
        }
    }
}

bool CBig5Counter::CannotBecomeBig5(uint64_t bytesLeft) const
{
    // r more pairs at most, each best Big5 alone: the verdict needs
    // 7 (k + r) > 6 (i + r), that is r > 6i - 7k, and k + r > j.
    int64_t most = static_cast<int64_t>((bytesLeft + (m_leadPending ? 1 : 0)) / 2);
    int64_t i = static_cast<int64_t>(m_pairs);
    int64_t j = static_cast<int64_t>(m_gb);
    int64_t k = static_cast<int64_t>(m_big5);
    return most <= 6 * i - 7 * k || most <= j - k;
}

bool CBig5Counter::IsBig5() const
{
    return m_big5 > m_gb && m_big5 > 6 * m_pairs / 7 && m_pairs > 500;
}

} // namespace sl
