// The SIMD twins of the packed 4:2:2 row blend against the plain reference.
#include "platform/simd_flags.h"
#include "pictures/memory_picture_blend_rows.h"
#include "test_memory_picture_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr size_t kPage = 4096;

// A page whose end touches an inaccessible page, so a read or write past
// the end faults at once.
class CPageEndBuffer {
public:
    CPageEndBuffer()
    {
        m_base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_base + kPage, kPage, PAGE_NOACCESS, &old);
    }
    ~CPageEndBuffer() { VirtualFree(m_base, 0, MEM_RELEASE); }
    CPageEndBuffer(const CPageEndBuffer&) = delete;
    CPageEndBuffer& operator=(const CPageEndBuffer&) = delete;

    // size bytes ending at the protected page.
    uint8_t* Tail(size_t size) { return m_base + kPage - size; }

private:
    uint8_t* m_base;
};

struct Variant {
    const char* name;
    sl::BlendRowPacked422Fn blend;
};

const Variant kVariants[] = {
    {"Mmx", sl::BlendRowPacked422Mmx},
    {"Sse2", sl::BlendRowPacked422Sse2},
};

uint32_t RandomSourceWord(std::mt19937& g)
{
    // Transparency from the edges the blend treats specially, or anything.
    static const uint32_t edges[] = {0, 1, 2, 127, 128, 253, 254, 255, 255, 255};
    const uint32_t a = g() % 3 == 0 ? g() % 256 : edges[g() % 10];
    return (a << 24) | (g() & 0xFFFFFF);
}

TEST(MemoryPictureSimd, Packed422TwinsMatchTheReferenceForEveryWidth)
{
    const uint32_t seed = 0x4A22u;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 g(seed);
    CPageEndBuffer sourcePage, destinationPage;
    for (int pairs = 0; pairs <= 70; ++pairs) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("pairs " + std::to_string(pairs) + " round " + std::to_string(round));
            std::vector<uint32_t> source(2 * pairs);
            // Some rounds are all transparent, some all skipped but one.
            for (uint32_t& word : source)
                word = round == 0 ? 0xFF000000u | (g() & 0xFFFFFF) : RandomSourceWord(g);
            if (round == 1 && pairs > 0)
                source[g() % source.size()] = g();
            // Junk past the row shows any write beyond it.
            std::vector<uint8_t> initial(4 * pairs + 16);
            for (uint8_t& byte : initial)
                byte = static_cast<uint8_t>(g());

            std::vector<uint8_t> expected = initial;
            sl::BlendRowPacked422(expected.data(), source.data(), pairs);

            for (const Variant& variant : kVariants) {
                // At the very end of an allocation: exact sizes, odd offsets.
                auto* from = reinterpret_cast<uint32_t*>(sourcePage.Tail(source.size() * 4));
                std::memcpy(from, source.data(), source.size() * 4);
                uint8_t* to = destinationPage.Tail(4 * pairs);
                std::memcpy(to, initial.data(), 4 * pairs);
                variant.blend(to, from, pairs);
                EXPECT_EQ(0, std::memcmp(to, expected.data(), 4 * pairs)) << variant.name;

                // In a larger buffer, one byte off alignment, with junk after.
                std::vector<uint8_t> padded(initial.size() + 1);
                std::memcpy(padded.data() + 1, initial.data(), initial.size());
                variant.blend(padded.data() + 1, source.data(), pairs);
                EXPECT_EQ(0, std::memcmp(padded.data() + 1, expected.data(), expected.size()))
                    << variant.name << " unaligned";
            }
        }
    }
}

// BlendTo picks the twin from g_simdFlags; every choice gives the same frame.
TEST(MemoryPictureSimd, BlendToIsBitIdenticalWithAndWithoutSimd)
{
    const uint8_t saved = sl::g_simdFlags;
    const uint8_t flagSets[] = {0, sl::kSimdMmx, sl::kSimdSse2, sl::kSimdMmx | sl::kSimdSse2};
    for (bool bottomUp : {false, true}) {
        memtest::PictureRef picture =
            memtest::MakePicture(sl::PictureBufferYuy2, 67, 9, memtest::RandomPixels(77));
        std::vector<std::vector<uint8_t>> results;
        for (uint8_t flags : flagSets) {
            sl::g_simdFlags = flags;
            memtest::CTestFrame frame(sl::PictureBufferYuy2, 71, 11, bottomUp, 2);
            frame.FillPattern(8);
            const RECT source = {0, 0, 67, 9};
            const RECT destination = {2, 1, 69, 10};
            sl::PictureBuffer target = frame.Buffer();
            EXPECT_EQ(picture->BlendTo(&source, &destination, &target), S_OK);
            results.push_back(frame.Snapshot());
        }
        sl::g_simdFlags = saved;
        for (size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[i], results[0]) << "flags " << int{flagSets[i]};
    }
    EXPECT_EQ(sl::PickBlendRowPacked422(0), &sl::BlendRowPacked422);
    EXPECT_EQ(sl::PickBlendRowPacked422(sl::kSimdMmx), &sl::BlendRowPacked422Mmx);
    EXPECT_EQ(sl::PickBlendRowPacked422(sl::kSimdSse2 | sl::kSimdMmx), &sl::BlendRowPacked422Sse2);
}

} // namespace
