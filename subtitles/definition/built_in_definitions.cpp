#include "subtitles/definition/built_in_definitions.h"

#include "subtitles/definition/prop_tree_parser.h"

namespace sl {

namespace {

class CBuiltInDefinitions : public CPropNodeStore {
public:
    CBuiltInDefinitions()
    {
        CreateRoot();
        SetParsingBuiltIns(true);
        try {
            CStringCharReader reader(BuiltInDefinitionsText());
            ParsePropStatements(*this, reader, ParseRoot(), 0);
        } catch (const CDefinitionError&) {
            // The built-in text is ours; a fault in it must not stop user files.
        }
        SetParsingBuiltIns(false);
        ClearCreatedNames();
    }
};

} // namespace

const CPropNodeStore& BuiltInDefinitions()
{
    // A local static is initialised once, and thread-safely.
    static const CBuiltInDefinitions definitions;
    return definitions;
}

} // namespace sl
