/*
 * Builds the JSON dump of a document by appending to a single string. DumpDocumentJson writes the
 * header pairs, then the styles sorted by name, then the cues by index, and each style or cue is
 * one object on its own line. CJsonObject holds no text of its own: it appends straight to the
 * shared string, so the order of the calls is the order of the output. Wide text passes through
 * EscapeJsonText, which joins surrogate pairs into code points and hands the printable ones to
 * AppendUtf8.
 */
#include "subtitles/document_dump.h"

#include "subtitles/format_table.h"
#include "subtitles/style_record.h"
#include "subtitles/subtitle_document.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

namespace sl {

namespace {

// The range of code picks one to four bytes; the lead byte takes the top bits and each following
// byte six more. U+20AC takes the third branch and gives E2 82 AC. Surrogates are not filtered
// here: EscapeJsonText replaces them before the call.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A small writer of "key": value pairs into one JSON object; without
// braces it writes pairs into an object the caller opened.
class CJsonObject {
public:
    // Keeps a reference to out, so the string must outlive the object. The opening brace is
    // written here, but the closing one comes only from Close; there is no destructor to add it.
    explicit CJsonObject(std::string& out, bool braces = true) : m_out(out), m_braces(braces)
    {
        if (m_braces)
            m_out += '{';
    }

    void Key(const char* key)
    {
        // The separator goes in front of each pair but the first, so no comma is left hanging
        // before the closing brace.
        if (!m_first)
            m_out += ", ";
        m_first = false;
        m_out += '"';
        m_out += key;
        m_out += "\": ";
    }
    void Int(const char* key, int64_t value)
    {
        Key(key);
        m_out += std::to_string(value);
    }
    void Bool(const char* key, bool value)
    {
        Key(key);
        m_out += value ? "true" : "false";
    }
    void Double(const char* key, double value)
    {
        Key(key);
        AppendDouble(value);
    }
    void Text(const char* key, std::wstring_view value)
    {
        Key(key);
        m_out += '"';
        m_out += EscapeJsonText(value);
        m_out += '"';
    }
    // value is copied without escaping, so it must hold no quotes, backslashes or control
    // characters. Text that comes from a document goes through Text instead.
    void Ascii(const char* key, const char* value)
    {
        Key(key);
        m_out += '"';
        m_out += value;
        m_out += '"';
    }
    void Color(const char* key, uint32_t value)
    {
        // "0x", eight digits and the terminator need 11 characters.
        char text[16];
        snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
        Ascii(key, text);
    }
    void Margins(const char* key, const RECT& margins)
    {
        Key(key);
        m_out += '[' + std::to_string(margins.left) + ", " + std::to_string(margins.top) + ", " +
                 std::to_string(margins.right) + ", " + std::to_string(margins.bottom) + ']';
    }
    void Close()
    {
        if (m_braces)
            m_out += '}';
    }

private:
    void AppendDouble(double value)
    {
        if (!std::isfinite(value)) {
            m_out += "null"; // JSON has no infinities
            return;
        }
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, with '.' whatever the locale. That is at most 24 characters, so the buffer
        // suffices and the error code is not looked at.
        char text[32];
        const auto result = std::to_chars(text, text + sizeof text, value);
        m_out.append(text, result.ptr);
    }

