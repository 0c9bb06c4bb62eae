// CXmlCaptionDocument: a USF file read from the DOM into plain records,
// and their conversion into a CSubtitleDocument (xml_subtitle_reader.h).
// Shared by the reader's files and its tests.
//
// Names (elements and attributes compared after lower-casing the node's
// name, keywords without regard to letter case):
//   top element "USFSubtitles"; head "metadata" with "title", "date",
//   "comment", "author" ("name", "email", "url"), "language" and
//   "languageext" (text and "code"); "styles" / "style" ("name", with
//   nested "fontstyle" and "position"); "effects" / "effect" ("name");
//   "subtitles" / "subtitle" ("start", "stop", "duration"); paragraphs
//   "text" and "karaoke" ("style", "effect"); inline "b", "i", "u",
//   "font", "k" ("t" in milliseconds) and "br".
//   Style attributes: "face", "size", "color", "back-color",
//   "outline-color", "shadow-color", "weight", "italic", "underline",
//   "alpha" (transparency in percent), "outline-level", "shadow-level",
//   "wrap"; layout attributes: "alignment", "relative-to",
//   "horizontal-margin", "vertical-margin", "rotate-x", "rotate-y",
//   "rotate-z".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IXMLDOMNode;

namespace sl {

class CEncodedTextFile;
class CSubtitleDocument;

// Every paragraph without a style, and the style the others complete
// themselves from.
inline constexpr wchar_t kXmlDefaultStyleId[] = L"Default";

// Nesting below the top element that the tree walks follow; deeper
// elements are ignored. The walks recurse once per level, and 256 levels
// stay far inside a 1 MB thread stack (libxml2, under Wine's msxml, refuses
// deeper documents on its own).
inline constexpr int kMaxXmlDepth = 256;

// The largest file the reader loads. A subtitle file is a few MB; the DOM
// of a 64 MB one already takes a good part of a 32-bit address space.
inline constexpr int64_t kMaxXmlFileBytes = 64 * 1024 * 1024;

// The attributes a style record holds, in record order: 13 style
// attributes, then 7 layout attributes.
enum XmlStyleField : int {
    kXmlFontFamily,
    kXmlFontSize,
    kXmlPrimaryColor,
    kXmlSecondaryColor,
    kXmlBorderColor,
    kXmlShadowColor,
    kXmlFontWeight,
    kXmlFontStyle,
    kXmlTextDecoration,
    kXmlOpacity,
    kXmlBorderWidth,
    kXmlShadowDepth,
    kXmlWrapOption,
    kXmlTextAlign, // first layout attribute
    kXmlPlacement,
    kXmlHorizontalLength,
    kXmlVerticalLength,
    kXmlAngleX,
    kXmlAngleY,
    kXmlAngleZ,
    kXmlStyleFieldCount
};
inline constexpr int kXmlStyleAttributeCount = kXmlTextAlign;
inline constexpr int kXmlLayoutFieldCount = kXmlStyleFieldCount - kXmlTextAlign;

// The attribute name of each XmlStyleField.
extern const wchar_t* const kXmlStyleFieldNames[kXmlStyleFieldCount];

using XmlStyleFields = std::array<std::wstring, kXmlStyleFieldCount>;
// The layout attributes alone, indexed by field - kXmlTextAlign.
using XmlLayoutFields = std::array<std::wstring, kXmlLayoutFieldCount>;

struct StringPair {
    std::wstring text;
    std::wstring attribute;
};

struct XmlCaptionHead {
    std::wstring title;
    std::wstring date;
    std::wstring comment;
    std::wstring authorName;
    std::wstring authorEmail;
    std::wstring authorUrl;
    StringPair language;    // its text becomes the document's name
    StringPair languageExt;
};

// Strings are empty when the attribute is absent.
struct XmlCaptionStyle {
    std::wstring id;
    XmlStyleFields fields;
};

// Read, not used.
struct XmlCaptionRegion {
    std::wstring id;
    XmlStyleFields fields;
};

struct XmlCaptionParagraph {
    int32_t start = 0; // ms
    int32_t end = 0;   // ms
    std::wstring secondId; // the paragraph's effect; read, not used
    std::wstring styleId;
    std::wstring text;     // with override tags
    XmlLayoutFields layout;
};

class CXmlCaptionDocument {
public:
    CXmlCaptionDocument();
    virtual ~CXmlCaptionDocument();
    CXmlCaptionDocument(const CXmlCaptionDocument&) = delete;
    CXmlCaptionDocument& operator=(const CXmlCaptionDocument&) = delete;

    // Reads the whole file as bytes from its start through the file object
    // (its byte-order mark put back in front) and runs LoadBytes. False for
    // a file above kMaxXmlFileBytes or one that does not read.
    bool Load(CEncodedTextFile& file);

    // Parses bytes (a whole XML file as stored) with a hardened DOM
    // document (xml_subtitle_reader_dom.h), runs ParseTree on the top
    // element, completes the styles from the default style and gives
    // paragraphs without a style the default style. False when COM, the
    // DOM document or the parse fails, or ParseTree does. Initialises COM
    // on the thread for the call when needed.
    bool LoadBytes(std::string bytes);

    // Empties the records and reads them from the top element root. False
    // when root is not the format's top element.
    bool ParseTree(IXMLDOMNode* root);

    // Styles and cues into document (see ReadXmlCaptionFormat). True.
    bool FillSubtitleDocument(CSubtitleDocument& document) const;

    XmlCaptionHead head;
    std::vector<std::unique_ptr<XmlCaptionStyle>> styles;
    std::vector<std::unique_ptr<XmlCaptionRegion>> regions;
    std::vector<std::unique_ptr<XmlCaptionParagraph>> paragraphs;

private:
    void CompleteStyles();
};

// The inline content of node (a paragraph element, or anything below it)
// as cue text with override tags, depth being node's nesting below the top
// element; nodes deeper than kMaxXmlDepth are left out.
std::wstring ConvertXmlInline(IXMLDOMNode* node, int depth);

// Like _wtoi, saturated to 32 bits: white space, a sign, the leading
// decimal digits; 0 without digits.
int32_t ReadXmlInteger(std::wstring_view text);

} // namespace sl
