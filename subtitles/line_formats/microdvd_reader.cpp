// MicroDVD (.sub, .txt): "{start}{end}text" lines in frame numbers with
// brace control codes, and "{NAME}{codes}" style definition lines.
//
//   {DEFAULT}{Y:i}{C:$0000FF}
//   {100}{175}{y:b}Bold first line|plain second line
//   {200}{}open cue: ends where the next cue starts

#include "subtitles/line_formats/line_reader_helpers.h"
#include "subtitles/line_formats/line_readers.h"

#include "common/subtitle_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/charset_helpers.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <optional>
#include <utility>

namespace sl {

namespace {

constexpr wchar_t kFramePattern[] = L"{%d}{%d}";
// "{1}{1}23.976" (or "{0}{0}25") as the first cue line: not a cue but the
// frame rate the file was timed for, as the common editors write it. Rates
// outside this range are no frame rate and stay a cue.
constexpr double kMinFileFrameRate = 1.0;
constexpr double kMaxFileFrameRate = 240.0;
// "{start}{}text": a cue without an end lasts until the next cue, but not
// longer than this many frames.
constexpr int64_t kOpenCueFrames = 60;

// Control codes, compared after the code letter is lower-cased. An
// upper-case letter applies to the whole cue, a lower-case one to its line.
constexpr wchar_t kColorPrefix[] = L"{c:$"; // {c:$BBGGRR}
constexpr wchar_t kFacePrefix[] = L"{f:";   // {f:Arial}
constexpr wchar_t kSizePrefix[] = L"{s:";   // {s:20}
constexpr wchar_t kCharsetPrefix[] = L"{h:"; // {h:128}, a GDI charset
constexpr wchar_t kStylePrefix[] = L"{y:";  // {y:b,i,u,s}
constexpr wchar_t kPositionPrefix[] = L"{p:"; // {p:x,y} in cues, {p:0} (top) in styles
constexpr size_t kShortPrefixLength = 3;
constexpr size_t kColorPrefixLength = 4;

constexpr wchar_t kPositionPattern[] = L"%d,%d";

enum class CodeKind { Unknown, Color, Face, Size, Charset, Style, Position };

// A code block "{c:$FF0000" (without its '}') by its prefix.
CodeKind KindOfCode(std::wstring_view block)
{
    if (block.size() <= 2)
        return CodeKind::Unknown;
    std::wstring head(block.substr(0, kColorPrefixLength));
    head[1] = AsciiLowerChar(head[1]);
    std::wstring_view h = head;
    if (h.substr(0, kColorPrefixLength) == kColorPrefix)
        return CodeKind::Color;
    std::wstring_view shortHead = h.substr(0, kShortPrefixLength);
    if (shortHead == kFacePrefix)
        return CodeKind::Face;
    if (shortHead == kSizePrefix)
        return CodeKind::Size;
    if (shortHead == kCharsetPrefix)
        return CodeKind::Charset;
    if (shortHead == kStylePrefix)
        return CodeKind::Style;
    if (shortHead == kPositionPrefix)
        return CodeKind::Position;
    return CodeKind::Unknown;
}

struct StyleLetters {
    bool bold = false, italic = false, underline = false, strikeOut = false;
};

StyleLetters LettersOf(std::wstring_view value)
{
    std::wstring lower = AsciiLower(value);
    return {lower.find(L'b') != std::wstring::npos, lower.find(L'i') != std::wstring::npos,
            lower.find(L'u') != std::wstring::npos, lower.find(L's') != std::wstring::npos};
}

// "\b", "\i", "\u", "\s" followed by value ('1' on, '0' off) for each
// letter set, in that order.
void AppendLetterTags(std::wstring& tags, const StyleLetters& letters, wchar_t value)
{
    const std::pair<bool, const wchar_t*> tagOf[] = {{letters.bold, L"\\b"},
                                                     {letters.italic, L"\\i"},
                                                     {letters.underline, L"\\u"},
                                                     {letters.strikeOut, L"\\s"}};
    for (const auto& [set, tag] : tagOf) {
        if (set)
            tags.append(tag).push_back(value);
    }
}

// tags as one override block; nothing for no tags.
std::wstring OverrideBlock(const std::wstring& tags)
{
    return tags.empty() ? tags : L"{" + tags + L"}";
}

// The codes with a lower-case letter seen on the current line, reset in
// this order at its end.
struct LineResets {
    bool color = false, face = false, size = false, charset = false;
    StyleLetters letters;

