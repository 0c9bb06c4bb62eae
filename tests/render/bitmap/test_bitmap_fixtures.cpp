// The committed bitmap fixtures are the bytes the generator makes from its
// known images: what ffmpeg was asked about is what the oracle test feeds
// our decoders. With SUBLAYER_WRITE_BITMAP_FIXTURES set the files are
// written instead (tests/fixtures/bitmap/record_ffmpeg.sh).
#include "tests/render/bitmap/bitmap_fixture_generator.h"

#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sl {
namespace {

std::vector<uint8_t> ReadFixture(const std::wstring& path)
{
    const std::string bytes = sltest::ReadFileBytes(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(BitmapFixtures, CommittedFilesAreWhatTheGeneratorMakes)
{
    std::string index;
    std::vector<uint8_t> sub;
    test::DvdFixture(index, sub);
    const struct {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {L"bitmap\\cues.sup", test::PgsFixture()},
        {L"bitmap\\cues_dvb.pes", test::DvbFixture()},
        {L"dvd\\cues.idx", std::vector<uint8_t>(index.begin(), index.end())},
        {L"dvd\\cues.sub", sub},
        {L"bitmap\\bench_fullscreen.pgs", test::PgsFullScreenFixture()},
        {L"bitmap\\bench_fullscreen.dvb", test::DvbFullScreenFixture()},
        {L"dvd\\bench_fullscreen.spu", test::DvdFullScreenFixture()},
    };
    const bool write = std::getenv("SUBLAYER_WRITE_BITMAP_FIXTURES") != nullptr;
    for (const auto& file : files) {
        const std::wstring path = std::wstring(SL_TEST_FIXTURES_DIR) + L"\\" + file.name;
        if (write)
            test::WriteBytes(path, file.bytes);
        EXPECT_EQ(ReadFixture(path), file.bytes) << "regenerate with tests/fixtures/bitmap/record_ffmpeg.sh";
    }
}

} // namespace
} // namespace sl
