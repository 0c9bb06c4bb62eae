// The key=value script (Xombie Sub). Its lines:
//   version=<float>
//   screenhorizontal=<play width>
//   screenvertical=<play height>
//   style=Name, Group, Fontname, Fontsize, PrimaryColour, SecondaryColour,
//         OutlineColour, BackColour, PrimaryAlpha, SecondaryAlpha,
//         OutlineAlpha, BackAlpha, Bold, Italic, Underline, StrikeOut, Blur,
//         ScaleX, ScaleY, Spacing, AngleX, AngleY, AngleZ, BorderStyle,
//         Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
//   line=Dialogue, Marked, Layer, Start, End, Style, Group, Name, MarginL,
//        MarginR, MarginV, Text
//   [Fonts] followed by a font section as in the sectioned script.
// Times are H:MM:SS.F with the fraction in milliseconds as written.
#include "subtitles/scripts/script_reader.h"

#include "common/subtitle_text_file.h"
#include "subtitles/scripts/embedded_fonts.h"
#include "subtitles/scripts/script_reader_lines.h"
#include "subtitles/subtitle_document.h"

#include "platform/wide_string.h"

namespace sl {

namespace {

// These must be lower case, since SplitScriptLine lowers the key before it is compared.
constexpr wchar_t kVersionKey[] = L"version";
constexpr wchar_t kPlayWidthKey[] = L"screenhorizontal";
constexpr wchar_t kPlayHeightKey[] = L"screenvertical";
constexpr wchar_t kStyleKey[] = L"style";
constexpr wchar_t kEventKey[] = L"line";
constexpr wchar_t kFontsHeader[] = L"[fonts]";

// Two fields "A, B" naming style A of group B: "B.A".
std::wstring TakeGroupedStyleName(std::wstring& fields)
{
    // Two statements fix the order of the reads. Inside one expression the operands of + could be
    // evaluated either way round, which would swap style and group.
    std::wstring first = TakeField(fields, L',');
    std::wstring second = TakeField(fields, L',');
    return second + kKeyValueStyleJoint + first;
}

// Reads one file into one document. Both are held by reference and must outlive the reader, which
// is used for a single Read.
class CKeyValueScriptReader {
public:
    CKeyValueScriptReader(CSubtitleTextFile& file, CSubtitleDocument& document)
        : m_file(file), m_document(document)
    {
    }

    bool Read()
    {
        // line and parts live outside the loop so that their buffers can be reused from line to
        // line.
        std::wstring line;
        ScriptLine parts;
        while (NextScriptLine(m_file, m_pendingLine, line)) {
            // The split is at the first '=', so one inside the dialogue text stays in the text.
            SplitScriptLine(line, L'=', parts);
            if (!HandleLine(parts))
                return false;
        }
        // This counts all cues the document holds, including those present before the call. A file
        // with styles alone therefore gives false for an empty document.
        return m_document.GetCueCount() > 0;
    }

private:
    // False stops Read at this line. Styles and cues added by earlier lines are not taken back out
    // here. Unknown keys fall through all branches and return true.
    bool HandleLine(ScriptLine& line)
    {
        const std::wstring& key = line.key;
        try {
            if (key == kVersionKey) {
                // The number is read for its check alone: a version that does not scan throws and
                // ends the reader, while the value itself is dropped.
                TakeFloatField(line.rest, L',');
            } else if (key == kPlayWidthKey) {
                TakePlayWidthField(m_document, line.rest);
            } else if (key == kPlayHeightKey) {
                TakePlayHeightField(m_document, line.rest);
            } else if (key == kStyleKey) {
                std::wstring name;
                // The style is parsed completely before AddStyle, so a line that fails midway adds
                // nothing.
                auto style = ParseKeyValueStyleLine(std::move(line.rest), name);
                m_document.AddStyle(std::move(name), std::move(style));
            } else if (key == kEventKey) {
                ScriptEvent event;
                // An event line of another kind is passed over without ending the reader.
                if (ParseKeyValueEventLine(std::move(line.rest), event))
                    AddScriptEventCue(m_document, std::move(event), m_file.IsUnicode());
            } else if (key == kFontsHeader) {
                ReadEmbeddedFontSection(m_file, m_pendingLine);
            }
        } catch (const CFieldError&) {
            // Field errors alone are turned into false. Running out of memory passes through to
            // the caller.
            return false;
        }
        return true;
    }

