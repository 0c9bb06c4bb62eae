// The grammar of the definition language. A stream is a sequence of
// statements "[*|!]type.type#name: value;" whose value is a quoted string,
// a number with an optional unit, a raw text block (for the raw-text type)
// or braced blocks of statements and references to named items.
#pragma once

#include "subtitles/definition/char_reader.h"
#include "subtitles/definition/prop_node_store.h"

namespace sl {

// How deep braces (and type lists) may nest. Real files use fewer than ten
// levels; the limit keeps hostile text from exhausting the stack of a
// streaming thread.
inline constexpr int kMaxPropNestingDepth = 100;

class CPropTreeParser : public CPropNodeStore {
public:
    // Deletes everything, starts from the built-in definitions, then parses
    // the stream. Returns the character after the parse. Throws
    // CDefinitionError.
    int ParseStream(CCharReader& reader);
    // Parses statements into parent until its closing '}' or the end.
    void ParseStatements(CCharReader& reader, CPropNode* parent);
};

// The statement loop over any store; depth is parent's nesting level (0 for
// the root, where a '}' is an error).
void ParsePropStatements(CPropNodeStore& store, CCharReader& reader, CPropNode* parent, int depth);
// The value of item made of blocks and references, up to a character of
// terminators (not consumed) or the end.
void ParsePropBlockOrReferences(CPropNodeStore& store, CCharReader& reader, CPropItem* item,
                                const wchar_t* terminators, int depth);

} // namespace sl
