#include "render/definition/arabic_forms.h"

#include <algorithm>
#include <iterator>

namespace sl {

namespace {

// Made by tools/gen_arabic_forms.pl from the public Unicode data (joining
// types; the presentation-form decompositions of U+FB50..U+FEFF).
constexpr ArabicFormRow kArabicForms[] = {
#include "render/definition/arabic_forms_table.inc"
};

// Lam followed by one of these alefs: the isolated and final ligature.
struct LamAlefLigature {
    uint16_t alef;
    uint16_t isolated, final;
};
constexpr LamAlefLigature kLamAlef[] = {
    {0x0622, 0xFEF5, 0xFEF6}, // with madda above
    {0x0623, 0xFEF7, 0xFEF8}, // with hamza above
    {0x0625, 0xFEF9, 0xFEFA}, // with hamza below
    {0x0627, 0xFEFB, 0xFEFC},
};
constexpr uint32_t kLam = 0x0644;

ArabicJoining JoiningOf(uint32_t ch)
{
    const ArabicFormRow* row = FindArabicForms(ch);
    return row ? row->joining : ArabicJoining::None;
}

// Whether a character of this type links to the character after it
// (logical order) or to the one before it.
bool JoinsForward(ArabicJoining j)
{
    return j == ArabicJoining::Dual || j == ArabicJoining::Left || j == ArabicJoining::Causing;
}
bool JoinsBackward(ArabicJoining j)
{
    return j == ArabicJoining::Dual || j == ArabicJoining::Right || j == ArabicJoining::Causing;
}

// The nearest character before / after i that is not a transparent mark (or
// text.size() when there is none).
size_t PreviousJoiner(const std::vector<uint32_t>& text, size_t i)
{
    while (i > 0) {
        --i;
        if (JoiningOf(text[i]) != ArabicJoining::Transparent)
            return i;
    }
    return text.size();
}
size_t NextJoiner(const std::vector<uint32_t>& text, size_t i)
{
    for (++i; i < text.size(); ++i) {
        if (JoiningOf(text[i]) != ArabicJoining::Transparent)
            return i;
    }
    return text.size();
}

const LamAlefLigature* FindLamAlef(uint32_t alef)
{
    for (const LamAlefLigature& l : kLamAlef) {
        if (l.alef == alef)
            return &l;
    }
    return nullptr;
}

} // namespace

const ArabicFormRow* FindArabicForms(uint32_t ch)
{
    const auto it = std::lower_bound(std::begin(kArabicForms), std::end(kArabicForms), ch,
                                     [](const ArabicFormRow& row, uint32_t c) { return row.code < c; });
    return it != std::end(kArabicForms) && it->code == ch ? &*it : nullptr;
}

std::vector<uint32_t> ShapeArabicText(const std::vector<uint32_t>& text)
{
    std::vector<uint32_t> shaped = text;
    for (size_t i = 0; i < text.size(); ++i) {
        const ArabicFormRow* row = FindArabicForms(text[i]);
        if (!row || shaped[i] == kShapedAway)
            continue;
        const size_t before = PreviousJoiner(text, i), after = NextJoiner(text, i);
        const bool joinsBefore =
            before < text.size() && JoinsForward(JoiningOf(text[before])) && JoinsBackward(row->joining);
        if (text[i] == kLam && after < text.size()) {
            if (const LamAlefLigature* ligature = FindLamAlef(text[after])) {
                // The ligature ends on the alef, which joins nothing after it.
                shaped[i] = joinsBefore ? ligature->final : ligature->isolated;
                shaped[after] = kShapedAway;
                continue;
            }
        }
        const bool joinsAfter =
            after < text.size() && JoinsForward(row->joining) && JoinsBackward(JoiningOf(text[after]));
        shaped[i] = joinsBefore ? (joinsAfter ? row->medial : row->final)
                                : (joinsAfter ? row->initial : row->isolated);
    }
    return shaped;
}

} // namespace sl
