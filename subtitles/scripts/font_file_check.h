// The structure check an embedded font passes before it is handed to the
// system's font engine. Under Wine the engine trusts a font's table
// directory: an offset or length that points past the decoded bytes makes it
// read past the block, and the installing thread may never return; damaged
// hinting programs or glyph data have been seen to hang it too. So the
// directory is checked, and every table against the checksum the directory
// records for it (the format's own integrity check, which the font tools
// write): a font changed after it was made is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sl {

// Real fonts carry a few dozen tables (the OpenType registry names about
// fifty); a count far beyond that is damage, not a font.
inline constexpr uint32_t kMaxFontTables = 256;
// Collections bundle a handful of faces; the largest CJK collections a few
// dozen.
inline constexpr uint32_t kMaxCollectionFonts = 256;

// True when bytes hold a TrueType/OpenType font ("\0\1\0\0", "OTTO", "true",
// "typ1") or a collection of them ("ttcf") whose every table directory
// lies inside the bytes, names between 1 and kMaxFontTables tables with
// printable tags, and whose every table (offset + length) lies inside the
// bytes and matches its recorded checksum.
bool IsPlausibleFontFile(const uint8_t* bytes, size_t size);

} // namespace sl