    CSubtitleTextFile& m_file;
    CSubtitleDocument& m_document;
    // Filled by ReadEmbeddedFontSection with the line that ended a font section, and emptied by
    // NextScriptLine, which delivers it before reading on in the file.
    std::wstring m_pendingLine;
};

} // namespace

// Each call below removes one field from the front of fields, so the order of the statements is
// the field order of the format and can't be changed. If a field throws, the unfinished style is
// freed, though name may already be set.
std::unique_ptr<StyleRecord> ParseKeyValueStyleLine(std::wstring fields, std::wstring& name)
{
    auto style = std::make_unique<StyleRecord>();
    StyleRecord& s = *style;

    name = TakeGroupedStyleName(fields);
    s.faceName = TakeField(fields, L',');
    s.fontSize = TakeFloatField(fields, L',');
    // Colours are scanned as signed numbers and the cast keeps their bits, so -1 becomes
    // 0xFFFFFFFF.
    for (uint32_t& color : s.colors)
        color = static_cast<uint32_t>(TakeIntField(fields, L','));
    for (uint8_t& alpha : s.alphas)
        alpha = static_cast<uint8_t>(TakeIntField(fields, L','));
    // Flags count as set for anything but 0, so both 1 and -1 give bold.
    s.weight = TakeIntField(fields, L',') != 0 ? kScriptWeightBold : kScriptWeightNormal;
    s.italic = TakeIntField(fields, L',') != 0;
    s.underline = TakeIntField(fields, L',') != 0;
    s.strikeOut = TakeIntField(fields, L',') != 0;
    s.blurPasses = TakeIntField(fields, L',') != 0 ? 1 : 0;
    s.scaleX = TakeFloatField(fields, L',');
    s.scaleY = TakeFloatField(fields, L',');
    s.letterSpacing = TakeFloatField(fields, L',');
    s.angleX = TakeFloatField(fields, L',');
    s.angleY = TakeFloatField(fields, L',');
    s.angleZ = TakeFloatField(fields, L',');
    s.borderStyle = TakeIntField(fields, L',');
    s.borderWidthX = s.borderWidthY = TakeFloatField(fields, L',');
    s.shadowDepthX = s.shadowDepthY = TakeFloatField(fields, L',');
    s.alignment = TakeIntField(fields, L',');
    s.margins.left = TakeIntField(fields, L',');
    s.margins.right = TakeIntField(fields, L',');
    // The format has one vertical margin, used for top and bottom alike.
    s.margins.top = s.margins.bottom = TakeIntField(fields, L',');
    s.charset = TakeIntField(fields, L',');

    // This comes after the last field because it works on the values as read: a border style of 3
    // becomes 1, and others become 0.
    FinishScriptStyle(s);
    return style;
}

// On false, event is unchanged. When a field throws, event may be partly filled, so the caller
// must not use it.
bool ParseKeyValueEventLine(std::wstring fields, ScriptEvent& event)
{
    if (!EqualsNoCase(Trim(TakeField(fields, L',')), kKeyValueDialogueField))
        return false;
    // The Marked field is skipped without being scanned as a number.
    TakeField(fields, L',');
    event.layer = TakeIntField(fields, L',');
    event.start = TakeScriptTime(fields, ScriptTimeFromMilliseconds);
    event.end = TakeScriptTime(fields, ScriptTimeFromMilliseconds);
    // "Main,Signs" becomes "Signs.Main". Stars are stripped after joining, so it is those in front
    // of the group that go.
    event.style = NormalizeEventStyleName(TakeGroupedStyleName(fields));
    event.name = TakeField(fields, L',');
    event.margins.left = TakeIntField(fields, L',');
    event.margins.right = TakeIntField(fields, L',');
    event.margins.top = event.margins.bottom = TakeIntField(fields, L',');
    event.effect = kKeyValueEffect;
    // The text is whatever remains once the other fields are gone, so its commas need no escaping.
    event.text = std::move(fields);
    return true;
}

bool ReadKeyValueScriptFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int /*charset*/)
{
    return CKeyValueScriptReader(file, document).Read();
}

} // namespace sl
