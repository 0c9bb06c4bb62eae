/*
 * Flattens the file's lines into one string, lets the parser sort it into timed entries, then adds
 * these to the document as cues.
 */
#include "subtitles/markup/markup_parser_reader.h"

#include "platform/wide_string.h"
#include "subtitles/charset_helpers.h"
#include "subtitles/markup/markup_parser.h"

namespace sl {

namespace {

// Line ends in the markup are white space, like any blank.
constexpr wchar_t kLineSeparator = L' ';

} // namespace

bool ReadTagMarkupFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int /*charset*/)
{
    std::wstring markup;
    std::wstring line;
    while (file.ReadLine(line)) {
        std::wstring trimmed = Trim(line);
        if (trimmed.empty())
            continue;
        // Keeps words on neighbouring lines apart: "one" and "two" become " one two".
        markup += kLineSeparator;
        markup += trimmed;
    }

    CTagMarkupParser parser;
    if (!parser.Parse(markup))
        return false;
    // Entries own their text, so the markup can be freed before the cues are built.
    markup.clear();
    markup.shrink_to_fit();

    const bool isUnicode = file.IsUnicode();
    for (const auto& [key, text] : parser.Result().entries) {
        document.AddCue(ReplaceTextEscapes(text), isUnicode, key.first, key.second, kDefaultStyleName,
                        std::wstring(), std::wstring(), 0, -1, RECT{0, 0, 0, 0});
    }
    // Markup that parses but has no entries adds nothing.
    return document.GetCueCount() > 0;
}

} // namespace sl
