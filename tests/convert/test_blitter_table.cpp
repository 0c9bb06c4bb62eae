/*
 * Checks the table that leads from a source and a destination layout to a converter: how pairs are
 * registered and found, which entries stay empty, and when two callers get the same table.
 * Registration runs on a local table with two stub converters told apart by their addresses. The
 * tests of GetBlitterTable compare the addresses it returns, across threads and under different
 * CPU feature words.
 */
#include "convert/blitter_table.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cpu_features.h"

namespace {

using namespace sl;

// The lookups compare addresses and never call these stubs. Their bodies differ, so a linker that
// merges identical functions cannot give both one address.
bool ConverterA(const ImageDesc&, const ImageDesc&, int, int) { return true; }
bool ConverterB(const ImageDesc&, const ImageDesc&, int, int) { return false; }

TEST(BlitterTableTest, RegisterConverterPairsSkipsSameLayoutPairsAndReplacesEarlierOnes)
{
    BlitterTable table;
    RegisterConverterPairs(table, {PixelFormat::Rgb24, PixelFormat::Rgb32},
                           {PixelFormat::Rgb24, PixelFormat::Rgb32, PixelFormat::Yuy2}, ConverterA);
    // Replaces the Rgb32 to Yuy2 entry made by the first call, while the value 99 must add no
    // entry.
    RegisterConverterPairs(table, {PixelFormat::Rgb32}, {PixelFormat::Yuy2, static_cast<PixelFormat>(99)}, ConverterB);
    EXPECT_EQ(nullptr, table.Find(PixelFormat::Rgb24, PixelFormat::Rgb24));
    EXPECT_EQ(nullptr, table.Find(PixelFormat::Rgb32, PixelFormat::Rgb32));
    EXPECT_EQ(&ConverterA, table.Find(PixelFormat::Rgb24, PixelFormat::Rgb32));
    EXPECT_EQ(&ConverterA, table.Find(PixelFormat::Rgb32, PixelFormat::Rgb24));
    EXPECT_EQ(&ConverterA, table.Find(PixelFormat::Rgb24, PixelFormat::Yuy2));
    EXPECT_EQ(&ConverterB, table.Find(PixelFormat::Rgb32, PixelFormat::Yuy2));
    EXPECT_EQ(nullptr, table.Find(PixelFormat::Yuy2, PixelFormat::Rgb32));
    int filled = 0;
    for (BlitFn entry : table.entries)
        filled += entry != nullptr;
    // Two sources times three destinations, less two same-layout pairs, makes 4. The second call
    // replaces one of them and adds none.
    EXPECT_EQ(4, filled);
    // Out-of-range formats look up entry None, which never has a converter.
    EXPECT_EQ(nullptr, table.Find(static_cast<PixelFormat>(0xFFFFFFFFu), PixelFormat::Rgb32));
}

TEST(BlitterTableTest, NoTableConvertsFromNoneOrIntoPalettes)
{
    for (const BlitterTable& table : {BuildPlainBlitterTable(), BuildMmxBlitterTable()}) {
        for (uint32_t f = 0; f < kPixelFormatCount; ++f) {
            EXPECT_EQ(nullptr, table.Find(PixelFormat::None, static_cast<PixelFormat>(f))) << f;
            for (uint32_t d = 0; d <= static_cast<uint32_t>(PixelFormat::Pal8); ++d)
                EXPECT_EQ(nullptr, table.Find(static_cast<PixelFormat>(f), static_cast<PixelFormat>(d))) << f << " " << d;
        }
    }
}

TEST(BlitterTableTest, GetBlitterTableBuildsOneTableForAllThreads)
{
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock. The elements are read only after every join.
    std::vector<const BlitterTable*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &GetBlitterTable(); });
    for (auto& t : threads)
        t.join();
    for (const BlitterTable* table : seen)
        EXPECT_EQ(seen[0], table);
    EXPECT_EQ(seen[0], &GetBlitterTable());
}

} // namespace

namespace {

// The active feature word narrowed for one block, restored afterwards.
class CActiveFeatureWord {
public:
    // The old word is saved in the initializer, before the body sets the new one.
    explicit CActiveFeatureWord(sl::CpuFeatureFlags word) : m_saved(sl::GetCpuFeatures()) { sl::SetCpuFeatures(word); }
    ~CActiveFeatureWord() { sl::SetCpuFeatures(m_saved); }
    // A copy would put the saved word back a second time, possibly over a newer one.
    CActiveFeatureWord(const CActiveFeatureWord&) = delete;
    CActiveFeatureWord& operator=(const CActiveFeatureWord&) = delete;

private:
    sl::CpuFeatureFlags m_saved;
};

TEST(BlitterTableTest, TheActiveWordsMmxBitPicksTheTable)
{
    using namespace sl;
    // Without a detected MMX bit both words below would lack it and pick the same table.
    if (!(g_cpuFeaturesDetected & kCpuMmx))
        GTEST_SKIP() << "no MMX here";
    const BlitterTable* mmx;
    const BlitterTable* plain;
    {
        // Each word has its own block, so the earlier word is back in place before the next one is
        // set.
        CActiveFeatureWord word(g_cpuFeaturesDetected);
        mmx = &GetBlitterTable();
    }
    {
        CActiveFeatureWord word(g_cpuFeaturesDetected & ~kCpuMmx);
        plain = &GetBlitterTable();
        EXPECT_EQ(plain, &GetBlitterTable()); // built once
    }
    EXPECT_NE(mmx, plain);
}

} // namespace
