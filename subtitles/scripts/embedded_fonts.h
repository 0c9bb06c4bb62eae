// Fonts embedded in subtitle scripts: the font section of a script, the
// SubStation Alpha flavour of uuencoding it uses, and the installation of
// the decoded fonts for this process so that the renderer can select them.
//
// Encoding: every character minus 33 is a 6-bit value ('!' is 0, '`' 63);
// four values give three bytes, a final two or three give one or two.
//
// Installation: through the memory-font installer of GDI, looked up at run
// time; when that is missing or refuses the font, through a temporary file
// added with AddFontResourceExW(FR_PRIVATE). Either way the font is visible
// to this process only. A process-wide set keyed by the SHA-256 of the font
// bytes keeps a font that is loaded again (a reload of the same script, a
// second track) from being installed twice. Installed fonts are removed and
// their temporary files deleted by RemoveEmbeddedFonts and at process end.
//
// Thread-safe: every function here may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sl {

class CHandleFile;
class CSubtitleTextFile;

// The largest decoded font accepted (a bound on what goes to the system's
// font parser and on memory; the largest CJK fonts are about 30 MB).
inline constexpr size_t kMaxEmbeddedFontBytes = 64u << 20;

// Decodes the encoded text of one font into bytes (replaced). False, bytes
// empty, for an empty text, a length that leaves one character over
// (n mod 4 == 1) or a result above kMaxEmbeddedFontBytes.
bool DecodeEmbeddedFont(std::wstring_view encoded, std::vector<uint8_t>& bytes);

// Decodes and installs one font. True when the font is installed now or was
// installed before by this process; false when the text does not decode,
// the bytes are no plausible font file (IsPlausibleFontFile in
// font_file_check.h: a damaged table directory is never handed to the
// system) or the system refused the font.
bool InstallEmbeddedFont(std::wstring_view encoded);

// Installs decoded font bytes (see InstallEmbeddedFont). allowMemory false
// skips the memory-font installer and goes straight to the file route;
// tests use it to cover that route.
bool InstallEmbeddedFontBytes(const uint8_t* bytes, size_t size, bool allowMemory = true);

// Reads the lines of a font section from the current position of file, up
// to an empty line, a section header of the script formats or the end of
// the file, and installs each font in it. A line beginning with "fontname:"
// (any letter case) starts a new font; other lines are encoded text.
// When a section header ended the section, that line (trimmed) is stored in
// nextLine, so that the caller can handle it as its next line; otherwise
// nextLine is emptied. Always returns true: fonts that fail are skipped.
bool ReadEmbeddedFontSection(CSubtitleTextFile& file, std::wstring& nextLine);

// Fonts installed by this process through the functions above.
size_t GetEmbeddedFontCount();

// Counts the changes of the fonts installed here (every font newly
// installed, every removal of them), so that what was measured or outlined
// with a face name can be known stale: the name may resolve to another font
// now.
uint32_t GetEmbeddedFontGeneration();

// Removes every font installed here from the system's font table and
// deletes the temporary files made for them. Later installs start afresh.
void RemoveEmbeddedFonts();

// The temporary file that the file route uses for these font bytes:
// "<temp folder>sublayer-font-<sha-256 in hex>.ttf". Empty when the hash
// or the temporary folder cannot be had.
std::wstring GetEmbeddedFontFilePath(const uint8_t* bytes, size_t size);

// Creates path through file (CHandleFile flags 0x9041) and writes the
// bytes. A failed open, a short or failed write or a failed flush closes the
// file, deletes what was written and returns false.
bool WriteEmbeddedFontFile(CHandleFile& file, const std::wstring& path, const uint8_t* bytes, size_t size);

} // namespace sl