    std::string& m_out;
    bool m_braces;
    bool m_first = true;
};

// The order of these calls fixes the order of the keys, so moving one changes every style line of
// the dump.
void AppendStyle(std::string& out, const std::wstring& name, const StyleRecord& style)
{
    CJsonObject object(out);
    object.Text("name", name);
    object.Margins("margins", style.margins);
    object.Int("alignment", style.alignment);
    object.Int("borderStyle", style.borderStyle);
    object.Double("borderWidthX", style.borderWidthX);
    object.Double("borderWidthY", style.borderWidthY);
    object.Double("shadowDepthX", style.shadowDepthX);
    object.Double("shadowDepthY", style.shadowDepthY);
    object.Color("primaryColor", style.colors[kColorPrimary]);
    object.Color("secondaryColor", style.colors[kColorSecondary]);
    object.Color("borderColor", style.colors[kColorBorder]);
    object.Color("shadowColor", style.colors[kColorShadow]);
    object.Int("primaryAlpha", style.alphas[kColorPrimary]);
    object.Int("secondaryAlpha", style.alphas[kColorSecondary]);
    object.Int("borderAlpha", style.alphas[kColorBorder]);
    object.Int("shadowAlpha", style.alphas[kColorShadow]);
    object.Int("charset", style.charset);
    object.Text("faceName", style.faceName);
    object.Double("fontSize", style.fontSize);
    object.Double("scaleX", style.scaleX);
    object.Double("scaleY", style.scaleY);
    object.Double("letterSpacing", style.letterSpacing);
    object.Int("weight", style.weight);
    object.Bool("italic", style.italic);
    object.Bool("underline", style.underline);
    object.Bool("strikeOut", style.strikeOut);
    object.Int("blurPasses", style.blurPasses);
    object.Double("gaussianBlur", style.gaussianBlur);
    object.Double("angleZ", style.angleZ);
    object.Double("angleX", style.angleX);
    object.Double("angleY", style.angleY);
    object.Double("shearX", style.shearX);
    object.Double("shearY", style.shearY);
    object.Int("placementReference", style.placementReference);
    object.Close();
}

void AppendCue(std::string& out, CSubtitleDocument& document, int index)
{
    const CueRecord& cue = document.GetCue(index);
    CJsonObject object(out);
    object.Int("start", cue.start);
    object.Int("end", cue.end);
    object.Text("style", cue.style);
    object.Int("layer", cue.layer);
    object.Margins("margins", cue.margins);
    object.Text("text", document.GetCueText(index, true));
    object.Close();
}

} // namespace

std::string EscapeJsonText(std::wstring_view text)
{
    std::string out;
    // One byte per unit is only a starting size; escapes and non-ASCII characters make the string
    // grow.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = static_cast<uint16_t>(text[i]);
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
            const uint32_t low = static_cast<uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10)
                // + 0x200 = 0x1F600. The low half is then skipped, or it would be written again as
                // a lone surrogate.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // Joined pairs are 0x10000 or more by now, so only lone halves match; UTF-8 has no valid
        // form for them.
        if (code >= 0xD800 && code <= 0xDFFF)
            code = 0xFFFD;
        switch (code) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (code < 0x20) {
                // The escape is six characters plus the terminator. JSON does not allow raw
                // characters below 0x20 inside a string.
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
                out += escape;
            } else {
                AppendUtf8(out, code);
            }
        }
    }
    return out;
}

const char* GetSubtitleFormatName(int32_t formatId)
{
    // The table has no row for 0, so without this test the lookup would answer "unknown".
    if (formatId == 0)
        return "none";
    const SubtitleFormatDescriptor* format = FindSubtitleFormat(formatId);
    return format ? format->name : "unknown";
}

std::string DumpDocumentJson(CSubtitleDocument& document)
{
    std::string out = "{\n  ";
    {
        // The opening brace is already in out and the closing one is added at the very end, after
        // both arrays, so this object writes no braces and is not closed.
        CJsonObject header(out, false);
        header.Int("formatId", document.formatId);
        header.Ascii("format", GetSubtitleFormatName(document.formatId));
        header.Ascii("timeUnit", document.timeUnit == kTimeUnitFrames ? "frames" : "ms");
        header.Int("encoding", document.encoding);
        header.Text("name", document.name);
        header.Int("playResX", document.playResX);
        header.Int("playResY", document.playResY);
        // The key is left out altogether when no positive rate is set.
        if (document.fileFrameRate > 0)
            header.Double("fileFrameRate", document.fileFrameRate);
    }

    // Only pointers to the names inside the document's style entries are kept, so those entries
    // must stay in place until the style loop is done.
    std::vector<const std::wstring*> names;
    for (const auto& entry : document.GetStyles().GetEntries())
        names.push_back(&entry.first);
    // Sorting makes the dump independent of the order in which the entries are stored.
    std::sort(names.begin(), names.end(),
              [](const std::wstring* a, const std::wstring* b) { return *a < *b; });
    out += ",\n  \"styles\": [";
    for (size_t i = 0; i < names.size(); ++i) {
        out += i ? ",\n    " : "\n    ";
        // The result of Find is used unchecked because each name was just taken from the same set
        // of styles.
        AppendStyle(out, *names[i], *document.GetStyles().Find(*names[i]));
    }
    // An empty list closes on the same line, as "[]".
    out += names.empty() ? "]" : "\n  ]";

    out += ",\n  \"cues\": [";
    const int count = document.GetCueCount();
    for (int i = 0; i < count; ++i) {
        out += i ? ",\n    " : "\n    ";
        AppendCue(out, document, i);
    }
    out += count == 0 ? "]" : "\n  ]";
    out += "\n}\n";
    return out;
}

} // namespace sl
