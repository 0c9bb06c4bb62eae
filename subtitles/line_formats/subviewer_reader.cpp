// SubViewer 2 (.sub): "[KEY]value" header lines, then pairs of a time line
// "h:mm:ss.cc,h:mm:ss.cc" and one text line.
//
//   [INFORMATION]
//   [TITLE]...
//   [END INFORMATION]
//   [SUBTITLE]
//   [COLF]&HFFFFFF,[STYLE]bd,[SIZE]18,[FONT]Tahoma
//   00:00:41.00,00:00:44.40
//   The Age of Gods was closing.[br]Eternity had come.

#include "subtitles/line_formats/line_reader_helpers.h"
#include "subtitles/line_formats/line_readers.h"

#include "common/subtitle_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/charset_helpers.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"

namespace sl {

namespace {

constexpr wchar_t kTimePattern[] = L"%d:%d:%d%c%d,%d:%d:%d%c%d";
constexpr int kTimeFields = 10;

// Header values are separated by commas: "[COLF]&HFFFFFF,[STYLE]bd".
constexpr wchar_t kValueTrimSet[] = L" \t,";

constexpr wchar_t kFontKey[] = L"font";
constexpr wchar_t kColorKey[] = L"colf";
constexpr wchar_t kSizeKey[] = L"size";
constexpr wchar_t kStyleKey[] = L"style";

constexpr wchar_t kNoStyleWord[] = L"no";
constexpr wchar_t kBoldWord[] = L"bd";
constexpr wchar_t kItalicWord[] = L"it";
constexpr wchar_t kUnderlineWord[] = L"ud";
constexpr wchar_t kStrikeOutWord[] = L"st";

constexpr wchar_t kLineBreak[] = L"[br]";

// The colour the header's "&HBBGGRR" is compared with: the record default.
constexpr uint32_t kDefaultPrimaryColor = 0xFFFFFF;

// What the header lines have set; it holds for every cue after them.
struct HeaderState {
    std::wstring font;  // "\fnFace" or empty
    std::wstring color; // "\c&HBBGGRR" or empty
    std::wstring size;  // "\fsN" or empty
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool Any() const
    {
        return !font.empty() || !color.empty() || !size.empty() || bold || italic || underline || strikeOut;
    }

    // "{\fnFace\c&HBBGGRR\fsN\b1\i1\s1\u1}" with what is set.
    std::wstring Prefix() const
    {
        std::wstring out = L"{" + font + color + size;
        if (bold)
            out += L"\\b1";
        if (italic)
            out += L"\\i1";
        if (strikeOut)
            out += L"\\s1";
        if (underline)
            out += L"\\u1";
        return out + L"}";
    }
};

std::wstring TrimSet(std::wstring_view text, std::wstring_view set)
{
    size_t begin = text.find_first_not_of(set);
    if (begin == std::wstring_view::npos)
        return std::wstring();
    size_t end = text.find_last_not_of(set);
    return std::wstring(text.substr(begin, end - begin + 1));
}

void ApplyHeaderValue(HeaderState& state, const std::wstring& key, const std::wstring& value)
{
    static const StyleRecord defaults;
    if (key == kFontKey) {
        state.font.clear();
        if (!EqualsNoCase(value, defaults.faceName))
            state.font = L"\\fn" + StripOverrideSyntax(value);
    } else if (key == kColorKey) {
        // "&HBBGGRR": the digits follow a two-character marker. A value that
        // is too short or has no digits there names no colour.
        state.color.clear();
        size_t pos = 2;
        uint32_t color = 0;
        if (value.size() > 2 && ParseHex(value, pos, color) && color != kDefaultPrimaryColor)
            state.color = L"\\c" + StripOverrideSyntax(value);
    } else if (key == kSizeKey) {
        state.size.clear();
        size_t pos = 0;
        int64_t size = 0;
        if (ParseDecimal(value, pos, size) && size != static_cast<int64_t>(defaults.fontSize))
            state.size = L"\\fs" + StripOverrideSyntax(value);
    } else if (key == kStyleKey) {
        std::wstring words = ToLower(value);
        auto has = [&](const wchar_t* word) { return words.find(word) != std::wstring::npos; };
        if (has(kNoStyleWord)) {
            state.bold = state.italic = state.underline = state.strikeOut = false;
        } else {
            // An attribute the default style already has adds nothing.
            state.bold = has(kBoldWord) && defaults.weight < FW_BOLD;
            state.italic = has(kItalicWord) && !defaults.italic;
            state.underline = has(kUnderlineWord) && !defaults.underline;
            state.strikeOut = has(kStrikeOutWord) && !defaults.strikeOut;
        }
    }
}

// One or more "[key]value" pairs; a '[' without ']' ends the line.
void ParseHeaderLine(HeaderState& state, std::wstring_view line)
{
    size_t open = line.find(L'[');
    while (open != std::wstring_view::npos) {
        size_t close = line.find(L']', open + 1);
        if (close == std::wstring_view::npos)
            return;
        size_t next = line.find(L'[', close + 1);
        std::wstring key = ToLower(Trim(line.substr(open + 1, close - open - 1)));
        std::wstring_view rawValue =
            line.substr(close + 1, next == std::wstring_view::npos ? std::wstring_view::npos : next - close - 1);
        ApplyHeaderValue(state, key, TrimSet(rawValue, kValueTrimSet));
        open = next;
    }
}

} // namespace

bool ReadBracketHeaderFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int /*charset*/)
{
    const bool isUnicode = file.IsUnicode();
    HeaderState state;
    std::wstring line;
    int64_t v[kTimeFields] = {};
    while (ReadTrimmedLine(file, line)) {
        if (line.empty())
            continue;
        if (line[0] == L'[') {
            ParseHeaderLine(state, line);
            continue;
        }
        int fields = ScanFields(line, kTimePattern, v, kTimeFields);
        if (fields == kScanEndOfInput)
            continue;
        if (fields != kTimeFields)
            return false;
        std::wstring text;
        if (!ReadTrimmedLine(file, text))
            text.clear();
        ReplaceAll(text, kLineBreak, L"\\N");
        if (state.Any() && !text.empty()) // an empty text stays empty: no cue
            text = state.Prefix() + text;
        // The fraction counts centiseconds (the fields are int32, so the
        // products fit 64 bits).
        AddLineCue(document, std::move(text), isUnicode, ClockToMilliseconds(v[0], v[1], v[2], v[4] * 10),
                   ClockToMilliseconds(v[5], v[6], v[7], v[9] * 10));
    }
    return document.GetCueCount() > 0;
}

} // namespace sl
