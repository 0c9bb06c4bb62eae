// Whole files drawn by the definition-language stream and compared with
// coverage masks made once (fixtures/definition/renders, see README.txt
// there): the mask of the pixels drawn at 50 % opacity or more must keep its
// bounding box to the pixel and overlap the reference almost wholly. Small
// differences in font versions move a few edge pixels; a wrong wrap, a lost
// border or shadow, a line in the wrong place or a missing block changes
// the box or drops the overlap far below the threshold.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/definition_text_stream.h"
#include "tests/render/definition/fragment_test_support.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kCoverageThreshold = 128;
constexpr double kMinOverlap = 0.97;
// Set to make the reference masks (and colour images to look at) anew.
constexpr char kWriteVariable[] = "SUBLAYER_WRITE_DEFINITION_RENDERS";

using Mask = std::vector<uint8_t>; // kWidth x kHeight, 0 or 1

std::string PbmHeader() { return "P4\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n"; }

constexpr size_t kRowBytes = (kWidth + 7) / 8;

bool ReadMask(const std::wstring& path, Mask& mask)
{
    const std::string bytes = sltest::ReadFileBytes(path);
    const std::string header = PbmHeader();
    if (bytes.compare(0, header.size(), header) != 0 || bytes.size() != header.size() + kRowBytes * kHeight)
        return false;
    mask.assign(size_t(kWidth) * kHeight, 0);
    for (size_t y = 0; y < kHeight; ++y)
        for (size_t x = 0; x < kWidth; ++x)
            mask[y * kWidth + x] = (uint8_t(bytes[header.size() + y * kRowBytes + x / 8]) >> (7 - x % 8)) & 1;
    return true;
}

void WriteFile(const std::wstring& path, const std::string& bytes)
{
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void WriteReferences(const std::wstring& stem, const Mask& mask, const sltest::TestPicture& picture)
{
    std::string pbm = PbmHeader();
    std::string rows(kRowBytes * kHeight, '\0');
    for (size_t i = 0; i < mask.size(); ++i)
        if (mask[i])
            rows[(i / kWidth) * kRowBytes + (i % kWidth) / 8] |= char(0x80 >> (i % kWidth % 8));
    WriteFile(stem + L".pbm", pbm + rows);
    // Over mid grey, for the eye only.
    std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (uint32_t p : picture.pixels) {
        const uint32_t t = p >> 24; // inverted alpha: 255 is transparent
        for (int shift : {16, 8, 0})
            ppm += char(((p >> shift) & 0xFF) + (128 * t) / 255);
    }
    WriteFile(stem + L".ppm", ppm);
}

RECT BoxOf(const Mask& mask)
{
    RECT box = {kWidth, kHeight, 0, 0};
    for (LONG y = 0; y < kHeight; ++y)
        for (LONG x = 0; x < kWidth; ++x)
            if (mask[size_t(y) * kWidth + x])
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box.right <= box.left ? RECT{} : box;
}

double Overlap(const Mask& a, const Mask& b)
{
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either ? double(both) / double(either) : 1.0;
}

TEST(DefinitionFileRenders, FramesMatchTheirReferenceMasks)
{
    struct Case {
        const wchar_t* file; // below fixtures/definition
        double seconds;
        const wchar_t* reference; // below fixtures/definition/renders, without extension
    } cases[] = {
        {L"sample.ssf", 1.5, L"sample_1500"},
        {L"sample.ssf", 2.5, L"sample_2500"},
        {L"karaoke.ssf", 0.5, L"karaoke_0500"},
        {L"karaoke.ssf", 2.0, L"karaoke_2000"},
        {L"renders\\features.ssf", 1.0, L"features_1000"},
    };
    const bool write = std::getenv(kWriteVariable) != nullptr;
    for (const Case& c : cases) {
        const std::string name(c.reference, c.reference + wcslen(c.reference));
        auto* stream = new sl::CDefinitionTextStream(nullptr);
        stream->AddRef();
        ASSERT_TRUE(stream->OpenFile(sltest::FixturePath(std::wstring(L"definition\\") + c.file), L""))
            << name;
        sltest::TestPicture picture(kWidth, kHeight, sl::kClearPicturePixel);
        picture.buffer.videoRect = {0, 0, kWidth, kHeight};
        RECT drawn;
        EXPECT_EQ(stream->DrawFrame(&picture.buffer, int64_t(c.seconds * 1e7), 25.0, &drawn), S_OK) << name;
        stream->Release();
        Mask mask(size_t(kWidth) * kHeight);
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = 255 - int(picture.pixels[i] >> 24) >= kCoverageThreshold;
        const std::wstring stem = sltest::FixturePath(std::wstring(L"definition\\renders\\") + c.reference);
        if (write) {
            WriteReferences(stem, mask, picture);
            continue;
        }
        Mask reference;
        ASSERT_TRUE(ReadMask(stem + L".pbm", reference)) << name;
        const RECT box = BoxOf(mask), expected = BoxOf(reference);
        EXPECT_TRUE(EqualRect(&box, &expected))
            << name << ": box " << box.left << "," << box.top << "," << box.right << "," << box.bottom
            << " expected " << expected.left << "," << expected.top << "," << expected.right << ","
            << expected.bottom;
        EXPECT_GE(Overlap(mask, reference), kMinOverlap) << name;
    }
}

} // namespace