    std::wstring Text() const
    {
        std::wstring tags;
        if (color)
            tags += L"\\c";
        if (face)
            tags += L"\\fn";
        if (size)
            tags += L"\\fs";
        if (charset)
            tags += L"\\fe";
        AppendLetterTags(tags, letters, L'0');
        return OverrideBlock(tags);
    }
};

// The override block for one code block (without its '}'), or nothing when
// the block is no code or its value does not read; resets records what a
// lower-case code will need undone at the end of the line.
std::optional<std::wstring> ConvertCode(std::wstring_view block, LineResets& resets)
{
    CodeKind kind = KindOfCode(block);
    if (kind == CodeKind::Unknown)
        return std::nullopt;
    const bool lineOnly = block[1] >= L'a' && block[1] <= L'z';
    switch (kind) {
    case CodeKind::Color: {
        size_t pos = kColorPrefixLength;
        uint32_t bgr = 0;
        if (!ParseHex(block, pos, bgr))
            return std::nullopt;
        resets.color |= lineOnly;
        return Format(L"{\\c&H%06X&}", bgr & 0xFFFFFF);
    }
    case CodeKind::Face:
        resets.face |= lineOnly;
        return L"{\\fn" + StripOverrideSyntax(Trim(block.substr(kShortPrefixLength))) + L"}";
    case CodeKind::Size: {
        double size = 0;
        if (!ParseReal(block.substr(kShortPrefixLength), size))
            return std::nullopt;
        resets.size |= lineOnly;
        return Format(L"{\\fs%g}", size);
    }
    case CodeKind::Charset: {
        int64_t charset = 0;
        std::wstring value = Trim(block.substr(kShortPrefixLength));
        size_t pos = 0;
        if (!ParseDecimal(value, pos, charset))
            return std::nullopt;
        resets.charset |= lineOnly;
        return Format(L"{\\fe%d}", static_cast<int>(charset));
    }
    case CodeKind::Style: {
        StyleLetters letters = LettersOf(block.substr(kShortPrefixLength));
        std::wstring tags;
        AppendLetterTags(tags, letters, L'1');
        if (lineOnly) {
            resets.letters.bold |= letters.bold;
            resets.letters.italic |= letters.italic;
            resets.letters.underline |= letters.underline;
            resets.letters.strikeOut |= letters.strikeOut;
        }
        return OverrideBlock(tags);
    }
    case CodeKind::Position: {
        int64_t xy[2] = {};
        if (ScanFields(block.substr(kShortPrefixLength), kPositionPattern, xy, 2) != 2)
            return std::nullopt;
        return Format(L"{\\pos(%d,%d)}", static_cast<int>(xy[0]), static_cast<int>(xy[1])); // never reset
    }
    case CodeKind::Unknown:
        break;
    }
    return std::nullopt;
}

// Style names are map keys: "dEFAULT" and "DEFAULT" both name "Default".
std::wstring NormalizeStyleName(std::wstring_view name)
{
    std::wstring out = AsciiLower(name);
    if (!out.empty())
        out[0] = AsciiUpper(out.substr(0, 1))[0];
    return out;
}

struct PendingCue {
    std::wstring text;
    int64_t start = 0;
    int64_t end = 0;
    std::wstring style;
};

class CFrameCueWriter {
public:
    CFrameCueWriter(CSubtitleDocument& document, bool isUnicode) : m_document(document), m_isUnicode(isUnicode) {}

    // Adds a cue. An open cue waits for the next cue that is added: it ends
    // there, at the latest kOpenCueFrames after its start. A cue that
    // AddCue would drop neither waits nor ends a waiting one.
    void Add(std::wstring text, int64_t start, int64_t end, bool open, const std::wstring& style)
    {
        start = ClampTime(start);
        end = ClampTime(end);
        if (!IsAcceptedCue(text, start, end))
            return;
        if (m_pending) {
            // A next cue that starts earlier (an unsorted file) does not
            // say when the open one ends: it keeps its full length.
            if (start >= m_pending->start && start < m_pending->end)
                m_pending->end = start;
            Flush();
        }
        if (open)
            m_pending = PendingCue{std::move(text), start, end, style};
        else
            AddLineCue(m_document, std::move(text), m_isUnicode, start, end, style);
    }

    void Flush()
    {
        if (!m_pending)
            return;
        AddLineCue(m_document, std::move(m_pending->text), m_isUnicode, m_pending->start, m_pending->end,
                   m_pending->style);
        m_pending.reset();
    }

private:
    CSubtitleDocument& m_document;
    bool m_isUnicode;
    std::optional<PendingCue> m_pending;
};

// The rate of a frame-rate line's text ("23.976"), or 0 when the text is
// not a plain decimal number in range.
double FileFrameRateOf(std::wstring_view text)
{
    if (text.empty() || text.size() > 16)
        return 0.0;
    std::string digits;
    for (wchar_t c : text) {
        if ((c < L'0' || c > L'9') && c != L'.')
            return 0.0;
        digits += static_cast<char>(c);
    }
    char* end = nullptr;
    const double rate = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size() || !(rate >= kMinFileFrameRate && rate <= kMaxFileFrameRate))
        return 0.0;
    return rate;
}

} // namespace

