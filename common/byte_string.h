// Byte text carried in wide strings. Text read from a file without a
// byte-order mark keeps one byte per character until the charset of its
// style decodes it, so widening here involves no code page at all.
#pragma once

#include <string>
#include <string_view>

namespace sl {

// Each byte becomes the character of the same value (0x80..0xFF included).
std::wstring WidenByteString(std::string_view bytes);

// Independent copies of text: built character by character, or by plain
// assignment. Both give an equal string that shares nothing with text.
std::wstring CopyWideStringByChar(std::wstring_view text);
std::wstring CopyWideString(const std::wstring& text);

} // namespace sl
