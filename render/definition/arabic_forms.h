// Contextual forms of Arabic letters for the definition-language layout,
// which draws characters one by one and so must pick each letter's initial,
// medial, final or isolated presentation form itself. Joining follows the
// Unicode joining types: right-joining letters (alef, dal, reh, waw, ...)
// never join the letter after them, harakat and other marks are transparent,
// and lam followed by alef becomes one lam-alef ligature.
#pragma once

#include <cstdint>
#include <vector>

namespace sl {

enum class ArabicJoining : uint8_t { None, Right, Dual, Left, Causing, Transparent };

// One row of the form table: the code point, its joining type and its four
// forms. Letters without a form of their own carry the nearest one (no
// initial: isolated; no medial: final) so no cell is empty.
struct ArabicFormRow {
    uint16_t code;
    ArabicJoining joining;
    uint16_t initial, medial, final, isolated;
};

// The row of ch; null when ch is outside U+0600..U+06FF or neither joins nor
// has forms (it then stays as it is).
const ArabicFormRow* FindArabicForms(uint32_t ch);

// What a dropped character shapes to: the alef absorbed into a lam-alef
// ligature.
inline constexpr uint32_t kShapedAway = 0xFFFFFFFFu;

// The shaped text of text (code points, in logical order): every Arabic
// letter replaced by the form its neighbours call for, lam + alef by the
// ligature (the alef's place holds kShapedAway). Characters outside
// U+0600..U+06FF are kept. Throws std::bad_alloc.
std::vector<uint32_t> ShapeArabicText(const std::vector<uint32_t>& text);

} // namespace sl
