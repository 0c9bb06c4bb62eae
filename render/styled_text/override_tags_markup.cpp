// The HTML-like tags of SubRip-style cue text: <b>, <i>, <u>, <s> and their
// long forms, <font face= size= color= ...>, the karaoke tag <k t=ms> and
// comments.
#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "platform/saturating_math.h"
#include "render/styled_text/entry_layout.h"
#include "render/styled_text/override_tags.h"
#include "render/styled_text/text_item_base.h"
#include "subtitles/named_colors.h"

namespace sl {

namespace {

// Fixed texts of the markup.
constexpr wchar_t kCommentMarker[] = L"!--";
constexpr wchar_t kTrimmedCharacters[] = L" \t/";
constexpr wchar_t kKaraokeTagName[] = L"k";
constexpr wchar_t kKaraokeTimeAttribute[] = L"t";

enum MarkupTag { kTagNone, kTagIgnored, kTagBold, kTagItalic, kTagUnderline, kTagStrikeOut, kTagFont, kTagKaraoke };

struct MarkupName {
    const wchar_t* name;
    MarkupTag tag;
};

// In lookup order: one name accepted and ignored, two for bold, two for
// italic, one for underline, three for strike-out, the font tag, karaoke.
constexpr MarkupName kMarkupNames[] = {
    {L"span", kTagIgnored}, {L"b", kTagBold},       {L"strong", kTagBold},    {L"i", kTagItalic},
    {L"em", kTagItalic},    {L"u", kTagUnderline},  {L"s", kTagStrikeOut},    {L"strike", kTagStrikeOut},
    {L"del", kTagStrikeOut}, {L"font", kTagFont},   {kKaraokeTagName, kTagKaraoke},
};

std::wstring Lower(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

bool IsTrimmed(wchar_t c)
{
    for (const wchar_t* p = kTrimmedCharacters; *p; ++p)
        if (*p == c)
            return true;
    return false;
}

// Every name of kMarkupNames is at most this long, so a longer name is none
// of them and is not copied: a cue of thousands of '<' before one far '>'
// would otherwise copy the rest of the cue once per '<'.
constexpr size_t kLongestMarkupName = 6;

MarkupTag LookUp(std::wstring_view name)
{
    if (name.size() > kLongestMarkupName)
        return kTagNone;
    const std::wstring lower = Lower(name);
    for (const MarkupName& entry : kMarkupNames)
        if (lower == entry.name)
            return entry.tag;
    return kTagNone;
}

// The tag's kind, and the text after its name where attributes are read.
struct MarkupHead {
    bool closing = false;
    MarkupTag tag = kTagNone;
    std::wstring_view rest;
};

MarkupHead ReadMarkupHead(std::wstring_view tag)
{
    MarkupHead head;
    tag = TrimTagText(tag);
    head.closing = !tag.empty() && tag[0] == L'/';
    size_t first = 0, last = tag.size();
    while (first < last && IsTrimmed(tag[first]))
        ++first;
    while (last > first && IsTrimmed(tag[last - 1]))
        --last;
    tag = tag.substr(first, last - first);

    const size_t blank = tag.substr(0, kLongestMarkupName + 1).find_first_of(L" \t");
    if (blank == std::wstring_view::npos && tag.size() > kLongestMarkupName)
        return head;
    head.tag = LookUp(tag.substr(0, blank));
    head.rest = blank == std::wstring_view::npos ? std::wstring_view() : tag.substr(blank);
    return head;
}

using MarkupAttributes = std::vector<std::pair<std::wstring, std::wstring>>;

// Names and values lowered, in the order written; a value may be quoted.
MarkupAttributes ReadMarkupAttributes(std::wstring_view rest)
{
    MarkupAttributes attributes;
    while (true) {
        const size_t equals = rest.find(L'=');
        if (equals == std::wstring_view::npos)
            break;
        std::wstring name = Lower(TrimTagText(rest.substr(0, equals)));
        size_t i = equals + 1;
        while (i < rest.size() && (rest[i] == L' ' || rest[i] == L'\t'))
            ++i;
        size_t end;
        std::wstring_view value;
        if (i < rest.size() && rest[i] == L'"') {
            end = rest.find(L'"', i + 1);
            value = rest.substr(i + 1, end == std::wstring_view::npos ? std::wstring_view::npos : end - i - 1);
            end = end == std::wstring_view::npos ? rest.size() : end + 1;
        } else {
            end = rest.find_first_of(L" \t", i);
            if (end == std::wstring_view::npos)
                end = rest.size();
            value = rest.substr(i, end - i);
        }
        attributes.emplace_back(std::move(name), Lower(TrimTagText(value)));
        rest = rest.substr(end);
    }
    return attributes;
}

// A colour attribute: a name of the colour table or 0xRRGGBB in hex (a
// leading "#" dropped), as style colour 0x00BBGGRR. A value that does not
// read as either is white.
uint32_t MarkupColor(std::wstring_view value)
{
    if (!value.empty() && value[0] == L'#')
        value.remove_prefix(1);
    uint32_t rgb = 0;
    if (!g_namedColorTable.Lookup(value, rgb)) {
        const bool hasDigit = !value.empty() && std::iswxdigit(value[0]);
        rgb = hasDigit ? (ReadTagHex(value) & 0xFFFFFF) : 0xFFFFFF;
    }
    return SwapRedBlue(rgb);
}

double Clamp(double v, double low, double high) { return std::clamp(v, low, high); }

void ApplyFontAttribute(const std::wstring& name, const std::wstring& value, StyleRecord& style,
                        const StyleRecord& base)
{
    using Limits = OverrideTagLimits;
    if (name == L"face") {
        style.faceName = value.substr(0, kMaxFaceNameLength);
    } else if (name == L"size") {
        const double n = ReadTagInt(value);
        double size = value[0] == L'+' || value[0] == L'-' ? style.fontSize + n : n;
        style.fontSize = size > 0 ? std::min(size, Limits::kMaxFontSize) : base.fontSize;
    } else if (name == L"color") {
        style.colors[kColorPrimary] = MarkupColor(value);
    } else if (name == L"outline-color") {
        style.colors[kColorBorder] = MarkupColor(value);
    } else if (name == L"shadow-color") {
        style.colors[kColorShadow] = MarkupColor(value);
    } else if (name == L"outline-level") {
        double width = 0;
        if (ReadTagReal(value, width))
            style.borderWidthX = style.borderWidthY = Clamp(width, 0.0, Limits::kMaxBorderWidth);
    } else if (name == L"shadow-level") {
        double depth = 0;
        if (ReadTagReal(value, depth))
            style.shadowDepthX = style.shadowDepthY =
                Clamp(depth, -Limits::kMaxShadowDepth, Limits::kMaxShadowDepth);
    }
}

} // namespace

bool IsMarkupKaraokeTag(std::wstring_view tag)
{
    const MarkupHead head = ReadMarkupHead(tag);
    return !head.closing && head.tag == kTagKaraoke;
}

bool CEntryLayoutBuilder::ParseMarkupTag(std::wstring_view tag, StyleRecord& style, const StyleRecord& base)
{
    if (TrimTagText(tag).substr(0, 3) == kCommentMarker)
        return true;
    const MarkupHead head = ReadMarkupHead(tag);
    const bool open = !head.closing;
    switch (head.tag) {
    case kTagNone:
        return false;
    case kTagIgnored:
        return true;
    case kTagBold:
        style.weight = open ? FW_BOLD : base.weight;
        return true;
    case kTagItalic:
        style.italic = open ? true : base.italic;
        return true;
    case kTagUnderline:
        style.underline = open ? true : base.underline;
        return true;
    case kTagStrikeOut:
        style.strikeOut = open ? true : base.strikeOut;
        return true;
    case kTagFont:
        if (open) {
            for (const auto& [name, value] : ReadMarkupAttributes(head.rest))
                if (!value.empty())
                    ApplyFontAttribute(name, value, style, base);
        } else {
            // Border widths and shadow depths stay: the closing tag only
            // undoes face, size and colours.
            style.faceName = base.faceName;
            style.fontSize = base.fontSize;
            for (int i = 0; i < 4; ++i)
                style.colors[i] = base.colors[i];
        }
        return true;
    case kTagKaraoke:
        if (!open)
            return true;
        if (const MarkupAttributes attributes = ReadMarkupAttributes(head.rest);
            attributes.size() == 1 && attributes[0].first == kKaraokeTimeAttribute) {
            state.karaokeKind = kKaraokeSweep;
            state.karaokeStart = state.karaokeEnd;
            const int64_t end = int64_t(state.karaokeEnd) + ReadTagInt(attributes[0].second);
            state.karaokeEnd = SaturateToInt32(end);
        }
        return true;
    }
    return false;
}

} // namespace sl
