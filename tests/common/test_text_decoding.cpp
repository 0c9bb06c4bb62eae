// The SSE2 twins of the line loops against their plain references, on
// random data at every length up to a few vectors, with input that ends at
// an inaccessible page and output followed by guard characters.
#include "common/subtitle_text_file.h"
#include "common/text_decoding.h"
#include "platform/simd_flags.h"

#include "tests/support/test_paths.h"
#include "tests/support/test_seed.h"

#include <windows.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace sl;

constexpr wchar_t kGuard = 0xBEEF;

bool HasSse2() { return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) != FALSE; }

// Bytes that make every path run: ASCII, line ends, control bytes, UTF-8
// leads and continuations, and bytes that are never UTF-8.
std::vector<uint8_t> RandomText(std::mt19937& random, size_t n)
{
    static const uint8_t kPicks[] = {'a', 'b', ' ', '\t', 0x0A, 0x0D, 0x00, 0x1A, 0x41, 0x7F,
                                     0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80, 0xFF};
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        unsigned roll = random() % 100;
        // Mostly plain letters, so that whole clean vectors occur.
        b = roll < 70 ? static_cast<uint8_t>('c' + roll % 20) : kPicks[random() % sizeof kPicks];
    }
    return bytes;
}

// n bytes that end where an inaccessible page begins: reading one byte past
// them faults.
class CPageEndBytes {
public:
    CPageEndBytes()
    {
        m_base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + kPage, kPage, PAGE_NOACCESS, &old);
    }
    ~CPageEndBytes() { VirtualFree(m_base, 0, MEM_RELEASE); }
    const uint8_t* Place(const std::vector<uint8_t>& bytes)
    {
        uint8_t* start = m_base + kPage - bytes.size();
        memcpy(start, bytes.data(), bytes.size());
        return start;
    }

private:
    static constexpr size_t kPage = 4096;
    uint8_t* m_base;
};

TEST(TextDecodingSse2, TwinsMatchThePlainLoops)
{
    if (!HasSse2())
        GTEST_SKIP() << "no SSE2";
    unsigned seed = sltest::TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    CPageEndBytes page;
    for (size_t n = 0; n <= 80; ++n) {
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> bytes = RandomText(random, n);
            const uint8_t* p = page.Place(bytes);
            ASSERT_EQ(FindLineEnd8(p, n), FindLineEnd8Sse2(p, n)) << "FindLineEnd8 n=" << n;

            // The converters: equal characters, and nothing written past
            // the n characters they were given.
            struct Convert {
                const char* name;
                void (*plain)(const uint8_t*, size_t, wchar_t*);
                void (*twin)(const uint8_t*, size_t, wchar_t*);
                size_t count;
            };
            const Convert converts[] = {{"WidenBytes", WidenBytes, WidenBytesSse2, n},
                                        {"CopyUnits", CopyUnits, CopyUnitsSse2, n / 2},
                                        {"SwapUnits", SwapUnits, SwapUnitsSse2, n / 2}};
            for (const Convert& c : converts) {
                std::vector<wchar_t> plain(c.count + 8, kGuard);
                std::vector<wchar_t> twin(c.count + 8, kGuard);
                c.plain(p, c.count, plain.data());
                c.twin(p, c.count, twin.data());
                ASSERT_EQ(plain, twin) << c.name << " n=" << n;
                for (size_t i = c.count; i < c.count + 8; ++i)
                    ASSERT_EQ(twin[i], kGuard) << c.name << " wrote past n=" << n;
            }

            std::vector<wchar_t> plain(n + 8, kGuard);
            std::vector<wchar_t> twin(n + 8, kGuard);
            size_t a = DecodeUtf8(p, n, plain.data());
            size_t b = DecodeUtf8Sse2(p, n, twin.data());
            ASSERT_EQ(a, b) << "DecodeUtf8 n=" << n;
            ASSERT_EQ(0, wmemcmp(plain.data(), twin.data(), a)) << "DecodeUtf8 n=" << n;
            for (size_t i = n; i < n + 8; ++i)
                ASSERT_EQ(twin[i], kGuard) << "DecodeUtf8Sse2 wrote past n=" << n;

            for (bool bigEndian : {false, true})
                ASSERT_EQ(FindLineEnd16(p, n / 2, bigEndian), FindLineEnd16Sse2(p, n / 2, bigEndian))
                    << "FindLineEnd16 n=" << n << " big-endian " << bigEndian;
            for (size_t from = 0; from <= n; from += 7)
                ASSERT_EQ(SkipAscii(p, from, n), SkipAsciiSse2(p, from, n)) << "SkipAscii n=" << n;
        }
    }
}

TEST(TextDecodingSse2, FilesReadTheSameWithAndWithoutSse2)
{
    if (!HasSse2())
        GTEST_SKIP() << "no SSE2";
    std::mt19937 random(12345);
    std::vector<uint8_t> body = RandomText(random, 200000);
    std::string text(body.begin(), body.end());
    // 16-bit units whose low bytes are the same text, some with high bytes.
    std::string low, high;
    for (uint8_t b : body) {
        char other = random() % 4 == 0 ? static_cast<char>(random()) : '\0';
        low += static_cast<char>(b);
        low += other;
        high += other;
        high += static_cast<char>(b);
    }
    sltest::CScratchFolder folder;
    const std::string files[] = {text, "\xEF\xBB\xBF" + text, "\xFF\xFE" + low, "\xFE\xFF" + high};
    for (const std::string& bytes : files) {
        std::wstring path = folder.Write(L"mixed.txt", bytes);
        std::vector<std::wstring> lines[2];
        TextEncoding encodings[2];
        for (int simd = 0; simd < 2; ++simd) {
            g_simdFlags = simd ? kSimdSse2 : 0;
            CSubtitleTextFile file;
            EXPECT_TRUE(file.Open(path.c_str()));
            encodings[simd] = file.GetEncoding();
            std::wstring line;
            while (file.ReadLine(line))
                lines[simd].push_back(line);
        }
        g_simdFlags = 0;
        EXPECT_EQ(encodings[0], encodings[1]);
        EXPECT_GT(lines[0].size(), 1000u);
        EXPECT_EQ(lines[0], lines[1]) << "encoding " << encodings[0];
    }
}

} // namespace
