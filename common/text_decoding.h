// The byte-level pieces of reading text files: finding line ends, widening
// and decoding bytes in bulk, and the two whole-file judgements made when a
// file has no byte-order mark (is it UTF-8? is it Big5?). Everything works
// on bounded ranges and never reads outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sl {

// Index of the first LF or CR in p[0, n), or n.
size_t FindLineEnd8(const uint8_t* p, size_t n);
// Index (in units) of the first LF or CR among the n 16-bit units at p,
// read low byte first, or high byte first when bigEndian; or n.
size_t FindLineEnd16(const uint8_t* p, size_t n, bool bigEndian);

// out[i] = p[i] for n bytes: each byte is the character of the same value.
void WidenBytes(const uint8_t* p, size_t n, wchar_t* out);
// n 16-bit units at p into out: low byte first (CopyUnits) or high byte
// first (SwapUnits).
void CopyUnits(const uint8_t* p, size_t n, wchar_t* out);
void SwapUnits(const uint8_t* p, size_t n, wchar_t* out);

// Decodes n bytes of UTF-8 into out, which has room for n characters (no
// sequence makes more characters than it has bytes); returns the count.
// Two- and three-byte sequences give their 16-bit value, four-byte ones
// (U+10000..U+10FFFF) a surrogate pair. A byte that cannot start a
// sequence, and a sequence cut short by a byte that does not continue it
// or by the end, each become one '?'; the byte that broke a sequence is not
// consumed. What out holds past the count is unspecified.
size_t DecodeUtf8(const uint8_t* p, size_t n, wchar_t* out);

// The one sequence that starts with p[i] >= 0x80 (as DecodeUtf8 decodes
// it): writes its characters at out[*o], advances *o and returns the index
// after the sequence.
size_t DecodeUtf8Sequence(const uint8_t* p, size_t i, size_t n, wchar_t* out, size_t* o);

// The first index from i on of a byte >= 0x80 in p[0, n), or n.
size_t SkipAscii(const uint8_t* p, size_t i, size_t n);

// SSE2 twins of the loops above: the same results, sixteen bytes at a time,
// never reading or writing outside the ranges the plain loops use. Call
// only when g_simdFlags has kSimdSse2.
size_t FindLineEnd8Sse2(const uint8_t* p, size_t n);
size_t FindLineEnd16Sse2(const uint8_t* p, size_t n, bool bigEndian);
void WidenBytesSse2(const uint8_t* p, size_t n, wchar_t* out);
void CopyUnitsSse2(const uint8_t* p, size_t n, wchar_t* out);
void SwapUnitsSse2(const uint8_t* p, size_t n, wchar_t* out);
size_t DecodeUtf8Sse2(const uint8_t* p, size_t n, wchar_t* out);
size_t SkipAsciiSse2(const uint8_t* p, size_t i, size_t n);

// The loops a reader uses, chosen once from the SIMD flags.
struct TextLineKernels {
    size_t (*findLineEnd8)(const uint8_t* p, size_t n);
    size_t (*findLineEnd16)(const uint8_t* p, size_t n, bool bigEndian);
    void (*widenBytes)(const uint8_t* p, size_t n, wchar_t* out);
    void (*copyUnits)(const uint8_t* p, size_t n, wchar_t* out);
    void (*swapUnits)(const uint8_t* p, size_t n, wchar_t* out);
    size_t (*decodeUtf8)(const uint8_t* p, size_t n, wchar_t* out);
    size_t (*skipAscii)(const uint8_t* p, size_t i, size_t n);
};
const TextLineKernels& SelectTextLineKernels(uint8_t simdFlags);

// UTF-8 of text: a surrogate pair becomes one four-byte sequence, a lone
// surrogate and U+FFFF become '?', so the result is always well-formed.
std::string EncodeUtf8(const std::wstring& text);

// Fed a file's bytes in pieces: is the whole well-formed UTF-8 (no overlong
// forms, surrogates or values past U+10FFFF) with at least one multibyte
// sequence?
class CUtf8Validator {
public:
    explicit CUtf8Validator(const TextLineKernels& kernels) : m_skipAscii(kernels.skipAscii) {}
    void Feed(const uint8_t* p, size_t n);
    // False as soon as a byte breaks the form; further bytes change nothing.
    bool StillValid() const { return m_valid; }
    // The verdict once every byte was fed.
    bool IsUtf8() const { return m_valid && m_pending == 0 && m_multibyte > 0; }

private:
    size_t (*m_skipAscii)(const uint8_t* p, size_t i, size_t n);
    bool m_valid = true;
    int m_pending = 0;     // continuation bytes still owed
    uint8_t m_low = 0x80;  // range allowed for the next continuation byte
    uint8_t m_high = 0xBF;
    uint64_t m_multibyte = 0;
};

// Fed a file's bytes in pieces, counts the byte pairs that a byte >= 0x80
// starts with the byte after it: all of them, those in the GB2312 ranges
// (lead A1..A8 or B0..F6, trail A1..FE) and those in the Big5 range
// (0xA440..0xC67E). A lead byte at the very end has no partner and is not
// a pair.
class CBig5Counter {
public:
    explicit CBig5Counter(const TextLineKernels& kernels) : m_skipAscii(kernels.skipAscii) {}
    void Feed(const uint8_t* p, size_t n);
    // More Big5 pairs than GB2312 pairs, more than 6/7 of all pairs Big5,
    // and more than 500 pairs.
    bool IsBig5() const;
    // True when IsBig5 stays false whatever the bytesLeft bytes still to
    // come hold (even if all of them made Big5 pairs): the rest of the file
    // need not be read.
    bool CannotBecomeBig5(uint64_t bytesLeft) const;

    uint64_t Pairs() const { return m_pairs; }

private:
    void Count(uint8_t lead, uint8_t trail);

    size_t (*m_skipAscii)(const uint8_t* p, size_t i, size_t n);
    bool m_leadPending = false;
    uint8_t m_lead = 0;
    uint64_t m_pairs = 0;
    uint64_t m_gb = 0;
    uint64_t m_big5 = 0;
};

} // namespace sl
