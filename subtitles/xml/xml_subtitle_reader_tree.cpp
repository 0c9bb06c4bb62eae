// Loading a USF file and walking its DOM into the records of
// CXmlCaptionDocument, inline formatting included.
#include "subtitles/xml/xml_subtitle_reader.h"
#include "subtitles/xml/xml_subtitle_reader_document.h"
#include "subtitles/xml/xml_subtitle_reader_dom.h"

#include "common/encoded_text_file.h"
#include "platform/wide_string.h"
#include "subtitles/charset_helpers.h"

#include <algorithm>
#include <climits>
#include <cwchar>

namespace sl {

// Indexed by XmlStyleField, so the order must follow that enumeration. The names are lower case
// because FindXmlAttribute compares them with lower-cased attribute names. Entries from
// kXmlTextAlign on are also looked up on the paragraph elements.
const wchar_t* const kXmlStyleFieldNames[kXmlStyleFieldCount] = {
    L"face",          L"size",          L"color",         L"back-color",   L"outline-color",
    L"shadow-color",  L"weight",        L"italic",        L"underline",    L"alpha",
    L"outline-level", L"shadow-level",  L"wrap",          L"alignment",    L"relative-to",
    L"horizontal-margin", L"vertical-margin", L"rotate-x", L"rotate-y",    L"rotate-z",
};

namespace {

// Element names, lower case (node names are lower-cased before comparing).
constexpr wchar_t kTopElement[] = L"usfsubtitles";
constexpr wchar_t kHeadElement[] = L"metadata";
constexpr wchar_t kTitleElement[] = L"title";
constexpr wchar_t kDateElement[] = L"date";
constexpr wchar_t kCommentElement[] = L"comment";
constexpr wchar_t kAuthorElement[] = L"author";
constexpr wchar_t kAuthorNameElement[] = L"name";
constexpr wchar_t kAuthorEmailElement[] = L"email";
constexpr wchar_t kAuthorUrlElement[] = L"url";
constexpr wchar_t kLanguageElement[] = L"language";
constexpr wchar_t kLanguageExtElement[] = L"languageext";
constexpr wchar_t kLanguageAttribute[] = L"code";
constexpr wchar_t kStylesElement[] = L"styles";
constexpr wchar_t kStyleElement[] = L"style";
constexpr wchar_t kFontStyleElement[] = L"fontstyle";
constexpr wchar_t kPositionElement[] = L"position";
constexpr wchar_t kEffectsElement[] = L"effects";
constexpr wchar_t kEffectElement[] = L"effect";
constexpr wchar_t kBodyElement[] = L"subtitles";
constexpr wchar_t kTimedElement[] = L"subtitle";
constexpr wchar_t kTextElement[] = L"text";
constexpr wchar_t kKaraokeElement[] = L"karaoke";
constexpr wchar_t kSpanElement[] = L"font";
constexpr wchar_t kTimingElement[] = L"k";
constexpr wchar_t kLineBreakElement[] = L"br";

// Attribute names.
constexpr wchar_t kIdAttribute[] = L"name";
constexpr wchar_t kStartAttribute[] = L"start";
constexpr wchar_t kEndAttribute[] = L"stop";
constexpr wchar_t kDurationAttribute[] = L"duration";
constexpr wchar_t kStyleIdAttribute[] = L"style";
constexpr wchar_t kSecondIdAttribute[] = L"effect";
constexpr wchar_t kTimingAttribute[] = L"t";

// The three formatting elements and their override texts.
struct FormattingTag {
    const wchar_t* element;
    const wchar_t* open;
    const wchar_t* close;
};
// The closing tags carry no number: a bare {\b} returns to the value of the cue's style, where
// {\b0} would switch bold off even in a bold style.
constexpr FormattingTag kFormattingTags[] = {
    {L"b", L"{\\b1}", L"{\\b}"},
    {L"i", L"{\\i1}", L"{\\i}"},
    {L"u", L"{\\u1}", L"{\\u}"},
};

// The span attributes whose values are pasted into override text.
struct SpanValueTag {
    // open lacks its closing brace, which ConvertSpan adds after the value; reset is a complete
    // tag without a value, which goes back to the style's setting.
    XmlStyleField field;
    const wchar_t* open;
    const wchar_t* reset;
};
constexpr SpanValueTag kSpanValueTags[] = {
    {kXmlFontFamily, L"{\\fn", L"{\\fn}"},
    {kXmlFontSize, L"{\\fs", L"{\\fs}"},
    {kXmlBorderWidth, L"{\\bord", L"{\\bord}"},
    {kXmlShadowDepth, L"{\\shad", L"{\\shad}"},
};
// Position in this array plus one is the number in the colour tag: the border colour at index 2
// becomes {\3c}.
constexpr XmlStyleField kSpanColors[] = {kXmlPrimaryColor, kXmlSecondaryColor, kXmlBorderColor, kXmlShadowColor};

constexpr wchar_t kLineBreak[] = L"\\N";

bool IsElement(IXMLDOMNode* node)
{
    return GetXmlNodeType(node) == NODE_ELEMENT;
}

// Reads the attributes of node that the record holds; a nested child read
// later overrides only what it gives itself.
void ReadStyleFields(const XmlAttributeList& attributes, XmlStyleFields& fields)
{
    // An empty value counts as missing and leaves the field as it was, so this can be called
    // repeatedly on one record to layer attributes.
    for (int f = 0; f < kXmlStyleFieldCount; ++f) {
        std::wstring value = FindXmlAttribute(attributes, kXmlStyleFieldNames[f]);
        if (!value.empty())
            fields[f] = std::move(value);
    }
}

// A style or region element: its id, its attributes and those of its
// nested style and layout elements.
void ReadStyleElement(IXMLDOMNode* node, std::wstring& id, XmlStyleFields& fields)
{
    XmlAttributeList attributes = ReadXmlAttributes(node);
    id = FindXmlAttribute(attributes, kIdAttribute);
    // The element's own attributes go in first and the nested elements after them, so the nested
    // ones win: size="20" on the style and size="24" on its fontstyle give 24. Among several
    // nested elements the later one wins.
    ReadStyleFields(attributes, fields);
    for (ComPtr<IXMLDOMNode> child = FirstXmlChild(node); child; child = NextXmlSibling(child.Get())) {
        if (!IsElement(child.Get()))
            continue;
        std::wstring name = GetXmlNodeName(child.Get());
        if (name == kFontStyleElement || name == kPositionElement)
            ReadStyleFields(ReadXmlAttributes(child.Get()), fields);
    }
}

// Collects the metadata by element name, in whatever order the elements come. A repeated element
// replaces the value of the one before it, and unknown elements are skipped.
void ReadHead(IXMLDOMNode* node, XmlCaptionHead& head)
{
    for (ComPtr<IXMLDOMNode> child = FirstXmlChild(node); child; child = NextXmlSibling(child.Get())) {
        if (!IsElement(child.Get()))
            continue;
        std::wstring name = GetXmlNodeName(child.Get());
        if (name == kTitleElement) {
            head.title = GetXmlElementText(child.Get());
        } else if (name == kDateElement) {
            head.date = GetXmlElementText(child.Get());
        } else if (name == kCommentElement) {
            head.comment = GetXmlElementText(child.Get());
        } else if (name == kAuthorElement) {
            // There is no element test here: a text node is named "#text" and so matches none of
            // the three names.
            for (ComPtr<IXMLDOMNode> part = FirstXmlChild(child.Get()); part; part = NextXmlSibling(part.Get())) {
                std::wstring partName = GetXmlNodeName(part.Get());
                if (partName == kAuthorNameElement)
                    head.authorName = GetXmlElementText(part.Get());
                else if (partName == kAuthorEmailElement)
                    head.authorEmail = GetXmlElementText(part.Get());
                else if (partName == kAuthorUrlElement)
                    head.authorUrl = GetXmlElementText(part.Get());
            }
        } else if (name == kLanguageElement || name == kLanguageExtElement) {
            StringPair& pair = name == kLanguageElement ? head.language : head.languageExt;
            pair.text = GetXmlElementText(child.Get());
            pair.attribute = GetXmlAttribute(child.Get(), kLanguageAttribute);
        }
    }
}

struct ParagraphTiming {
    int32_t start;
    int32_t end;
};

// Searches the tree below a timed element for text and karaoke elements. Each one found becomes a
// paragraph of its own with the same timing, in document order. Other elements are treated as mere
// containers and searched further until the depth limit.
void FindParagraphs(IXMLDOMNode* node, int depth, const ParagraphTiming& timing,
                    std::vector<std::unique_ptr<XmlCaptionParagraph>>& paragraphs)
{
    for (ComPtr<IXMLDOMNode> child = FirstXmlChild(node); child; child = NextXmlSibling(child.Get())) {
        if (!IsElement(child.Get()))
            continue;
        std::wstring name = GetXmlNodeName(child.Get());
        if (name == kTextElement || name == kKaraokeElement) {
            auto paragraph = std::make_unique<XmlCaptionParagraph>();
            paragraph->start = timing.start;
            paragraph->end = timing.end;
            XmlAttributeList attributes = ReadXmlAttributes(child.Get());
            paragraph->styleId = FindXmlAttribute(attributes, kStyleIdAttribute);
            paragraph->secondId = FindXmlAttribute(attributes, kSecondIdAttribute);
            // Copies the layout attributes given on the paragraph itself. They are stored from
            // index 0, so kXmlTextAlign lands in layout[0]; FillSubtitleDocument subtracts the
            // same offset when it reads them.
            for (int f = kXmlTextAlign; f < kXmlStyleFieldCount; ++f)
                paragraph->layout[f - kXmlTextAlign] = FindXmlAttribute(attributes, kXmlStyleFieldNames[f]);
            // The element's whole content is flattened into override text here, so the search does
            // not go down into it; a text element nested in this one adds to the same cue instead
            // of making a second.
            paragraph->text = ConvertXmlInline(child.Get(), depth + 1);
            paragraphs.push_back(std::move(paragraph));
        } else if (depth + 1 < kMaxXmlDepth) {
            // The recursion stops short of kMaxXmlDepth, which bounds the stack used for a deeply
            // nested file; paragraphs below that level are not collected.
            FindParagraphs(child.Get(), depth + 1, timing, paragraphs);
        }
    }
}

// One timed element below the body (depth is its nesting level).
void ReadTimedElement(IXMLDOMNode* node, int depth, std::vector<std::unique_ptr<XmlCaptionParagraph>>& paragraphs)
{
    XmlAttributeList attributes = ReadXmlAttributes(node);
    std::wstring begin = FindXmlAttribute(attributes, kStartAttribute);
    std::wstring end = FindXmlAttribute(attributes, kEndAttribute);
    std::wstring duration = FindXmlAttribute(attributes, kDurationAttribute);
    // A start is required, along with either a stop or a duration. Without them the element is
    // dropped together with the paragraphs inside it.
    if (begin.empty() || (end.empty() && duration.empty()))
        return;
    ParagraphTiming timing;
    timing.start = ParseXmlClockTime(begin);
    // A stop time takes precedence; the duration is looked at only when there is none.
    if (!end.empty()) {
        timing.end = ParseXmlClockTime(end);
    } else {
        int32_t length = ParseXmlClockTime(duration);
        // The sum is made in 64 bits and capped, since two large 32-bit times could overflow. A
        // negative length is passed on as -1 for the test below. That test needs start as well: an
        // unreadable start of -1 plus a length of 500 would give an end of 499, which looks valid.
        timing.end = length < 0 ? -1
                                : static_cast<int32_t>(std::min<int64_t>(int64_t{timing.start} + length, INT32_MAX));
    }
    // A time that does not read places nothing (rather than at -1).
    if (timing.start < 0 || timing.end < 0)
        return;
    FindParagraphs(node, depth, timing, paragraphs);
}

// Joins the converted children in document order. It and ConvertXmlInline call each other, and the
// depth + 1 passed here is what lets the limit there end the recursion.
std::wstring ConvertChildren(IXMLDOMNode* node, int depth)
{
    std::wstring text;
    for (ComPtr<IXMLDOMNode> child = FirstXmlChild(node); child; child = NextXmlSibling(child.Get()))
        text += ConvertXmlInline(child.Get(), depth + 1);
    return text;
}

// Wraps the converted children in opening tags for the attributes present and matching resets
// after them: size="20" around "Hi" gives {\fs20}Hi{\fs}. A span without known attributes yields
// just its content.
std::wstring ConvertSpan(IXMLDOMNode* node, int depth)
{
    XmlStyleFields fields;
    ReadStyleFields(ReadXmlAttributes(node), fields);
    std::wstring open;
    std::wstring close;
    for (const SpanValueTag& tag : kSpanValueTags) {
        if (fields[tag.field].empty())
            continue;
        open += tag.open;
        // The value is free text from the file placed inside braces, where a '}' of its own would
        // end the tag early; hence the pass through StripOverrideSyntax.
        open += StripOverrideSyntax(fields[tag.field]);
        open += L'}';
        close += tag.reset;
    }
    for (int index = 1; index <= 4; ++index) {
        const std::wstring& value = fields[kSpanColors[index - 1]];
        if (value.empty())
            continue;
        // The colour tag takes six hexadecimal digits, so the top byte is masked off: a parsed
        // value of 0x800000FF at index 1 is written as {\1c&H0000FF&}.
        open += Format(L"{\\%dc&H%06X&}", index, ParseXmlColor(value) & 0xFFFFFFu);
        close += Format(L"{\\%dc}", index);
    }
    return open + ConvertChildren(node, depth) + close;
}

} // namespace

// Turns one node and what lies below it into cue text with override tags. Text is normalised,
// known elements become tags around their content, and the rest contributes only its content.
// Called with the paragraph element itself, it falls through to the last line and converts the
// children.
std::wstring ConvertXmlInline(IXMLDOMNode* node, int depth)
{
    // Content nested deeper than the limit is dropped without an error, while the text around it
    // stays.
    if (!node || depth > kMaxXmlDepth)
        return {};
    DOMNodeType type = GetXmlNodeType(node);
    if (type == NODE_TEXT || type == NODE_CDATA_SECTION)
        return NormalizeXmlText(node);
    // Comments and processing instructions end up here; they have no children and so add nothing.
    if (type != NODE_ELEMENT)
        return ConvertChildren(node, depth);
    std::wstring name = GetXmlNodeName(node);
    for (const FormattingTag& tag : kFormattingTags) {
        if (name == tag.element)
            return tag.open + ConvertChildren(node, depth) + tag.close;
    }
    if (name == kSpanElement)
        return ConvertSpan(node, depth);
    if (name == kTimingElement) {
        // Milliseconds in the file, centiseconds in the karaoke tag. The
        // element is usually empty; text inside it is kept after the tag.
        int32_t ms = std::max(ReadXmlInteger(GetXmlAttribute(node, kTimingAttribute)), 0);
        // Integer division drops the remainder: t="255" gives {\k25}. The lower bound of 0 above
        // keeps a negative time from producing a negative karaoke length.
        return Format(L"{\\k%d}", ms / 10) + ConvertChildren(node, depth);
    }
    // A break yields the hard line break \N, and content inside the element is ignored.
    if (name == kLineBreakElement)
        return kLineBreak;
    return ConvertChildren(node, depth);
}

CXmlCaptionDocument::CXmlCaptionDocument() = default;
CXmlCaptionDocument::~CXmlCaptionDocument() = default;

// Empties the records before looking at the root, so a rejected root leaves no data of an earlier
// parse behind. True says only that the root is the expected element; a file without styles or
// paragraphs succeeds too. CompleteStyles has to follow, as styles and paragraphs are still as
// written in the file.
bool CXmlCaptionDocument::ParseTree(IXMLDOMNode* root)
{
    head = XmlCaptionHead();
    styles.clear();
    regions.clear();
    paragraphs.clear();
    if (!root || !IsElement(root) || GetXmlNodeName(root) != kTopElement)
        return false;
    // Sections may come in any order and may repeat: items of repeated sections are appended to
    // the same lists.
    for (ComPtr<IXMLDOMNode> child = FirstXmlChild(root); child; child = NextXmlSibling(child.Get())) {
        if (!IsElement(child.Get()))
            continue;
        std::wstring name = GetXmlNodeName(child.Get());
        if (name == kHeadElement) {
            ReadHead(child.Get(), head);
            continue;
        }
        // The flags tie each item to its section, so that a style element is accepted only inside
        // styles and a subtitle element only inside subtitles.
        const bool isStyles = name == kStylesElement;
        const bool isEffects = name == kEffectsElement;
        const bool isBody = name == kBodyElement;
        if (!isStyles && !isEffects && !isBody)
            continue;
        for (ComPtr<IXMLDOMNode> item = FirstXmlChild(child.Get()); item; item = NextXmlSibling(item.Get())) {
            if (!IsElement(item.Get()))
                continue;
            std::wstring itemName = GetXmlNodeName(item.Get());
            if (isStyles && itemName == kStyleElement) {
                auto style = std::make_unique<XmlCaptionStyle>();
                ReadStyleElement(item.Get(), style->id, style->fields);
                styles.push_back(std::move(style));
            } else if (isEffects && itemName == kEffectElement) {
                auto region = std::make_unique<XmlCaptionRegion>();
                ReadStyleElement(item.Get(), region->id, region->fields);
                regions.push_back(std::move(region));
            } else if (isBody && itemName == kTimedElement) {
                // The 2 is the item's nesting level, counting the root as 0 and the section as 1;
                // FindParagraphs and ConvertXmlInline count on from it.
                ReadTimedElement(item.Get(), 2, paragraphs);
            }
        }
    }
    return true;
}

// Runs after the whole tree is read, because the default style may stand behind styles that take
// values from it.
void CXmlCaptionDocument::CompleteStyles()
{
    const XmlCaptionStyle* defaults = nullptr;
    // The first style whose id matches in any letter case supplies the defaults. Without one the
    // gaps stay and only the paragraphs below are completed.
    for (const auto& style : styles) {
        if (EqualsNoCase(style->id, kXmlDefaultStyleId)) {
            defaults = style.get();
            break;
        }
    }
    if (defaults) {
        for (const auto& style : styles) {
            // Styles with the default id are left out, which also keeps defaults from being copied
            // onto itself.
            if (EqualsNoCase(style->id, kXmlDefaultStyleId))
                continue;
            for (int f = 0; f < kXmlStyleFieldCount; ++f) {
                // Only missing fields are filled: with size 24 in the default style, a style
                // without a size gets 24 while one with size 30 keeps it.
                if (style->fields[f].empty())
                    style->fields[f] = defaults->fields[f];
            }
        }
    }
    for (const auto& paragraph : paragraphs) {
        // A paragraph that names no style gets the default id; one that names an unknown style
        // keeps that name.
        if (paragraph->styleId.empty())
            paragraph->styleId = kXmlDefaultStyleId;
    }
}

bool CXmlCaptionDocument::LoadBytes(std::string bytes)
{
    // Declared before the interface pointers so that it is destroyed after them: they must be
    // released before COM is uninitialised on this thread.
    CComThreadScope com;
    if (!com.IsUsable())
        return false;
    ComPtr<IXMLDOMDocument2> dom;
    if (FAILED(CreateXmlDomDocument(dom)))
        return false;
    // Both calls edit the bytes in place without changing their length, and both must come before
    // the load, since the parser would reject a prohibited document type declaration.
    ShortenXmlDeclarationVersion(bytes);
    BlankDocumentTypeDeclaration(bytes);
    if (!LoadXmlDomBytes(dom.Get(), bytes))
        return false;
    ComPtr<IXMLDOMElement> top;
    // Compared with S_OK rather than tested with FAILED, because a document without a root element
    // answers S_FALSE, which is a success code.
    if (dom->get_documentElement(top.GetAddressOf()) != S_OK || !top)
        return false;
    ComPtr<IXMLDOMNode> root;
    // The tree helpers take IXMLDOMNode pointers, so the root element is asked for that interface.
    if (FAILED(top->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(root.GetAddressOf()))) || !root)
        return false;
    if (!ParseTree(root.Get()))
        return false;
    CompleteStyles();
    return true;
}

