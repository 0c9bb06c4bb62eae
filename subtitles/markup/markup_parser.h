// CTagMarkupParser: the parser of the RealText-like timed-text markup.
//
// The markup is a stream of tags and text:
//   <window ...>                     head of the file (kept, not used)
//   <time begin="0:01.5" end="3"/>   a timing block: the text up to the next
//                                    block tag is shown from begin to end
//   <clear/>                         empties what the block has shown so far
//   <b> </b> <i> </i>                bold and italic
//   <font color= size= face=> </font>
//   <br/>                            line break
// Style tags may stay open across blocks and <clear/>: each block's text
// begins with the tags still open where it starts.
//
// Parse turns a whole file (joined into one string) into a sorted map from
// (start ms, end ms) to the cue text. In that text line breaks are line
// feeds, bold and italic are "<b>" "</b>" "<i>" "</i>" (the SubRip escapes
// that ReplaceTextEscapes turns into override tags) and font tags stay
// HTML-like tags for the renderer.
//
// The parser is always lenient, as real files need: text before a tag's
// '>' that is not an attribute is skipped, a name without '=' is dropped,
// and white space at the end of the input is simply the end.
//
// Hostile input: every scan is bounded by the input, the open-tag stack is
// capped, times saturate, and the entries' total text has a budget; a file
// that would exceed it fails instead of exhausting memory.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl {

// One tag or text item of the markup.
struct MarkupTag {
    std::wstring name;  // tag name in lower case; the text of a text item; a comment's content
    bool opening = false; // '<name'; with closing too for '<name/>'
    bool closing = false; // '</name', or '/' before '>'
    bool comment = false; // '<!...>'
    bool textItem = false;
    std::map<std::wstring, std::wstring> attributes; // lower-case name -> value
};

// (start ms, end ms), ordered by start, then end.
using MarkupEntryKey = std::pair<int32_t, int32_t>;

struct MarkupParseResult {
    MarkupTag headTag;   // the last opening <window> tag
    MarkupTag secondTag; // never filled
    bool seen = false;   // a <center> tag was met
    std::map<MarkupEntryKey, std::wstring> entries;
};

class CTagMarkupParser {
public:
    CTagMarkupParser() = default;
    virtual ~CTagMarkupParser() = default;

    CTagMarkupParser(const CTagMarkupParser&) = delete;
    CTagMarkupParser& operator=(const CTagMarkupParser&) = delete;

    // Parses markup and adds its entries to the result. False when the
    // markup cannot be read (an unterminated tag, an unclosed quoted value,
    // a lone '<' at the end) or when the entries would exceed the text
    // budget; the entries are then incomplete and must not be used.
    bool Parse(std::wstring_view markup);

    const MarkupParseResult& Result() const { return m_result; }

    // A font size outside [kMinFontSize, kMaxFontSize] written as a plain
    // number is dropped from a re-emitted font tag: RealText sizes of 1 to
    // 7 and "+n"/"-n" are relative, and plain pixel sizes outside this range
    // are unreadable or swamp the picture. 0 and signed sizes are kept.
    static constexpr int kMinFontSize = 14;
    static constexpr int kMaxFontSize = 25;
    // How long a block without an end attribute lasts when no later block
    // gives it an end.
    static constexpr int32_t kDefaultDurationMs = 4000;
    // Open style tags deeper than this are not carried into later blocks;
    // they still style the block they open in. Real files nest a handful.
    static constexpr size_t kMaxOpenTags = 64;
    // Budget of one Parse for the characters of all entry texts: twice the
    // markup's length, and at least this (16M characters, 32 MB). Carried
    // open tags are repeated in every block, so a hostile file could
    // otherwise multiply a large tag by the number of blocks.
    static constexpr size_t kMinEntryTextBudgetChars = size_t(1) << 24;

private:
    struct OpenTag {
        std::wstring name;
        std::shared_ptr<const std::wstring> rendered; // what the tag emits
    };
    using CarriedText = std::vector<std::shared_ptr<const std::wstring>>;

    bool ParseTag(MarkupTag& tag);
    bool ParseText(MarkupTag& item, bool& atEnd);
    bool ParseAttributes(MarkupTag& tag);
    void HandleTag(const MarkupTag& tag);
    void HandleBlockTag(const MarkupTag& tag);
    void AppendItem(const MarkupTag& item);
    // Renders the block's items into text (empty when no text item had
    // content). False when the text budget is exhausted.
    bool RenderItems(std::wstring& text);
    bool StoreEntry(MarkupEntryKey key);
    void ResetItems();
    void PushOpenTag(const MarkupTag& tag);
    void PopMatchingOpenTag(const std::wstring& name);
    std::wstring RenderTag(const MarkupTag& tag) const;

    bool SkipMarkupSpace();
    bool ReadMarkupUntilAny(std::wstring_view delimiters, std::wstring& out);
    bool AtEnd() const { return m_pos >= m_input.size(); }

    MarkupParseResult m_result;

    // Parse state.
    std::wstring_view m_input;
    size_t m_pos = 0;
    bool m_failed = false;
    // The item list, rendered as it is filled: the open tags it started
    // with (shared, not copied) and the rendering of its own items.
    std::shared_ptr<const CarriedText> m_carried;
    std::wstring m_ownText;
    bool m_hasContent = false;
    std::vector<OpenTag> m_openTags;
    std::shared_ptr<const CarriedText> m_openTagsSnapshot; // null when stale
    bool m_haveStart = false;
    bool m_haveEnd = false;
    int32_t m_lastStart = 0;
    int32_t m_lastEnd = 0;
    bool m_pending = false; // the last block had no end
    size_t m_entryTextChars = 0;
    size_t m_entryTextBudget = 0;
};

// A markup clock time in milliseconds: [[[d:]h:]m:]s[.fraction]. Every
// field before the '.' is a clock field (so "1:30" is 90 s and "90" is 90 s);
// the fraction's first three digits are milliseconds (".5" is 500 ms,
// ".1234" is 123 ms). Fields read like _wtoi (leading blanks, a sign, then
// digits); text after the digits is ignored. More than four clock fields is
// not a time and gives 0. The result is clamped to 0..INT32_MAX.
int32_t ParseMarkupClockTime(std::wstring_view text);

// towlower on every character of name.
std::wstring FoldMarkupNameCase(std::wstring_view name);

} // namespace sl
