#include "subtitles/definition/definition_markup.h"

#include <cwctype>
#include <map>
#include <vector>

#include "platform/wide_string.h"
#include "subtitles/definition/definition_style_vocabulary.h"
#include "subtitles/definition/prop_node_store.h"
#include "subtitles/definition/prop_tree_parser.h"

namespace sl {

namespace words = definition_words;

namespace {

constexpr wchar_t kHardSpace = 0xA0;
constexpr wchar_t kBracketItemTerminators[] = L",;]";

bool IsSpaceRun(const StyledChar& run) { return run.text == L" "; }

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// White space becomes one space; a space after white space is dropped.
void AppendMarkupChar(StyledChar& run, int c)
{
    if (CCharReader::IsPropSpace(c))
        c = L' ';
    if (c == L' ' && !run.text.empty() && CCharReader::IsPropSpace(run.text.back()))
        return;
    run.text += static_cast<wchar_t>(c);
}

// Temporary bracket items must not re-declare persistent names.
class CRefuseRedeclaration {
public:
    explicit CRefuseRedeclaration(CPropNodeStore& store) : m_store(store) { m_store.SetRefuseRedeclaration(true); }
    ~CRefuseRedeclaration() { m_store.SetRefuseRedeclaration(false); }
    CRefuseRedeclaration(const CRefuseRedeclaration&) = delete;
    CRefuseRedeclaration& operator=(const CRefuseRedeclaration&) = delete;

private:
    CPropNodeStore& m_store;
};

// The children of a bracket item, when it has only references: such an item
// merges to the same values wherever it stands in one text.
using BracketReferences = std::vector<const CPropNode*>;

struct MergedBracket {
    CPropItem* item = nullptr;
    MarkupValues values;
};

struct MarkupContext {
    CPropNodeStore& store;
    CDefinitionTextBlock& block;
    float rel;
    CPropNode* scope;
    const MarkupBudget& budget;
    size_t characters = 0;
    size_t bracketItems = 0;
    // A bound of the budget was reached: nothing more is read.
    bool spent = false;
    // The first item of each reference list in this text, with what it
    // gives. Its merged children are cached in it, so a text that repeats
    // "[s]" thousands of times merges s and looks up its values once instead
    // of once per bracket. Valid while the names of the store stay the same
    // (a prototype may be declared later).
    std::map<BracketReferences, MergedBracket> itemsByReferences;
};

// Appends a run of text and style while the budget has room, cutting the
// text to the characters left (never between the halves of a pair).
bool AppendRun(MarkupContext& context, const DefinitionTextStyle& style, std::wstring text)
{
    std::vector<StyledChar>& runs = context.block.MutableRuns();
    const MarkupBudget& budget = context.budget;
    if (context.spent || runs.size() >= budget.runs || context.characters >= budget.characters) {
        context.spent = true;
        return false;
    }
    const size_t room = budget.characters - context.characters;
    if (text.size() > room) {
        text.resize(room);
        if (IsHighSurrogate(text.back()))
            text.pop_back();
        context.spent = true;
    }
    if (text.empty())
        return false;
    context.characters += text.size();
    runs.push_back({style, std::move(text)});
    if (runs.size() >= budget.runs || context.characters >= budget.characters)
        context.spent = true;
    return !context.spent;
}

// The pending text becomes word runs with single-space runs between them.
void FlushMarkupText(MarkupContext& context, StyledChar& run)
{
    if (run.text.empty())
        return;
    const std::vector<StyledChar>& runs = context.block.MutableRuns();
    bool first = true;
    for (std::wstring& piece : Split(run.text, L' ')) {
        if (!first && (runs.empty() || !IsSpaceRun(runs.back())) && !AppendRun(context, run.style, L" "))
            break;
        first = false;
        if (!piece.empty() && !AppendRun(context, run.style, std::move(piece)))
            break;
    }
    run.text.clear();
}

bool IsReferencesOnly(CPropItem* item, BracketReferences& references)
{
    if (item->HasValue())
        return false;
    for (const CPropNode* child : item->Children()) {
        // Blocks are the item's own statements; only a reference is shared.
        if (child->AsItem() == nullptr)
            return false;
        references.push_back(child);
    }
    return true;
}

// A name declared inside a bracket can become the prototype of later
// merges, so items merged before it no longer stand for new ones.
bool DeclaredNames(const CPropNodeStore& store, size_t createdBefore)
{
    const std::vector<std::wstring>& created = store.CreatedNames();
    for (size_t i = createdBefore; i < created.size(); ++i) {
        if (!created[i].empty() && !std::iswdigit(created[i][0]))
            return true;
    }
    return false;
}

// The item whose merges serve item, with its values: an earlier one with the
// same references, else item itself with the values in fresh.
MergedBracket& MergedEquivalent(MarkupContext& context, CPropItem* item, size_t createdBefore, MergedBracket& fresh)
{
    fresh.item = item;
    if (DeclaredNames(context.store, createdBefore)) {
        context.itemsByReferences.clear();
        return fresh;
    }
    BracketReferences references;
    if (!IsReferencesOnly(item, references))
        return fresh;
    return context.itemsByReferences.try_emplace(std::move(references), MergedBracket{item, {}}).first->second;
}

void ParseLevel(MarkupContext& context, CCharReader& reader, const DefinitionTextStyle& style,
                const TimelineMap& timelines, int depth);

// The items of one bracket, applied in order to a copy of the current style.
DefinitionTextStyle ParseBracketItems(MarkupContext& context, CCharReader& reader, DefinitionTextStyle style,
                                      TimelineMap& timelines, int depth)
{
    for (int number = 1;; ++number) {
        if (context.spent || context.bracketItems >= context.budget.bracketItems) {
            context.spent = true;
            return style;
        }
        ++context.bracketItems;
        // Detached: the scope is only where names are looked up, so the
        // persistent tree never lists the temporary item.
        const size_t createdBefore = context.store.CreatedNames().size();
        CPropItem* item = context.store.CreateItem(context.scope, words::kMarkupItemType, std::wstring(), 1, false);
        {
            CRefuseRedeclaration refuse(context.store);
            ParsePropBlockOrReferences(context.store, reader, item, kBracketItemTerminators, depth);
        }
        MergedBracket fresh;
        MergedBracket& merged = MergedEquivalent(context, item, createdBefore, fresh);
        item = merged.item;
        CPropItem* time = item->GetChild(words::kTimeKey);
        if (time->GetChild(words::kStartKey)->HasValue() && time->GetChild(words::kStopKey)->HasValue())
            context.block.SetAnimated();
        float p = ComputeMarkupProgress(item, context.block, context.rel, timelines, number);
        ApplyMarkupValues(item, merged.values, style, p, context.block);
        CPropItem* text = item->GetChild(words::kTextKey);
        if (text->HasValue()) {
            CStringCharReader textReader(text->GetString());
            ParseLevel(context, textReader, style, timelines, depth + 1);
            if (context.spent)
                return style;
        }
        int next = reader.SkipSpace();
        if (next != L',' && next != L';' && next != L']')
            reader.ThrowError(DefinitionErrorKind::BracketExpected, L"',', ';' or ']' expected in markup");
        reader.GetChar();
        if (next == L']')
            return style;
    }
}

void ParseLevel(MarkupContext& context, CCharReader& reader, const DefinitionTextStyle& style,
                const TimelineMap& timelines, int depth)
{
    if (depth > kMaxMarkupDepth)
        reader.ThrowError(DefinitionErrorKind::NestingTooDeep, L"Markup nests deeper than %d levels",
                          kMaxMarkupDepth);
    StyledChar cur{style, std::wstring()};
    // Plain text is read raw: "http://x" in a subtitle is text, not a comment.
    for (int c = reader.PeekRawChar(); c != CCharReader::kEnd && !context.spent; c = reader.PeekRawChar()) {
        if (c == L'[') {
            reader.GetRawChar();
            FlushMarkupText(context, cur);
            TimelineMap bracketTimelines = timelines;
            DefinitionTextStyle changed = ParseBracketItems(context, reader, cur.style, bracketTimelines, depth + 1);
            if (context.spent)
                break;
            bool spaceFollowed = CCharReader::IsPropSpace(reader.PeekRawChar());
            if (reader.SkipSpace() == L'{') {
                reader.GetChar();
                ParseLevel(context, reader, changed, bracketTimelines, depth + 1);
            } else {
                // The space belongs to the new style.
                cur.style = changed;
                if (spaceFollowed)
                    AppendMarkupChar(cur, L' ');
            }
        } else if (c == L']') {
            reader.ThrowError(DefinitionErrorKind::UnmatchedBracket, L"']' without a matching '['");
        } else if (c == L'{') {
            reader.GetRawChar();
            FlushMarkupText(context, cur);
            ParseLevel(context, reader, cur.style, timelines, depth + 1);
        } else if (c == L'}' && depth > 0) {
            reader.GetRawChar();
            break;
        } else if (c == L'\\') {
            reader.GetRawChar();
            int escaped = reader.GetRawChar();
            if (escaped == CCharReader::kEnd)
                break;
            if (escaped == L'n') {
                FlushMarkupText(context, cur);
                AppendRun(context, cur.style, L"\n");
            } else {
                cur.text += static_cast<wchar_t>(escaped == L'h' ? kHardSpace : escaped);
            }
        } else {
            // A '}' at the outermost level closes nothing and stays text.
            AppendMarkupChar(cur, reader.GetRawChar());
        }
    }
    FlushMarkupText(context, cur);
}

} // namespace

void ParseStyledMarkup(CPropNodeStore& store, CDefinitionTextBlock& block, CCharReader& reader, float rel,
                       CPropNode* scope, const DefinitionTextStyle& style, const TimelineMap& timelines, int depth,
                       const MarkupBudget& budget)
{
    MarkupContext context{store, block, rel, scope, budget};
    ParseLevel(context, reader, style, timelines, depth);
}

} // namespace sl
