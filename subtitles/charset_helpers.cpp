#include "subtitles/charset_helpers.h"

#include "platform/wide_string.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace sl {

namespace {

// What one code page does to single bytes: which bytes lead a two-byte
// character, and what each other byte decodes to. Built once per code page
// and kept for the process, so that decoding and searching do not call
// into the system for every byte.
struct CodePageTable {
    UINT codePage = 0;
    bool isLead[256] = {};
    wchar_t single[256] = {};
};

const CodePageTable& GetCodePageTable(UINT codePage)
{
    static std::mutex lock;
    static std::map<UINT, std::unique_ptr<CodePageTable>> tables;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CodePageTable>& slot = tables[codePage];
    if (!slot) {
        auto table = std::make_unique<CodePageTable>();
        table->codePage = codePage;
        for (int b = 0; b < 256; ++b) {
            table->isLead[b] = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != FALSE;
            char byte = static_cast<char>(b);
            wchar_t decoded = 0;
            // A byte that does not convert keeps its raw value.
            if (MultiByteToWideChar(codePage, 0, &byte, 1, &decoded, 1) != 1)
                decoded = static_cast<wchar_t>(b);
            table->single[b] = decoded;
        }
        slot = std::move(table);
    }
    return *slot;
}

// Charset values from tags are clamped to what a GDI charset can be.
constexpr unsigned kMaxCharset = 255;

// The table of a charset's code page without taking the lock: every
// decoding call and every charset tag asks for one.
const CodePageTable& TableForCharset(int charset)
{
    static std::atomic<const CodePageTable*> byCharset[kMaxCharset + 1] = {};
    if (charset < 0 || charset > static_cast<int>(kMaxCharset))
        return GetCodePageTable(CodePageFromCharset(charset));
    const CodePageTable* table = byCharset[charset].load(std::memory_order_acquire);
    if (!table) {
        table = &GetCodePageTable(CodePageFromCharset(charset));
        byCharset[charset].store(table, std::memory_order_release);
    }
    return *table;
}
constexpr size_t kCharsetTagLength = 3;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The charset tag at text[i], with at least one character after it.
bool IsCharsetTagAt(std::wstring_view text, size_t i)
{
    return i + kCharsetTagLength < text.size() && text.compare(i, kCharsetTagLength, kCharsetTag) == 0;
}

// The charset given by the digits after a tag at text[i], or fallback when
// no digit follows it.
int CharsetAfterTag(std::wstring_view text, size_t i, int fallback)
{
    size_t at = i + kCharsetTagLength;
    if (at >= text.size() || !IsDigit(text[at]))
        return fallback;
    unsigned value = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        value = value * 10 + (text[at] - L'0');
        if (value > kMaxCharset)
            value = kMaxCharset + 1; // saturates, clamped below
    }
    return static_cast<int>(value > kMaxCharset ? kMaxCharset : value);
}

