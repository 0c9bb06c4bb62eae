/*
 * Formats printf-style arguments through FormatV, either into a returned string or into the text
 * of a thrown CDefinitionError whose line and column stay 0.
 */
#include "subtitles/definition/definition_error.h"

#include "platform/wide_string.h"

namespace sl {

std::wstring MakeFormattedString(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatV(format, args);
    va_end(args);
    return text;
}

void ThrowDefinitionError(DefinitionErrorKind kind, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatV(format, args);
    va_end(args);
    throw CDefinitionError(kind, std::move(text));
}

} // namespace sl
