// Shared by the XML reader tests: run the reader over bytes written to a
// scratch file, the way the format table runs it over a real file, and
// build small USF files.
#pragma once

#include "common/subtitle_text_file.h"
#include "subtitles/subtitle_document.h"
#include "subtitles/xml/xml_subtitle_reader.h"
#include "tests/support/test_paths.h"

#include <string>

namespace sltest {

inline bool ReadXmlBytes(const std::string& bytes, sl::CSubtitleDocument& document, const CScratchFolder& folder,
                         const std::wstring& name = L"captions.usf")
{
    std::wstring path = folder.Write(name, bytes);
    sl::CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return false;
    bool result = sl::ReadXmlCaptionFormat(file, document, DEFAULT_CHARSET);
    file.Close();
    return result;
}

inline bool ReadXmlBytes(const std::string& bytes, sl::CSubtitleDocument& document)
{
    CScratchFolder folder;
    return ReadXmlBytes(bytes, document, folder);
}

// A whole USF file (UTF-8) around a styles section and a subtitles section.
inline std::string UsfFile(const std::string& styles, const std::string& subtitles)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<USFSubtitles version=\"1.0\">\n"
           "<metadata><language code=\"eng\">English</language></metadata>\n"
           "<styles>" + styles + "</styles>\n"
           "<subtitles>" + subtitles + "</subtitles>\n"
           "</USFSubtitles>\n";
}

// One subtitle from start to stop holding one text paragraph.
inline std::string UsfSubtitle(const std::string& timing, const std::string& text,
                               const std::string& textAttributes = "")
{
    return "<subtitle " + timing + "><text" + (textAttributes.empty() ? "" : " " + textAttributes) + ">" + text +
           "</text></subtitle>\n";
}

} // namespace sltest
