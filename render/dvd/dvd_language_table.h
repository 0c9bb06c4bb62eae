// The language names of DVD subtitle streams: the two-letter ISO 639 codes
// that DVD-Video uses (the 1988 codes, with the older in/iw/ji/jw/mo/sh
// still found on discs), with their English names.
#pragma once

#include <cstdint>

namespace sl {

struct DvdLanguageRow {
    uint16_t code;    // first letter << 8 | second letter; 0 for the fallback row
    const char* name; // English name
};

constexpr int kDvdLanguageCount = 144;

// Sorted by code; row 0 is the fallback for codes not listed.
extern const DvdLanguageRow g_dvdLanguageTable[kDvdLanguageCount];

// The row with code, or row 0.
const DvdLanguageRow& FindDvdLanguage(uint16_t code);

} // namespace sl
