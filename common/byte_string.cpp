/*
 * Builds independent wide strings, one character per input unit, decoding nothing.
 */
#include "common/byte_string.h"

namespace sl {

std::wstring WidenByteString(std::string_view bytes)
{
    std::wstring wide(bytes.size(), L'\0');
    // Through unsigned char first: where char is signed, byte 0xE9 would otherwise widen to
    // 0xFFE9, not 0x00E9.
    for (size_t i = 0; i < bytes.size(); ++i)
        wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    return wide;
}

std::wstring CopyWideStringByChar(std::wstring_view text)
{
    std::wstring copy;
    copy.reserve(text.size());
    for (wchar_t c : text)
        copy.push_back(c);
    return copy;
}

std::wstring CopyWideString(const std::wstring& text)
{
    std::wstring copy;
    copy = text;
    return copy;
}

} // namespace sl
