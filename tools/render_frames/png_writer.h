// Writes 8-bit RGB images as PNG files. The image data is stored
// uncompressed (deflate "stored" blocks): the files are larger than they
// could be but need no compression library, and every viewer opens them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace slrender {

// rgb: width * height * 3 bytes, rows top-down. Returns false when the file
// cannot be written.
bool WritePngRgb(const std::wstring& path, int width, int height, const std::vector<uint8_t>& rgb);

} // namespace slrender
