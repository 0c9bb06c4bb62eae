#include "subtitles/markup/markup_parser.h"

#include <climits>
#include <cwctype>

namespace sl {

namespace {

// Tag and attribute names of the RealText-like markup.
constexpr std::wstring_view kBlockTag = L"time";
constexpr std::wstring_view kBeginAttribute = L"begin";
constexpr std::wstring_view kEndAttribute = L"end";
// <clear/> empties the window; style tags still open carry on after it.
constexpr std::wstring_view kClearTag = L"clear";
constexpr std::wstring_view kBoldTag = L"b";
constexpr std::wstring_view kItalicTag = L"i";
constexpr std::wstring_view kFontTag = L"font";
constexpr std::wstring_view kSizeAttribute = L"size";
constexpr std::wstring_view kLineBreakTag = L"br";
constexpr std::wstring_view kHeadTag = L"window";
constexpr std::wstring_view kSeenTag = L"center";
constexpr std::wstring_view kIgnoredTags[] = {L"required", L"pos"};

// What the rendered cue text holds for them.
constexpr std::wstring_view kLineBreakText = L"\n";
constexpr std::wstring_view kBoldOpenText = L"<b>";
constexpr std::wstring_view kBoldCloseText = L"</b>";
constexpr std::wstring_view kItalicOpenText = L"<i>";
constexpr std::wstring_view kItalicCloseText = L"</i>";
constexpr std::wstring_view kFontOpenText = L"<font";
constexpr std::wstring_view kFontCloseText = L"</font>";

// Delimiter sets. White space is the ASCII set only: in byte text (files
// without a byte-order mark) 0x85 and 0xA0 can be trail bytes of a
// double-byte character and must not split a name or a value.
constexpr std::wstring_view kSpaceChars = L" \t\r\n\v\f";
constexpr std::wstring_view kCommentEnd = L">";
constexpr std::wstring_view kNameDelimiters = L" \t\r\n\v\f/>";
constexpr std::wstring_view kAttributeNameDelimiters = L" \t\r\n\v\f=/>";
constexpr std::wstring_view kTextDelimiters = L"<";

// A tag with more attributes than this is read whole, but the rest are
// dropped: the renderer knows a handful, and thousands of distinct names
// would cost memory out of all proportion to the file.
constexpr size_t kMaxTagAttributes = 64;

// Clock field weights from the right: s, m, h, d.
constexpr int64_t kFieldWeightsMs[] = {1000, 60 * 1000, 60 * 60 * 1000, 24 * 60 * 60 * 1000};
constexpr size_t kMaxClockFields = sizeof(kFieldWeightsMs) / sizeof(kFieldWeightsMs[0]);

int32_t ClampToInt32(int64_t value)
{
    if (value < 0)
        return 0;
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

bool IsMarkupSpace(wchar_t c)
{
    return kSpaceChars.find(c) != std::wstring_view::npos;
}

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Like _wtoi: blanks, a sign, digits; the magnitude saturates at INT32_MAX.
int64_t ReadLeadingInt(std::wstring_view text)
{
    size_t i = 0;
    while (i < text.size() && IsMarkupSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > INT32_MAX)
            value = INT32_MAX;
    }
    return negative ? -value : value;
}

bool IsStyleTag(std::wstring_view name)
{
    return name == kBoldTag || name == kItalicTag || name == kFontTag;
}

// A plain size number outside the readable range is left out of the
// re-emitted font tag.
bool IsDroppedFontSize(std::wstring_view value)
{
    if (value.empty() || !IsDigit(value[0]))
        return false;
    int64_t n = ReadLeadingInt(value);
    return (n > 0 && n < CTagMarkupParser::kMinFontSize) || n > CTagMarkupParser::kMaxFontSize;
}

// A quote or '>' from the file would end the re-emitted tag early and turn
// the rest of the value into cue text.
void AppendTagSafe(std::wstring& out, std::wstring_view text)
{
    for (wchar_t c : text) {
        if (c != L'"' && c != L'>')
            out += c;
    }
}

} // namespace

std::wstring FoldMarkupNameCase(std::wstring_view name)
{
    std::wstring folded(name);
    for (wchar_t& c : folded)
        c = static_cast<wchar_t>(towlower(c));
    return folded;
}

int32_t ParseMarkupClockTime(std::wstring_view text)
{
    size_t dot = text.find(L'.');
    std::wstring_view clock = text.substr(0, dot);

    int64_t fields[kMaxClockFields] = {};
    size_t count = 0;
    for (size_t begin = 0;;) {
        if (count == kMaxClockFields)
            return 0;
        size_t colon = clock.find(L':', begin);
        std::wstring_view field =
            clock.substr(begin, colon == std::wstring_view::npos ? std::wstring_view::npos : colon - begin);
        fields[count++] = ReadLeadingInt(field);
        if (colon == std::wstring_view::npos)
            break;
        begin = colon + 1;
    }

    int64_t totalMs = 0;
    for (size_t i = 0; i < count; ++i)
        totalMs += fields[count - 1 - i] * kFieldWeightsMs[i];

    if (dot != std::wstring_view::npos) {
        // The fraction's first three digits, padded on the right: ".5" is
        // 500 ms, ".05" 50 ms, ".1234" 123 ms.
        int64_t fractionMs = 0;
        int digits = 0;
        for (size_t i = dot + 1; i < text.size() && digits < 3 && IsDigit(text[i]); ++i, ++digits)
            fractionMs = fractionMs * 10 + (text[i] - L'0');
        for (; digits < 3; ++digits)
            fractionMs *= 10;
        totalMs += fractionMs;
    }
    return ClampToInt32(totalMs);
}

bool CTagMarkupParser::SkipMarkupSpace()
{
    while (m_pos < m_input.size() && IsMarkupSpace(m_input[m_pos]))
        ++m_pos;
    return !AtEnd();
}

bool CTagMarkupParser::ReadMarkupUntilAny(std::wstring_view delimiters, std::wstring& out)
{
    size_t end = m_input.find_first_of(delimiters, m_pos);
    if (end == std::wstring_view::npos)
        end = m_input.size();
    out.append(m_input.substr(m_pos, end - m_pos));
    m_pos = end;
    return !AtEnd();
}

bool CTagMarkupParser::Parse(std::wstring_view markup)
{
    m_input = markup;
    m_pos = 0;
    m_failed = false;
    m_carried.reset();
    m_ownText.clear();
    m_hasContent = false;
    m_openTags.clear();
    m_openTagsSnapshot.reset();
    m_haveStart = m_haveEnd = m_pending = false;
    m_lastStart = m_lastEnd = 0;
    m_entryTextChars = 0;
    m_entryTextBudget = markup.size() > kMinEntryTextBudgetChars / 2 ? markup.size() * 2 : kMinEntryTextBudgetChars;

    while (!AtEnd()) {
        if (m_input[m_pos] == L'<') {
            MarkupTag tag;
            if (!ParseTag(tag))
                return false;
            HandleTag(tag);
        } else {
            MarkupTag item;
            bool atEnd = false;
            if (!ParseText(item, atEnd))
                return false;
            if (atEnd)
                break;
            AppendItem(item);
        }
        if (m_failed)
            return false;
    }

    if (m_pending) {
        int32_t end = ClampToInt32(int64_t(m_lastStart) + kDefaultDurationMs);
        return StoreEntry({m_lastStart, end});
    }
    if (m_haveStart && m_haveEnd)
        return StoreEntry({m_lastStart, m_lastEnd});
    return true;
}

bool CTagMarkupParser::ParseTag(MarkupTag& tag)
{
    if (m_input.size() - m_pos < 2 || m_input[m_pos] != L'<') {
        // Lenient: drop whatever comes before the next '<'.
        size_t next = m_input.find(L'<', m_pos);
        if (next == std::wstring_view::npos || m_input.size() - next < 2)
            return false;
        m_pos = next;
    }
    ++m_pos; // '<'

    if (m_input[m_pos] == L'!') {
        ++m_pos;
        tag.comment = true;
        // A comment without '>' runs to the end of the input.
        if (ReadMarkupUntilAny(kCommentEnd, tag.name))
            ++m_pos;
        return true;
    }

    if (!SkipMarkupSpace())
        return false;
    if (m_input[m_pos] == L'/') {
        tag.closing = true;
        ++m_pos;
    } else {
        tag.opening = true;
    }
    std::wstring name;
    if (!ReadMarkupUntilAny(kNameDelimiters, name))
        return false;
    tag.name = FoldMarkupNameCase(name);
    if (!ParseAttributes(tag))
        return false;
    if (m_input[m_pos] == L'/') {
        tag.closing = true;
        ++m_pos;
    }
    if (AtEnd())
        return false;
    if (m_input[m_pos] != L'>') {
        size_t close = m_input.find(L'>', m_pos);
        if (close == std::wstring_view::npos)
            return false;
        m_pos = close;
    }
    ++m_pos; // '>'
    return true;
}

bool CTagMarkupParser::ParseAttributes(MarkupTag& tag)
{
    // The next '=' or '>' once found: no '=' lies before it, so for the
    // value-less names in between it is found again without a rescan (a
    // tag of thousands of such names would otherwise cost their square).
    size_t nextStop = std::wstring_view::npos;
    for (;;) {
        if (!SkipMarkupSpace())
            return false;
        wchar_t c = m_input[m_pos];
        if (c == L'/' || c == L'>')
            return true;

        std::wstring name;
        if (!ReadMarkupUntilAny(kAttributeNameDelimiters, name))
            return false;
        if (!SkipMarkupSpace())
            return false;
        if (m_input[m_pos] != L'=') {
            // Lenient: look further for the '=', but never past the end of
            // the tag; a name without a value is dropped.
            if (nextStop == std::wstring_view::npos || nextStop < m_pos)
                nextStop = m_input.find_first_of(L"=>", m_pos);
            const size_t at = nextStop;
            if (at == std::wstring_view::npos)
                return false;
            if (m_input[at] == L'>')
                continue;
            m_pos = at;
        }
        ++m_pos; // '='
        if (!SkipMarkupSpace())
            return false;

        std::wstring value;
        wchar_t quote = m_input[m_pos];
        if (quote == L'"' || quote == L'\'') {
            ++m_pos;
            if (!ReadMarkupUntilAny(std::wstring_view(&quote, 1), value))
                return false;
            ++m_pos; // closing quote
        } else {
            // A plain value ends at white space, at '>' or at the "/>" of
            // an empty tag (a '/' inside, as in a path, stays).
            size_t end = m_pos;
            while (end < m_input.size()) {
                wchar_t v = m_input[end];
                if (IsMarkupSpace(v) || v == L'>' ||
                    (v == L'/' && end + 1 < m_input.size() && m_input[end + 1] == L'>'))
                    break;
                ++end;
            }
            value.assign(m_input.substr(m_pos, end - m_pos));
            m_pos = end;
            if (AtEnd())
                return false;
        }
        std::wstring key = FoldMarkupNameCase(name);
        if (tag.attributes.size() < kMaxTagAttributes || tag.attributes.count(key) != 0)
            tag.attributes[std::move(key)] = std::move(value);
    }
}

bool CTagMarkupParser::ParseText(MarkupTag& item, bool& atEnd)
{
    // Trailing white space is the end of the input, not a broken file.
    size_t begin = m_pos;
    atEnd = !SkipMarkupSpace();
    if (atEnd)
        return true;
    // The white space is kept: in "<b>bold</b> text" it parts two words.
    // AppendItem drops it where a block's text begins.
    m_pos = begin;
    item.textItem = true;
    ReadMarkupUntilAny(kTextDelimiters, item.name);
    return true;
}

void CTagMarkupParser::HandleTag(const MarkupTag& tag)
{
    if (tag.comment)
        return;
    const std::wstring& name = tag.name;
    if (name == kBlockTag) {
        HandleBlockTag(tag);
    } else if (IsStyleTag(name)) {
        if (tag.opening)
            PushOpenTag(tag);
        if (tag.closing)
            PopMatchingOpenTag(name);
        AppendItem(tag);
    } else if (name == kClearTag) {
        ResetItems();
    } else if (name == kHeadTag) {
        if (tag.opening)
            m_result.headTag = tag;
    } else if (name == kSeenTag) {
        m_result.seen = true;
    } else if (name == kIgnoredTags[0] || name == kIgnoredTags[1]) {
        // Known, and nothing to show.
    } else {
        AppendItem(tag);
    }
}

void CTagMarkupParser::HandleBlockTag(const MarkupTag& tag)
{
    auto timeOf = [&tag](std::wstring_view attribute) {
        auto it = tag.attributes.find(std::wstring(attribute));
        return it == tag.attributes.end() ? 0 : ParseMarkupClockTime(it->second);
    };
    int32_t start = timeOf(kBeginAttribute);
    int32_t end = timeOf(kEndAttribute);

    // The items collected so far are the previous block's text.
    bool stored = true;
    if (m_pending) {
        int32_t previousEnd =
            start > m_lastStart ? start : ClampToInt32(int64_t(m_lastStart) + kDefaultDurationMs);
        stored = StoreEntry({m_lastStart, previousEnd});
        m_pending = false;
    } else if (m_haveStart && m_haveEnd) {
        stored = StoreEntry({m_lastStart, m_lastEnd});
    }
    if (!stored) {
        m_failed = true;
        return;
    }

    m_lastStart = start;
    m_haveStart = true;
    if (end >= 1) {
        m_lastEnd = end;
        m_haveEnd = true;
    } else {
        m_pending = true;
    }
    // Each block shows only its own items, after the tags still open.
    ResetItems();
}

void CTagMarkupParser::AppendItem(const MarkupTag& item)
{
    if (item.textItem && !m_hasContent) {
        // White space before a block's first text is only the layout of the
        // file (line ends became blanks).
        std::wstring_view text = item.name;
        size_t first = 0;
        while (first < text.size() && IsMarkupSpace(text[first]))
            ++first;
        if (first == text.size())
            return;
        m_ownText.append(text.substr(first));
        m_hasContent = true;
        return;
    }
    m_ownText += RenderTag(item);
}

bool CTagMarkupParser::RenderItems(std::wstring& text)
{
    text.clear();
    if (!m_hasContent)
        return true; // tags alone give no entry
    uint64_t length = m_ownText.size();
    if (m_carried) {
        for (const auto& piece : *m_carried)
            length += piece->size();
    }
    if (length > m_entryTextBudget - m_entryTextChars)
        return false;
    m_entryTextChars += static_cast<size_t>(length);
    text.reserve(static_cast<size_t>(length));
    if (m_carried) {
        for (const auto& piece : *m_carried)
            text += *piece;
    }
    text += m_ownText;
    return true;
}

bool CTagMarkupParser::StoreEntry(MarkupEntryKey key)
{
    std::wstring text;
    if (!RenderItems(text))
        return false;
    if (!text.empty())
        m_result.entries[key] = std::move(text);
    return true;
}

void CTagMarkupParser::ResetItems()
{
    if (!m_openTagsSnapshot) {
        auto snapshot = std::make_shared<CarriedText>();
        snapshot->reserve(m_openTags.size());
        for (const OpenTag& open : m_openTags)
            snapshot->push_back(open.rendered);
        m_openTagsSnapshot = std::move(snapshot);
    }
    m_carried = m_openTagsSnapshot;
    m_ownText.clear();
    m_hasContent = false;
}

void CTagMarkupParser::PushOpenTag(const MarkupTag& tag)
{
    if (m_openTags.size() >= kMaxOpenTags)
        return;
    MarkupTag opening = tag;
    opening.closing = false; // "<b/>" is closed again at once; carry only the opening
    m_openTags.push_back({tag.name, std::make_shared<const std::wstring>(RenderTag(opening))});
    m_openTagsSnapshot.reset();
}

void CTagMarkupParser::PopMatchingOpenTag(const std::wstring& name)
{
    for (size_t i = m_openTags.size(); i-- > 0;) {
        if (m_openTags[i].name == name) {
            m_openTags.erase(m_openTags.begin() + static_cast<ptrdiff_t>(i));
            m_openTagsSnapshot.reset();
            return;
        }
    }
}

std::wstring CTagMarkupParser::RenderTag(const MarkupTag& tag) const
{
    if (tag.textItem)
        return tag.name;
    const std::wstring& name = tag.name;
    std::wstring out;
    if (name == kLineBreakTag) {
        out = kLineBreakText;
    } else if (name == kBoldTag || name == kItalicTag) {
        bool bold = name == kBoldTag;
        if (tag.opening)
            out += bold ? kBoldOpenText : kItalicOpenText;
        if (tag.closing)
            out += bold ? kBoldCloseText : kItalicCloseText;
    } else if (name == kFontTag) {
        if (tag.opening) {
            out += kFontOpenText;
            for (const auto& [attribute, value] : tag.attributes) {
                if (attribute == kSizeAttribute && IsDroppedFontSize(value))
                    continue;
                out += L' ';
                AppendTagSafe(out, attribute);
                out += L"=\"";
                AppendTagSafe(out, value);
                out += L'"';
            }
            out += L'>';
        }
        if (tag.closing)
            out += kFontCloseText;
    }
    return out;
}

} // namespace sl