// Walks text the way the override language reads it: unit by unit (a
// double-byte character in byte text is one unit, so its trail byte is never
// a brace or a backslash), knowing whether the unit lies inside an override
// block and which code page is current after charset tags.
//
// A block runs from a '{' to the next '}'; a '{' with no '}' after it opens
// no block, and neither does any later '{'. Unicode text has no lead bytes
// and no charset switching.
class COverrideWalker {
public:
    COverrideWalker(std::wstring_view text, bool isUnicode, int charset)
        : m_text(text), m_isUnicode(isUnicode), m_baseCharset(charset)
    {
        if (!isUnicode)
            m_table = &TableForCharset(charset);
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    size_t Position() const { return m_pos; }
    wchar_t Char() const { return m_text[m_pos]; }
    // A lead byte: this unit is the lead and the byte after it (when there
    // is one).
    bool IsLeadUnit() const { return IsLead(Char()); }
    size_t UnitLength() const { return IsLeadUnit() ? (m_pos + 1 < m_text.size() ? 2 : 1) : 1; }
    bool InBlock() const { return m_inBlock; }
    const CodePageTable* Table() const { return m_table; }

    void Advance()
    {
        if (IsLeadUnit()) {
            m_pos += UnitLength();
            return;
        }
        wchar_t c = Char();
        if (m_inBlock) {
            if (m_pos == m_blockEnd)
                m_inBlock = false;
            else if (c == L'\\' && !m_isUnicode && IsCharsetTagAt(m_text, m_pos))
                SwitchCharset(CharsetAfterTag(m_text, m_pos, m_baseCharset));
        } else if (c == L'{' && !m_noCloser) {
            size_t close = FindCloser(m_pos + 1);
            if (close == std::wstring_view::npos) {
                m_noCloser = true;
            } else {
                m_inBlock = true;
                m_blockEnd = close;
            }
        }
        ++m_pos;
    }

private:
    bool IsLead(wchar_t c) const { return m_table && m_table->isLead[c & 0xFF]; }

    void SwitchCharset(int charset) { m_table = &TableForCharset(charset); }

    // The '}' that closes a block whose content starts at from, walking the
    // content as Advance will (charset tags included).
    size_t FindCloser(size_t from) const
    {
        const CodePageTable* table = m_table;
        for (size_t i = from; i < m_text.size();) {
            wchar_t c = m_text[i];
            if (table && table->isLead[c & 0xFF]) {
                i += 2;
                continue;
            }
            if (c == L'}')
                return i;
            if (c == L'\\' && !m_isUnicode && IsCharsetTagAt(m_text, i))
                table = &TableForCharset(CharsetAfterTag(m_text, i, m_baseCharset));
            ++i;
        }
        return std::wstring_view::npos;
    }

    std::wstring_view m_text;
    bool m_isUnicode;
    int m_baseCharset;
    const CodePageTable* m_table = nullptr;
    size_t m_pos = 0;
    bool m_inBlock = false;
    size_t m_blockEnd = 0;
    bool m_noCloser = false;
};

// The charset in force after an override block that is read starting with
// charset current: each charset tag in it switches, so the last one counts.
int CharsetAfterBlock(std::wstring_view block, int current, int baseCharset)
{
    const CodePageTable* table = &TableForCharset(current);
    for (size_t i = 0; i < block.size();) {
        wchar_t c = block[i];
        if (table->isLead[c & 0xFF]) {
            i += 2;
            continue;
        }
        if (c == L'\\' && IsCharsetTagAt(block, i)) {
            current = CharsetAfterTag(block, i, baseCharset);
            table = &TableForCharset(current);
        }
        ++i;
    }
    return current;
}

void AppendDecoded(std::wstring& out, std::wstring_view byteText, const CodePageTable& table)
{
    for (size_t i = 0; i < byteText.size();) {
        wchar_t c = byteText[i];
        if (c > 0xFF) {
            out += c; // already a decoded character
            ++i;
            continue;
        }
        if (!table.isLead[c]) {
            out += table.single[c];
            ++i;
            continue;
        }
        if (i + 1 >= byteText.size() || byteText[i + 1] > 0xFF) {
            out += c; // a lead byte without its trail keeps its raw value
            ++i;
            continue;
        }
        char pair[2] = {static_cast<char>(c), static_cast<char>(byteText[i + 1])};
        wchar_t decoded[2];
        int n = MultiByteToWideChar(table.codePage, 0, pair, 2, decoded, 2);
        if (n > 0) {
            out.append(decoded, n);
        } else {
            out += c;
            out += byteText[i + 1];
        }
        i += 2;
    }
}

} // namespace

UINT CodePageFromCharset(int charset)
{
    // TranslateCharsetInfo answers the same for the whole process: keep the
    // answer for each of the 256 charsets, stored as code page + 1 so that 0
    // means "not asked yet".
    static std::atomic<UINT> cache[kMaxCharset + 1] = {};
    if (charset < 0 || charset > static_cast<int>(kMaxCharset))
        return 0;
    UINT known = cache[charset].load(std::memory_order_relaxed);
    if (known != 0)
        return known - 1;
    CHARSETINFO info = {};
    UINT codePage = 0;
    if (TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<UINT_PTR>(charset)), &info, TCI_SRCCHARSET))
        codePage = info.ciACP;
    cache[charset].store(codePage + 1, std::memory_order_relaxed);
    return codePage;
}

int FindCharOutsideOverrides(std::wstring_view text, wchar_t ch, int start, bool isUnicode, int charset)
{
    size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    if (isUnicode) {
        size_t at = text.find(ch, from);
        return at == std::wstring_view::npos ? -1 : static_cast<int>(at);
    }
    for (COverrideWalker walker(text, false, charset); !walker.AtEnd(); walker.Advance()) {
        if (!walker.IsLeadUnit() && walker.Position() >= from && walker.Char() == ch)
            return static_cast<int>(walker.Position());
    }
    return -1;
}

std::vector<size_t> FindAllOutsideOverrides(std::wstring_view text, wchar_t ch, bool isUnicode, int charset)
{
    std::vector<size_t> found;
    if (isUnicode) {
        for (size_t at = text.find(ch); at != std::wstring_view::npos; at = text.find(ch, at + 1))
            found.push_back(at);
        return found;
    }
    for (COverrideWalker walker(text, false, charset); !walker.AtEnd(); walker.Advance()) {
        if (!walker.IsLeadUnit() && walker.Char() == ch)
            found.push_back(walker.Position());
    }
    return found;
}

