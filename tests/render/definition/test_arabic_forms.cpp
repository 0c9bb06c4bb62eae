// Contextual forms of Arabic letters: joining types, transparent marks,
// lam-alef, and the cells of the form table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/definition/arabic_forms.h"

namespace {

using sl::kShapedAway;
using sl::ShapeArabicText;

TEST(ArabicForms, LettersTakeTheFormTheirNeighboursCallFor)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> text;
        std::vector<uint32_t> shaped;
    } cases[] = {
        {"single letter between Latin", {'a', 0x0628, 'b'}, {'a', 0xFE8F, 'b'}},
        {"two letters: initial, final", {0x0628, 0x062A}, {0xFE91, 0xFE96}},
        {"three letters: the middle is medial", {0x0628, 0x062A, 0x062B}, {0xFE91, 0xFE98, 0xFE9A}},
        // Alef joins only the letter before it: the beh after it starts anew.
        {"after alef: initial", {0x0627, 0x0628, 0x062A}, {0xFE8D, 0xFE91, 0xFE96}},
        {"before alef: initial, alef final", {0x0628, 0x0627}, {0xFE91, 0xFE8E}},
        {"dal between letters", {0x0628, 0x062F, 0x0628}, {0xFE91, 0xFEAA, 0xFE8F}},
        // Marks are transparent: they keep their code point and do not cut
        // the joining of the letters around them.
        {"fatha between letters", {0x0628, 0x064E, 0x062A}, {0xFE91, 0x064E, 0xFE96}},
        {"space cuts joining", {0x0628, ' ', 0x062A}, {0xFE8F, ' ', 0xFE95}},
        {"lam alef", {0x0644, 0x0627}, {0xFEFB, kShapedAway}},
        {"lam alef after beh", {0x0628, 0x0644, 0x0627}, {0xFE91, 0xFEFC, kShapedAway}},
        {"lam alef with hamza above", {0x0644, 0x0623}, {0xFEF7, kShapedAway}},
        {"peh (Forms-A)", {0x067E, 0x067E}, {0xFB58, 0xFB57}},
        {"tatweel joins both ways", {0x0628, 0x0640, 0x0628}, {0xFE91, 0x0640, 0xFE90}},
        // No presentation form: the character stays (never a 0 cell).
        {"digits and punctuation", {0x0661, 0x060C, 0x061F}, {0x0661, 0x060C, 0x061F}},
        {"Latin only", {'a', 'b'}, {'a', 'b'}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShapeArabicText(c.text), c.shaped) << c.name;
}

TEST(ArabicForms, EveryCellOfTheTableIsACharacter)
{
    for (uint32_t ch = 0x0600; ch <= 0x06FF; ++ch) {
        const sl::ArabicFormRow* row = sl::FindArabicForms(ch);
        if (!row)
            continue;
        EXPECT_EQ(row->code, ch);
        for (uint16_t form : {row->initial, row->medial, row->final, row->isolated})
            EXPECT_NE(form, 0) << std::hex << ch;
    }
    EXPECT_EQ(sl::FindArabicForms(0x0041), nullptr);
    EXPECT_EQ(sl::FindArabicForms(0x0700), nullptr);
}

} // namespace