// Reads the whole file into memory and hands it to LoadBytes. An empty file, one above
// kMaxXmlFileBytes or one that cannot be rewound is refused before memory is allocated.
bool CXmlCaptionDocument::Load(CEncodedTextFile& file)
{
    const int64_t length = file.GetLength();
    if (length <= 0 || length > kMaxXmlFileBytes || file.Seek(0, kSeekBegin) != 0)
        return false;
    std::string bytes;
    // Puts the byte-order mark back in front of the content so that the parser can tell the
    // encoding from it. A file without a mark goes to the default case and is passed on unmarked,
    // leaving the encoding to its XML declaration.
    switch (file.GetMarkLength() > 0 ? file.GetEncoding() : TextEncodingAnsi) {
    case TextEncodingUtf8:
        bytes = "\xEF\xBB\xBF";
        break;
    case TextEncodingUtf16Le:
        bytes = "\xFF\xFE";
        break;
    case TextEncodingUtf16Be:
        bytes = "\xFE\xFF";
        break;
    default:
        break;
    }
    const size_t mark = bytes.size();
    bytes.resize(mark + static_cast<size_t>(length));
    size_t have = 0;
    // A read may deliver less than asked for, so reading goes on until the length is reached or a
    // read returns nothing.
    while (have < static_cast<size_t>(length)) {
        uint32_t got = file.Read(bytes.data() + mark + have, static_cast<uint32_t>(length - have));
        if (got == 0)
            break;
        have += got;
    }
    // Cuts off the part that was not filled; otherwise the zero bytes from the first resize would
    // follow the XML when reading stops early.
    bytes.resize(mark + have);
    return LoadBytes(std::move(bytes));
}

} // namespace sl
