// The layout, packing and sample-type stages, one row at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "convert/graph/float_samples.h"
#include "convert/graph/layout_stages.h"
#include "convert/graph/leaf_nodes.h"
#include "platform/simd_flags.h"
#include "tests/convert/convert_test_support.h"

namespace {

using sl::CConversionGraphBuilder;
using sl::PixelCode;

using Operation = std::function<void(CConversionGraphBuilder&)>;

// Row 0 of the top entry after op, from one source row of `bytes` whose
// plane has the given width and code.
std::vector<uint8_t> StageRow(PixelCode code, int width, std::vector<uint8_t> bytes, const Operation& op,
                              const uint32_t* palette = nullptr, uint32_t entries = 0, int output = -1)
{
    CConversionGraphBuilder builder;
    builder.AddPlaneSource(0, 0, 0, width, 1, code, bytes.size());
    // The source was the first node added, so it is node 0, and the cast relies on that. It
    // borrows bytes, which live until this function returns.
    auto* source = static_cast<sl::CPlaneSource*>(builder.Node(0));
    source->SetPlane(bytes.data(), static_cast<int32_t>(bytes.size()), palette, entries);
    op(builder);
    sl::NodeOutput top = builder.Peek(0);
    // A stage with several outputs leaves the last one on top; a caller that wants another names
    // it here.
    if (output >= 0)
        top.output = output;
    // Some stages read the plane or the palette themselves. They get the same pointers as the
    // source, before Prepare.
    for (size_t i = 1; i < builder.NodeCount(); ++i) {
        if (auto* input = dynamic_cast<sl::IPlaneInput*>(builder.Node(i)))
            input->SetPlane(bytes.data(), static_cast<int32_t>(bytes.size()), palette, entries);
    }
    // The order matters: rows are requested, then the graph is prepared, then a row can be read.
    top.node->RequestRows(0, 0);
    top.node->Prepare();
    const uint8_t* row = top.node->GetRow(0, top.output);
    // Returns a copy, because the row's memory does not outlive the builder and bytes.
    return std::vector<uint8_t>(row, row + top.node->GetRowBytes(top.output));
}

// Bytes in memory order, least significant first: 0xBB becomes BB 00 00 00.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}

// The floats' own bytes, so comparisons against a stage's row are exact to the bit.
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

TEST(LayoutStages, PaletteIndicesOfEveryDepthExpandMostSignificantFirst)
{
    // The first four entries have values that no index has, so an index passed through without a
    // lookup would show.
    const uint32_t palette[16] = {0x000000AA, 0x000000BB, 0x000000CC, 0x000000DD, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    struct Case {
        PixelCode code;
        int width;
        std::vector<uint8_t> row;
        void (*op)(CConversionGraphBuilder&, int32_t);
        std::vector<uint8_t> expected;
    };
    // Indices are read from the top bits down. 0x1B is 00 01 10 11, giving entries 0, 1, 2, 3, and
    // the top two bits of 0xC0 give entry 3 again. In 0xF1 the high half, 15, comes before the low
    // half, 1.
    const Case cases[] = {
        // Width 9: the ninth pixel is the top bit of the second byte.
        {0x1041, 9, {0x81, 0x80}, sl::AddPalette1Stage,
         Words({0xBB, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB})},
        {0x1042, 5, {0x1B, 0xC0}, sl::AddPalette2Stage, Words({0xAA, 0xBB, 0xCC, 0xDD, 0xDD})},
        {0x1043, 3, {0xF1, 0x20}, sl::AddPalette4Stage, Words({15, 0xBB, 0xCC})},
        // Index 200 is past the 16-entry palette: entry 0, never past its end.
        {0x1044, 3, {3, 200, 0}, sl::AddPalette8Stage, Words({0xDD, 0xAA, 0xAA})},
    };
    for (const Case& c : cases) {
        auto op = [&](CConversionGraphBuilder& b) { c.op(b, 0); };
        EXPECT_EQ(StageRow(c.code, c.width, c.row, op, palette, 16), c.expected) << c.code;
        // Without a palette the conversion is refused.
        EXPECT_THROW(StageRow(c.code, c.width, c.row, op), sl::CConversionError) << c.code;
    }
}

TEST(LayoutStages, RgbRepacksGiveTheSameBytesPlainAndMmx)
{
    struct Case {
        PixelCode code;
        int width;
        std::vector<uint8_t> row;
        void (*op)(CConversionGraphBuilder&);
        std::vector<uint8_t> expected;
    };
    // Narrowing drops low bits. Blue 0x08, green 0x84, red 0xF8 become 1, 16, 31 in 5:5:5, that is
    // 0x7E01, stored as 01 7E; with 6 bits green is 33 and the word is 0xFC21. Widening repeats
    // high bits, so full 5-bit values reach 255. The fourth byte becomes 0xFF from 24-bit input
    // but 0 from 16-bit input.
    const Case cases[] = {
        {0x3047, 1, {0xFF, 0x7F}, sl::AddRgb555ToRgb32Stage, Words({0x00FFFFFF})},
        {0x3048, 2, {0xFF, 0xFF, 0xFF, 1, 2, 3}, sl::AddRgb24ToRgb32Stage, Words({0xFFFFFFFF, 0xFF030201})},
        {0x3046, 1, {0x1F, 0xF8}, sl::AddRgb565ToRgb32Stage, Words({0x00FF00FF})},
        {0x3049, 1, {0x08, 0x84, 0xF8, 0}, sl::AddRgb32ToRgb555Stage, {0x01, 0x7E}},
        {0x3049, 1, {0x08, 0x84, 0xF8, 0}, sl::AddRgb32ToRgb565Stage, {0x21, 0xFC}},
        {0x3049, 2, {1, 2, 3, 4, 5, 6, 7, 8}, sl::AddRgb32ToRgb24Stage, {1, 2, 3, 5, 6, 7}},
        // Green 5 bits 10000 becomes 6 bits 100001.
        {0x3047, 1, {0x00, 0x02}, sl::AddRgb555ToRgb565Stage, {0x20, 0x04}},
        {0x3046, 1, {0x20, 0x04}, sl::AddRgb565ToRgb555Stage, {0x00, 0x02}},
    };
    for (const Case& c : cases) {
        for (uint8_t flags : {uint8_t{0}, sl::kSimdMmx}) {
            // Stays in force while the stage is both built and run, and ends with this pass of the
            // loop.
            sltest::CForcedSimdFlags forced(flags);
            auto op = [&](CConversionGraphBuilder& b) { c.op(b); };
            EXPECT_EQ(StageRow(c.code, c.width, c.row, op), c.expected) << c.code << " flags " << int{flags};
        }
    }
    // Wide rows: the MMX forms agree with the plain ones past their blocks.
    std::vector<uint8_t> row(4 * 37);
    // 37 is odd, so the 148 bytes all differ and a misplaced one shows. The width of 37 pixels is
    // not a multiple of 2, 4 or 8, which leaves a tail after whole blocks.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<uint8_t>(i * 37 + 11);
    for (void (*op)(CConversionGraphBuilder&) : {sl::AddRgb32ToRgb555Stage, sl::AddRgb32ToRgb565Stage, sl::AddRgb32ToRgb24Stage}) {
        // The forced flags end with each call, so the two runs compared below do not overlap.
        auto run = [&](uint8_t flags) {
            sltest::CForcedSimdFlags forced(flags);
            return StageRow(0x3049, 37, row, [&](CConversionGraphBuilder& b) { op(b); });
        };
        EXPECT_EQ(run(0), run(sl::kSimdMmx));
    }
}

// Ties go to the even neighbour: 0.5 gives 0 and 2.5 gives 2, where rounding halves up would give
// 1 and 3.
TEST(LayoutStages, ToByteRoundsTiesToEvenAndClamps)
{
    struct Case {
        float value;
        int expected;
    };
    // Without a second argument the scale is 255. Converting NaN or 1e30 to an integer is
    // undefined in C++, so the limits must be applied before the conversion, and in a way that
    // sends NaN to 0.
    for (Case c : {Case{-0.2f, 0}, Case{300.0f / 255, 255}, Case{1.0f, 255}, Case{16.0f / 255, 16},
                   Case{235.0f / 255, 235}, Case{-1e30f, 0}, Case{1e30f, 255},
                   Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ(sl::ToByte(c.value), c.expected) << c.value;
    // Ties, at a scale of 1 so that they are exact.
    for (Case c : {Case{0.5f, 0}, Case{1.5f, 2}, Case{2.5f, 2}, Case{254.5f, 254}, Case{3.4999f, 3}})
        EXPECT_EQ(sl::ToByte(c.value, 1.0f), c.expected) << c.value;
}

TEST(LayoutStages, SampleTypesConvertByTheScales)
{
    auto bytesToFloat = [](CConversionGraphBuilder& b) { sl::AddBytesToFloatStage(b); };
    // Bytes are divided by 255, so 255 is exactly 1.0.
    EXPECT_EQ(StageRow(0x7044, 3, {0, 255, 51}, bytesToFloat), Floats({0.0f, 1.0f, 51 / 255.0f}));
    auto floatToBytes = [](CConversionGraphBuilder& b) { sl::AddFloatToBytesStage(b); };
    EXPECT_EQ(StageRow(0x704d, 3, Floats({0.0f, 1.0f, 128 / 255.0f}), floatToBytes), (std::vector<uint8_t>{0, 255, 128}));
    // 1.0 as a half is 0x3C00; 0.5 is 0x3800.
    auto halfToFloat = [](CConversionGraphBuilder& b) { sl::AddHalfToFloatStage(b); };
    EXPECT_EQ(StageRow(0x704a, 2, {0x00, 0x3C, 0x00, 0x38}, halfToFloat), Floats({1.0f, 0.5f}));
    auto floatToHalf = [](CConversionGraphBuilder& b) { sl::AddFloatToHalfStage(b); };
    EXPECT_EQ(StageRow(0x704d, 2, Floats({1.0f, 0.5f}), floatToHalf), (std::vector<uint8_t>{0x00, 0x3C, 0x00, 0x38}));
    auto rgba = [](CConversionGraphBuilder& b) { sl::AddRgbaFloatToRgb32Stage(b); };
    // The output order is blue, green, red, then a zero byte; alpha 0.25 is dropped. Green 0.5 x
    // 255 is 127.5, a tie that goes to the even 128.
    EXPECT_EQ(StageRow(0x304e, 1, Floats({1.0f, 0.5f, 0.0f, 0.25f}), rgba), (std::vector<uint8_t>{0, 128, 255, 0}));
}

TEST(LayoutStages, BytePickingSwappingAndPacking)
{
    auto pick4 = [](CConversionGraphBuilder& b) { sl::AddPickByteOf4Stage(b, 2, 2, 1); };
    // Byte 2 of each group of four: 3 from the first group and 7 from the second.
    EXPECT_EQ(StageRow(0x7091, 3, {1, 2, 3, 4, 5, 6, 7, 8}, pick4), (std::vector<uint8_t>{3, 7}));
    auto pick2 = [](CConversionGraphBuilder& b) { sl::AddPickByteOf2Stage(b, 1, 3, 1); };
    // Byte 1 of each pair. Three samples are asked for, so the fourth pair is left alone.
    EXPECT_EQ(StageRow(0x7091, 3, {1, 2, 3, 4, 5, 6, 7, 8}, pick2), (std::vector<uint8_t>{2, 4, 6}));
    // An odd byte count copies its last byte.
    auto swap = [](CConversionGraphBuilder& b) { sl::AddSwapBytePairsStage(b, 3, 1, 5); };
    // The row is five bytes long: two pairs are swapped, the fifth byte is copied, and the rest of
    // the input is not read into the result.
    EXPECT_EQ(StageRow(0x7091, 3, {1, 2, 3, 4, 5, 6, 7, 8}, swap), (std::vector<uint8_t>{2, 1, 4, 3, 5}));

    // Three planes of width 3 (chroma 2): the odd last pair repeats the last
    // luma sample.
    struct Case {
        void (*op)(CConversionGraphBuilder&);
        std::vector<uint8_t> expected;
    };
    for (const Case& c : {Case{sl::AddPackUyvyStage, {20, 10, 30, 11, 21, 12, 31, 12}},
                          Case{sl::AddPackYuy2Stage, {10, 20, 11, 30, 12, 21, 12, 31}}}) {
        std::vector<uint8_t> y{10, 11, 12}, cb{20, 21}, cr{30, 31};
        CConversionGraphBuilder builder;
        // The packers expect Cr, Y, Cb from bottom to top of the stack, so the planes are added in
        // that order.
        for (auto* plane : {&cr, &y, &cb}) {
            int width = static_cast<int>(plane->size());
            builder.AddPlaneSource(0, 0, 0, width, 1, 0x7044, plane->size());
            // A pitch of 0 will do because only row 0 is read.
            static_cast<sl::CPlaneSource*>(builder.Node(builder.NodeCount() - 1))->SetPlane(plane->data(), 0, nullptr, 0);
        }
        c.op(builder);
        sl::IPixelNode* node = builder.Peek(0).node;
        node->RequestRows(0, 0);
        node->Prepare();
        EXPECT_EQ(std::vector<uint8_t>(node->GetRow(0, 0), node->GetRow(0, 0) + node->GetRowBytes(0)), c.expected);
        // Width 3 rounds up to two pairs of four bytes.
        EXPECT_EQ(node->GetRowBytes(0), 8u);
    }
}

TEST(LayoutStages, V210PacksWholeAndPartialGroupsAndZeroFillsTheWholeRow)
{
    // Width 7: Y 64..70 x 4, Cb and Cr by index; 10-bit values exact.
    const int w = 7;
    // Seven pixels are one whole group of six, which fills four words, and one pixel over. The
    // samples step by 4, so a swapped or shifted one changes a word.
    std::vector<float> y, cb, cr;
    for (int i = 0; i < w; ++i)
        y.push_back((64 + 4 * i) / sl::kTenBitScale);
    for (int i = 0; i < 4; ++i) {
        cb.push_back((512 + 4 * i) / sl::kTenBitScale);
        cr.push_back((940 - 4 * i) / sl::kTenBitScale);
    }
    cr[3] = 2.0f; // clamps to 1.0, that is 1020
    CConversionGraphBuilder builder;
    for (auto* plane : {&cr, &y, &cb}) {
        int width = static_cast<int>(plane->size());
        builder.AddPlaneSource(0, 0, 0, width, 1, 0x708d, plane->size() * 4);
        static_cast<sl::CPlaneSource*>(builder.Node(builder.NodeCount() - 1))
            ->SetPlane(reinterpret_cast<const uint8_t*>(plane->data()), 0, nullptr, 0);
    }
    sl::AddV210PackStage(builder);
    sl::IPixelNode* node = builder.Peek(0).node;
    node->RequestRows(0, 0);
    node->Prepare();
    // Rows are sized in blocks of 48 pixels and 128 bytes, so even width 7 takes a whole block.
    ASSERT_EQ(node->GetRowBytes(0), 128u); // ((7 + 47) / 48) x 128
    const uint8_t* row = node->GetRow(0, 0);
    auto word = [&](int i) {
        uint32_t value;
        memcpy(&value, row + 4 * i, 4);
        return value;
    };
    // Three 10-bit samples per word, the first in the lowest bits. Word 0 holds Cb0, Y0, Cr0 and
    // word 1 holds Y1, Cb1, Y2.
    auto pack = [](uint32_t a, uint32_t b, uint32_t c) { return a | b << 10 | c << 20; };
    EXPECT_EQ(word(0), pack(512, 64, 940));
    EXPECT_EQ(word(1), pack(68, 516, 72));
    EXPECT_EQ(word(2), pack(936, 76, 520));
    EXPECT_EQ(word(3), pack(80, 932, 84));
    // Y6, Cb3 and Cr3, zeros elsewhere.
    EXPECT_EQ(word(4), pack(524, 88, 1020));
    // The row has 128 / 4 = 32 words, of which five carry samples. The rest must be cleared, or
    // old memory would end up in the image.
    for (int i = 5; i < 32; ++i)
        EXPECT_EQ(word(i), 0u) << i;

    // Unpacking gives the floats back, chroma at half width.
    std::vector<uint8_t> packed(row, row + 128);
    auto unpack = [](CConversionGraphBuilder& b) { sl::AddV210UnpackStage(b); };
    // Output 1 is luma and output 2 is Cb, in the stack order the packer takes.
    std::vector<uint8_t> luma = StageRow(0x7093, w, packed, unpack, nullptr, 0, 1);
    std::vector<uint8_t> blue = StageRow(0x7093, w, packed, unpack, nullptr, 0, 2);
    for (int i = 0; i < w; ++i) {
        float value;
        memcpy(&value, luma.data() + 4 * i, 4);
        // Compared without tolerance: unpacking must give the very float that dividing the 10-bit
        // value by the scale gave above.
        EXPECT_EQ(value, y[i]) << i;
    }
    // Cb has ceil(7 / 2) = 4 samples, the last from the partial group. Cr is not compared; its
    // last sample went in as 2.0 and was clamped.
    for (int i = 0; i < 4; ++i) {
        float value;
        memcpy(&value, blue.data() + 4 * i, 4);
        EXPECT_EQ(value, cb[i]) << i;
    }
}

} // namespace
