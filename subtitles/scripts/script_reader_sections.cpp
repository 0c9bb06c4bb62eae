// The sectioned script (SubStation Alpha v4.00, v4.00+, v4.00++): the
// reader's line loop and its keys.
#include "subtitles/scripts/script_reader.h"

#include "common/subtitle_text_file.h"
#include "subtitles/scripts/embedded_fonts.h"
#include "subtitles/scripts/script_reader_lines.h"
#include "subtitles/subtitle_document.h"

#include "platform/wide_string.h"

namespace sl {

namespace {

// Keys, lower case, as the standard scripts write them apart from case.
constexpr wchar_t kScriptInfoHeader[] = L"[script info]";
constexpr wchar_t kPlayResXKey[] = L"playresx";
constexpr wchar_t kPlayResYKey[] = L"playresy";
constexpr wchar_t kWrapStyleKey[] = L"wrapstyle";
constexpr wchar_t kScriptTypeKey[] = L"scripttype";
// A header key read and not used: colour depth of the authoring screen.
constexpr wchar_t kPlayDepthKey[] = L"playdepth";
constexpr wchar_t kScaledBorderKey[] = L"scaledborderandshadow";
constexpr wchar_t kStylesV4Header[] = L"[v4 styles]";
constexpr wchar_t kStylesV4PlusHeader[] = L"[v4+ styles]";
constexpr wchar_t kStylesV4PlusPlusHeader[] = L"[v4++ styles]";
constexpr wchar_t kStyleKey[] = L"style";
constexpr wchar_t kEventsHeader[] = L"[events]";
constexpr wchar_t kDialogueKey[] = L"dialogue";
constexpr wchar_t kFontsHeader[] = L"[fonts]";

// "ScriptType: v4.00" / "v4.00+" / "v4.00++", matched at the end of the
// value so that the leading "v" and anything before it do not matter.
constexpr wchar_t kVersion4Marker[] = L"4.00";
constexpr wchar_t kVersion5Marker[] = L"4.00+";
constexpr wchar_t kVersion6Marker[] = L"4.00++";
constexpr wchar_t kYesWord[] = L"yes";

// The wrap mode that a bad "WrapStyle" value leaves behind.
constexpr int32_t kWrapStyleAfterError = 1;

// 4, 5, 6 for a version value, or 0 when the value names none.
int VersionFromScriptType(std::wstring_view value)
{
    auto endsWith = [&](const wchar_t* marker) {
        std::wstring_view m(marker);
        return value.size() >= m.size() && EqualsNoCase(value.substr(value.size() - m.size()), m);
    };
    if (endsWith(kVersion4Marker))
        return kScriptVersion4;
    if (endsWith(kVersion5Marker))
        return kScriptVersion5;
    if (endsWith(kVersion6Marker))
        return kScriptVersion6;
    return 0;
}

class CSectionedScriptReader {
public:
    CSectionedScriptReader(CSubtitleTextFile& file, CSubtitleDocument& document)
        : m_file(file), m_document(document)
    {
    }

    bool Read()
    {
        std::wstring line;
        ScriptLine parts;
        while (NextScriptLine(m_file, m_pendingLine, line)) {
            SplitScriptLine(line, L':', parts);
            if (!HandleLine(parts)) {
                // A script cut off inside its last event line (an
                // interrupted download) loses that line only, once its
                // sections have marked it as a script; damage anywhere
                // else still fails the file.
                return parts.key == kDialogueKey && m_sawSection && !NextScriptLine(m_file, m_pendingLine, line);
            }
        }
        return m_sawSection;
    }

private:
    // False ends the reader (a recognised line whose fields do not read).
    bool HandleLine(ScriptLine& line)
    {
        const std::wstring& key = line.key;
        try {
            if (key == kScriptInfoHeader) {
                m_sawSection = true;
            } else if (key == kPlayResXKey) {
                TakePlayWidthField(m_document, line.rest);
            } else if (key == kPlayResYKey) {
                TakePlayHeightField(m_document, line.rest);
            } else if (key == kWrapStyleKey) {
                try {
                    m_document.lineWrapMode = TakeIntField(line.rest, L',');
                } catch (const CFieldError&) {
                    m_document.lineWrapMode = kWrapStyleAfterError;
                    throw;
                }
            } else if (key == kScriptTypeKey) {
                int version = VersionFromScriptType(Trim(line.rest));
                if (version != 0)
                    m_styleVersion = m_eventVersion = version;
            } else if (key == kPlayDepthKey) {
                // Read and not used.
            } else if (key == kScaledBorderKey) {
                m_document.scaleBorderAndShadow = ToLower(line.rest).find(kYesWord) != std::wstring::npos;
            } else if (key == kStylesV4Header) {
                m_sawSection = true;
                m_styleVersion = kScriptVersion4;
            } else if (key == kStylesV4PlusHeader) {
                m_sawSection = true;
                m_styleVersion = kScriptVersion5;
            } else if (key == kStylesV4PlusPlusHeader) {
                m_sawSection = true;
                m_styleVersion = kScriptVersion6;
            } else if (key == kStyleKey) {
                std::wstring name;
                auto style = ParseSectionedStyleLine(std::move(line.rest), m_styleVersion, name);
                m_document.AddStyle(std::move(name), std::move(style));
            } else if (key == kEventsHeader) {
                m_sawSection = true;
            } else if (key == kDialogueKey) {
                AddScriptEventCue(m_document, ParseSectionedEventLine(std::move(line.rest), m_eventVersion),
                                  m_file.IsUnicode());
            } else if (key == kFontsHeader) {
                ReadEmbeddedFontSection(m_file, m_pendingLine);
            }
        } catch (const CFieldError&) {
            return false;
        }
        return true;
    }

    CSubtitleTextFile& m_file;
    CSubtitleDocument& m_document;
    int m_styleVersion = kScriptVersionUnknown;
    int m_eventVersion = kScriptVersionUnknown;
    bool m_sawSection = false;
    std::wstring m_pendingLine;
};

} // namespace

bool ReadSectionedScriptFormat(CSubtitleTextFile& file, CSubtitleDocument& document, int /*charset*/)
{
    return CSectionedScriptReader(file, document).Read();
}

} // namespace sl
