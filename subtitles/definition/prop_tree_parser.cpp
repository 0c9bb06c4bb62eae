/*
 * Reads definition text by recursive descent and builds the tree of items in a CPropNodeStore. The
 * statement loop creates a chain of items per statement, and the last item receives a string, a
 * number, raw text, or blocks and references; a brace leads back into the statement loop. The
 * functions share one reader and look at a character before consuming it, so a value leaves its
 * ';' or '}' for the loop above. The depth passed down grows with braces and dotted types alike,
 * which bounds the recursion.
 */
#include "subtitles/definition/prop_tree_parser.h"

#include "subtitles/definition/built_in_definitions.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace sl {

namespace words = definition_words;

namespace {

bool IsNameChar(int c)
{
    // ASCII is tested by hand because iswalnum depends on the C locale. A negative c also ends
    // here and is no name character.
    if (c < 0x80)
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_';
    return c <= 0xFFFF && iswalnum(static_cast<wint_t>(c));
}

bool IsDigit(int c) { return c >= L'0' && c <= L'9'; }

bool IsHexLetter(int c) { return (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

bool InSet(int c, const wchar_t* set)
{
    // wcschr also matches the terminating null, so without c > 0 a null character would count as a
    // member of any set.
    return c > 0 && c <= 0xFFFF && wcschr(set, static_cast<wchar_t>(c)) != nullptr;
}

void CheckDepth(const CCharReader& reader, int depth)
{
    if (depth > kMaxPropNestingDepth)
        reader.ThrowError(DefinitionErrorKind::NestingTooDeep, L"Blocks nest deeper than %d levels",
                          kMaxPropNestingDepth);
}

// A name: a letter or '_', then letters, digits and '_'. May be empty.
std::wstring ParseName(CCharReader& reader)
{
    std::wstring name;
    int c = reader.PeekChar();
    if (IsDigit(c))
        reader.ThrowError(DefinitionErrorKind::DigitFirst, L"A name may not begin with a digit");
    while (IsNameChar(c)) {
        name += static_cast<wchar_t>(reader.GetChar());
        c = reader.PeekChar();
    }
    return name;
}

// Reads a dotted list: "style.font.size" gives style, font and size. An empty result is valid
// here, since a statement may have only a name; ParseStatement decides.
std::vector<std::wstring> ParseTypeList(CCharReader& reader)
{
    reader.SkipSpace();
    std::vector<std::wstring> types;
    std::wstring type;
    bool first = true;
    for (;;) {
        int c = reader.PeekChar();
        if (c == L'@') {
            // first is not set again after a '.', so '@' is accepted only as the very first
            // character of the whole list.
            if (!first)
                reader.ThrowError(DefinitionErrorKind::MisplacedAtSign, L"'@' may only begin a type");
        } else if (c == L'.') {
            if (type.empty())
                reader.ThrowError(DefinitionErrorKind::EmptyType, L"Empty type before '.'");
            reader.GetChar();
            if (!IsNameChar(reader.PeekChar()))
                reader.ThrowError(DefinitionErrorKind::IdentifierAfterDot, L"Identifier expected after \"%ls.\"",
                                  type.c_str());
            types.push_back(std::move(type));
            type.clear();
            continue;
        } else if (IsNameChar(c)) {
            if (type.empty() && IsDigit(c))
                reader.ThrowError(DefinitionErrorKind::DigitFirst, L"A type may not begin with a digit");
        } else {
            break;
        }
        type += static_cast<wchar_t>(reader.GetChar());
        first = false;
    }
    if (!type.empty())
        types.push_back(std::move(type));
    return types;
}

std::wstring ParseQuotedString(CCharReader& reader)
{
    // Raw reads: "//" and "/*" inside a string are text, not comments.
    int quote = reader.GetRawChar();
    std::wstring text;
    for (;;) {
        int c = reader.GetRawChar();
        if (c == CCharReader::kEnd)
            reader.ThrowError(DefinitionErrorKind::UnterminatedString, L"Unterminated string");
        if (c == quote)
            return text;
        if (c == L'\n')
            reader.ThrowError(DefinitionErrorKind::NewlineInString, L"Newline in a string");
        // The backslash is dropped and the next character taken as it is: an escaped quote does
        // not end the string, \n gives the letter n, and an escaped line break is kept.
        if (c == L'\\') {
            c = reader.GetRawChar();
            if (c == CCharReader::kEnd)
                reader.ThrowError(DefinitionErrorKind::EscapeAtEnd, L"Escape at the end of the text");
        }
        text += static_cast<wchar_t>(c);
    }
}

// Collects the characters of a number, checking each against what came before, and leaves the
// arithmetic to SetNumber. "0x1F" passes because the x stands at index 1 after a '0', "1:30.5"
// passes as a clock time, and "1.5.2" throws at the second dot.
void ParseNumber(CCharReader& reader, CPropItem* item)
{
    reader.SkipSpace();
    std::wstring token;
    bool hex = false;
    bool dot = false;
    for (;;) {
        int c = reader.PeekChar();
        if (!IsDigit(c) && !IsHexLetter(c) && !InSet(c, L"+-.:x"))
            break;
        size_t at = token.size();
        bool allowed = true;
        if (c == L'+' || c == L'-')
            allowed = at == 0;
        else if (c == L'.')
            allowed = at != 0 && !dot && !hex;
        else if (c == L'x')
            allowed = at == 1 && token[0] == L'0';
        else if (c == L':')
            allowed = at != 0;
        else if (!IsDigit(c))
            allowed = hex;
        if (!allowed)
            reader.ThrowError(DefinitionErrorKind::BadNumberCharacter, L"Bad character '%lc' in a number",
                              static_cast<wint_t>(c));
        dot = dot || c == L'.';
        hex = hex || c == L'x';
        token += static_cast<wchar_t>(reader.GetChar());
    }
    if (token.empty())
        reader.ThrowError(DefinitionErrorKind::NumberExpected, L"Number expected");
    reader.SkipSpace();
    std::wstring unit;
    while (IsNameChar(reader.PeekChar()))
        unit += static_cast<wchar_t>(reader.GetChar());
    item->SetNumber(token, unit);
}

void ParseRawBlock(CCharReader& reader, CPropItem* item)
{
    if (reader.SkipSpace(words::kRawBlockSeparators) != L'{')
        reader.ThrowError(DefinitionErrorKind::RawBlockExpected, L"'{' expected before raw text");
    reader.GetChar();
    std::wstring text;
    // Counts unescaped open braces, the first included. For "{a {b} c}" it goes 1, 2, 1, 0 and the
    // text is "a {b} c": inner braces are kept, the outer pair is not.
    int open = 1;
    for (;;) {
        int c = reader.GetChar();
        if (c == CCharReader::kEnd)
            reader.ThrowError(DefinitionErrorKind::UnterminatedRawBlock, L"Unterminated raw text block");
        if (c == L'\\') {
            // The escaped character stays escaped: the markup reads it later.
            text += L'\\';
            c = reader.GetChar();
            if (c == CCharReader::kEnd)
                reader.ThrowError(DefinitionErrorKind::UnterminatedRawBlock, L"Unterminated raw text block");
        } else if (c == L'{') {
            ++open;
        } else if (c == L'}' && --open == 0) {
            break;
        }
        text += static_cast<wchar_t>(c);
    }
    item->SetValue(PropValueKind::RawText, text, std::wstring());
}

bool IsSelfOrAncestor(const CPropNode* candidate, const CPropItem* item)
{
    for (const CPropNode* node = item; node != nullptr; node = node->Parent()) {
        if (node == candidate)
            return true;
    }
    return false;
}

// A referenced item must be declared in the item's own block or an
// enclosing one; the item itself and its ancestors are refused, since
// merging them would never end.
void AddReference(CPropNodeStore& store, CCharReader& reader, CPropItem* item, const std::wstring& name)
{
    CPropItem* target = store.FindItem(name);
    if (target == nullptr)
        reader.ThrowError(DefinitionErrorKind::UndefinedReference, L"\"%ls\" is not defined", name.c_str());
    if (IsSelfOrAncestor(target, item))
        reader.ThrowError(DefinitionErrorKind::SelfReference, L"\"%ls\" refers to itself", name.c_str());
    bool inScope = false;
    // Walks outwards from the item's own block and compares nodes, not names, so a hit must be the
    // very item found above. "color: white" deep inside a style is accepted when the walk reaches
    // the root that lists white.
    for (const CPropNode* scope = item->Parent(); scope != nullptr && !inScope; scope = scope->Parent())
        inScope = scope->FindChild(name) == target;
    if (!inScope)
        reader.ThrowError(DefinitionErrorKind::ReferenceOutOfScope, L"\"%ls\" is out of scope", name.c_str());
    item->AddChild(target);
}

// Chooses the form of the value by its first character, which stays unread for the chosen
// function. The type matters only once quotes, digits and signs are ruled out, so an '@' item may
// also hold a quoted string.
void ParseValue(CPropNodeStore& store, CCharReader& reader, CPropItem* item, int depth)
{
    int c = reader.SkipSpace(words::kValueSeparators);
    if (c == L'"' || c == L'\'')
        item->SetValue(PropValueKind::String, ParseQuotedString(reader), std::wstring());
    else if (IsDigit(c) || c == L'+' || c == L'-')
        ParseNumber(reader, item);
    else if (item->Type() == words::kRawTextType)
        ParseRawBlock(reader, item);
    else
        ParsePropBlockOrReferences(store, reader, item, words::kValueTerminators, depth);
}

void ParseStatement(CPropNodeStore& store, CCharReader& reader, CPropNode* parent, int depth)
{
    int32_t priority = 1;
    int c = reader.SkipSpace();
    if (c == L'*' || c == L'!') {
        priority = c == L'*' ? 0 : 2;
        reader.GetChar();
    }
    std::vector<std::wstring> types = ParseTypeList(reader);
    std::wstring name;
    bool hasName = false;
    if (reader.SkipSpace() == L'#') {
        reader.GetChar();
        reader.SkipSpace();
        name = ParseName(reader);
        hasName = !name.empty();
    }
    if (types.empty() && !hasName)
        reader.ThrowError(DefinitionErrorKind::MissingTypeAndName, L"A statement needs a type or a name");
    if (types.empty())
        types.push_back(words::kDefaultType);
    // A dotted type nests as deeply as braces would, so each type counts as a level. The check
    // comes before any node of the statement is created.
    depth += static_cast<int>(types.size());
    CheckDepth(reader, depth);
    // Each type but the last becomes an unnamed item of priority 1 with its own block; the name
    // and the mark go to the last. "!style.font.size: 20" puts size in font in style, and only
    // size gets priority 2.
    for (size_t i = 0; i + 1 < types.size(); ++i)
        parent = store.CreateLink(store.CreateItem(parent, types[i], std::wstring(), 1));
    ParseValue(store, reader, store.CreateItem(parent, types.back(), name, priority), depth);
}

} // namespace

void ParsePropStatements(CPropNodeStore& store, CCharReader& reader, CPropNode* parent, int depth)
{
    for (;;) {
        int c = reader.SkipSpace(words::kStatementSeparators);
        if (c == CCharReader::kEnd)
            break;
        if (c == L'}') {
            // At the top a '}' closes nothing; ignoring the rest of the file
            // silently would hide the mistake.
            if (depth == 0)
                reader.ThrowError(DefinitionErrorKind::StrayCloseBrace, L"'}' without a matching '{'");
            break;
        }
        ParseStatement(store, reader, parent, depth);
    }
    // Takes the '}' that ended this block, so the caller goes on behind it. The end of the text
    // also ends a block, without an error.
    reader.GetChar();
}

// Blocks and references may follow each other in one value: "black {a: 128;}" adds the existing
// item black, then a block with this item's own a, in that order.
void ParsePropBlockOrReferences(CPropNodeStore& store, CCharReader& reader, CPropItem* item,
                                const wchar_t* terminators, int depth)
{
    for (;;) {
        int c = reader.SkipSpace();
        if (c == CCharReader::kEnd || InSet(c, terminators))
            return;
        if (item->HasValue())
            reader.ThrowError(DefinitionErrorKind::ValueAlreadySet, L"\"%ls\" already has a value",
                              item->Type().c_str());
        if (c == L'{') {
            reader.GetChar();
            CheckDepth(reader, depth + 1);
            ParsePropStatements(store, reader, store.CreateLink(item), depth + 1);
        } else if (IsNameChar(c)) {
            AddReference(store, reader, item, ParseName(reader));
        } else {
            reader.ThrowError(DefinitionErrorKind::UnexpectedCharacter, L"Unexpected character '%lc'",
                              static_cast<wint_t>(c));
        }
    }
}

int CPropTreeParser::ParseStream(CCharReader& reader)
{
    // Only a pointer to the built-in store is kept and its items are copied later, so that store
    // must outlive the copying.
    CreateRootWithBuiltIns(BuiltInDefinitions());
    ParsePropStatements(*this, reader, ParseRoot(), 0);
    ClearCreatedNames();
    return reader.PeekChar();
}

void CPropTreeParser::ParseStatements(CCharReader& reader, CPropNode* parent)
{
    // Adds to the store as it stands and deletes nothing. Depth starts at 0 wherever parent lies,
    // so the nesting limit is counted from parent.
    ParsePropStatements(*this, reader, parent, 0);
}

} // namespace sl