std::wstring ReDecodeWithCharset(std::wstring_view byteText, int charset)
{
    std::wstring out;
    out.reserve(byteText.size());
    AppendDecoded(out, byteText, TableForCharset(charset));
    return out;
}

std::wstring ReDecodeOverrideSegments(std::wstring_view byteText, int charset)
{
    std::wstring out;
    out.reserve(byteText.size());
    const CodePageTable& baseTable = TableForCharset(charset);
    int current = charset;
    std::wstring_view rest = byteText;
    while (!rest.empty()) {
        const CodePageTable& table = TableForCharset(current);
        int open = FindCharOutsideOverrides(rest, L'{', 0, false, current);
        if (open < 0) {
            AppendDecoded(out, rest, table);
            break;
        }
        AppendDecoded(out, rest.substr(0, open), table);
        rest.remove_prefix(open);
        int close = FindCharOutsideOverrides(rest, L'}', 0, false, current);
        if (close < 0) {
            AppendDecoded(out, rest, table); // no block: the rest is text
            break;
        }
        std::wstring_view block = rest.substr(0, close + 1);
        current = CharsetAfterBlock(block, current, charset);
        AppendDecoded(out, block, baseTable);
        rest.remove_prefix(block.size());
    }
    return out;
}

std::wstring StripOverrideSyntax(std::wstring_view value)
{
    std::wstring out;
    out.reserve(value.size());
    for (wchar_t c : value) {
        if (c != L'{' && c != L'}' && c != L'\\')
            out += c;
    }
    return out;
}

std::wstring StripOverrideBlocks(std::wstring_view text, bool isUnicode, int charset)
{
    // One walk does the three escape replacements and the block removal, so
    // that an escape is never taken from a trail byte and a charset tag in a
    // removed block still decides how the text after it is read. An escape
    // split by a block ("\{...}N") stays literal, as the renderer shows it.
    std::wstring out;
    out.reserve(text.size());
    COverrideWalker walker(text, isUnicode, charset);
    while (!walker.AtEnd()) {
        size_t pos = walker.Position();
        if (walker.IsLeadUnit()) {
            out.append(text.substr(pos, walker.UnitLength()));
            walker.Advance();
            continue;
        }
        wchar_t c = walker.Char();
        if (c == L'{') {
            walker.Advance();
            if (!walker.InBlock()) {
                out += c; // no '}' follows: kept as text
                continue;
            }
            while (!walker.AtEnd() && walker.InBlock())
                walker.Advance();
            continue;
        }
        if (c == L'\\' && pos + 1 < text.size()) {
            wchar_t next = text[pos + 1];
            if (next == L'N' || next == L'n' || next == L'h') {
                out += next == L'h' ? L' ' : L'\n';
                walker.Advance();
                walker.Advance();
                continue;
            }
        }
        out += c;
        walker.Advance();
    }
    // Blanks at a line break are not drawn; drop one on each side.
    ReplaceAll(out, L" \n", L"\n");
    ReplaceAll(out, L"\n ", L"\n");
    return out;
}

std::wstring ReplaceTextEscapes(std::wstring_view text)
{
    static const wchar_t* const kPairs[][2] = {
        {L"<i>", L"{\\i1}"}, {L"</i>", L"{\\i0}"}, {L"<b>", L"{\\b1}"},
        {L"</b>", L"{\\b0}"}, {L"<u>", L"{\\u1}"}, {L"</u>", L"{\\u0}"},
    };
    std::wstring out(text);
    for (const auto& pair : kPairs)
        ReplaceAll(out, pair[0], pair[1]);
    return out;
}

std::wstring SplitAtChar(std::wstring_view text, wchar_t separator, int limit, std::vector<std::wstring>& parts)
{
    parts.clear();
    size_t begin = 0;
    for (;;) {
        bool lastAllowed = limit > 0 && static_cast<int>(parts.size()) == limit - 1;
        size_t at = lastAllowed ? std::wstring_view::npos : text.find(separator, begin);
        if (at == std::wstring_view::npos) {
            parts.push_back(Trim(text.substr(begin)));
            break;
        }
        parts.push_back(Trim(text.substr(begin, at - begin)));
        begin = at + 1;
    }
    return parts.front();
}

std::wstring JoinWithNewlines(const std::vector<std::wstring>& parts)
{
    std::wstring out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += L'\n';
        out += parts[i];
    }
    return out;
}

} // namespace sl