StyleRecord ParseFrameFormatStyleCodes(std::wstring_view text)
{
    StyleRecord style;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find(L'{', pos);
        if (open == std::wstring_view::npos)
            break;
        size_t close = text.find(L'}', open + 1);
        std::wstring_view block =
            text.substr(open, close == std::wstring_view::npos ? std::wstring_view::npos : close - open);
        pos = close == std::wstring_view::npos ? text.size() : close + 1;

        std::wstring_view value = block.size() > kShortPrefixLength ? block.substr(kShortPrefixLength)
                                                                     : std::wstring_view();
        switch (KindOfCode(block)) {
        case CodeKind::Color: {
            size_t at = kColorPrefixLength;
            uint32_t bgr = 0;
            if (ParseHex(block, at, bgr))
                style.colors[kColorPrimary] = bgr & 0xFFFFFF;
            break;
        }
        case CodeKind::Face:
            style.faceName = Trim(value);
            break;
        case CodeKind::Size: {
            double size = 0;
            if (ParseReal(value, size))
                style.fontSize = size;
            break;
        }
        case CodeKind::Charset: {
            std::wstring digits = Trim(value);
            size_t at = 0;
            int64_t charset = 0;
            if (ParseDecimal(digits, at, charset))
                style.charset = static_cast<int32_t>(charset);
            break;
        }
        case CodeKind::Style: {
            StyleLetters letters = LettersOf(value);
            if (letters.bold)
                style.weight = FW_BOLD;
            style.italic |= letters.italic;
            style.underline |= letters.underline;
            style.strikeOut |= letters.strikeOut;
            break;
        }
        case CodeKind::Position: {
            std::wstring digits = Trim(value);
            size_t at = 0;
            int64_t where = 1;
            ParseDecimal(digits, at, where);
            style.alignment = where == 0 ? 8 : 2; // top centre, else bottom centre
            break;
        }
        case CodeKind::Unknown:
            break;
        }
    }
    return style;
}

std::wstring ConvertFrameFormatCodes(std::wstring_view text, bool isUnicode, int charset)
{
    // The line ends: every '|', then the end of the text.
    std::vector<size_t> ends = FindAllOutsideOverrides(text, L'|', isUnicode, charset);
    ends.push_back(text.size());
    std::wstring out;
    out.reserve(text.size());
    size_t lineStart = 0;
    for (size_t k = 0; k < ends.size(); lineStart = ends[k] + 1, ++k) {
        std::wstring_view line = text.substr(lineStart, ends[k] - lineStart);
        LineResets resets;
        size_t pos = 0;
        while (pos < line.size()) {
            size_t open = line.find(L'{', pos);
            if (open == std::wstring_view::npos) {
                out.append(line.substr(pos));
                break;
            }
            out.append(line.substr(pos, open - pos));
            size_t close = line.find(L'}', open + 1);
            if (close == std::wstring_view::npos) {
                out.append(line.substr(open)); // a '{' without '}' is text
                break;
            }
            if (std::optional<std::wstring> tags = ConvertCode(line.substr(open, close - open), resets))
                out += *tags;
            else
                out.append(line.substr(open, close - open + 1)); // not a code: kept whole
            pos = close + 1;
        }
        if (k + 1 < ends.size()) {
            out += resets.Text();
            out += L"\\N";
        }
    }
    return out;
}

bool ReadFrameNumberFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int charset)
{
    const bool isUnicode = file.IsUnicode();
    std::wstring styleName = kDefaultStyleName;
    int codeCharset = charset;
    CFrameCueWriter writer(document, isUnicode);
    std::wstring line;
    int64_t v[2] = {};
    while (ReadTrimmedLine(file, line)) {
        if (line.empty())
            continue;
        int fields = ScanFields(line, kFramePattern, v, 2);
        if (fields == kScanEndOfInput)
            continue;
        if (fields == 2 && v[0] == v[1] && v[0] <= 1 && v[0] >= 0 && document.GetCueCount() == 0 &&
            document.fileFrameRate == 0) {
            const double rate = FileFrameRateOf(Trim(TextAfterNth(line, L'}', 2)));
            if (rate > 0) {
                document.fileFrameRate = rate;
                continue;
            }
        }
        if (fields == 2 || fields == 1) {
            // One number: "{start}{}", or anything else that begins with a
            // braced number, is an open cue.
            const bool open = fields == 1;
            const int64_t end = open ? v[0] + kOpenCueFrames : v[1];
            writer.Add(ConvertFrameFormatCodes(TextAfterNth(line, L'}', 2), isUnicode, codeCharset), v[0], end,
                       open, styleName);
            continue;
        }
        size_t close = line[0] == L'{' ? line.find(L'}') : std::wstring::npos;
        if (close == std::wstring::npos || close <= 1) {
            writer.Flush();
            return false;
        }
        StyleRecord style = ParseFrameFormatStyleCodes(std::wstring_view(line).substr(close + 1));
        styleName = NormalizeStyleName(std::wstring_view(line).substr(1, close - 1));
        codeCharset = style.charset;
        document.AddStyle(styleName, std::make_unique<StyleRecord>(style));
    }
    writer.Flush();
    return document.GetCueCount() > 0;
}

} // namespace sl
