/*
 * Resolves a colour keyword to 0xRRGGBB through one hash map shared by the whole process. A
 * constant array supplies the rows, and a function-local static turns them into the map on the
 * first request, whether that comes from the start-up object here or from an earlier caller. A
 * lookup folds the name to lower case, swaps a respelled keyword for its table name and then
 * searches the map. The map is const once built, so lookups from several threads need no lock.
 */
#include "subtitles/named_colors.h"

namespace sl {

namespace {

// Holds only a literal's address and a number, so the array can be constexpr and is usable before
// any start-up code has run.
struct NamedColor {
    const wchar_t* name;
    uint32_t rgb;
};

// The W3C CSS colour keywords (CSS Color Module, "Named colors"), one name
// per distinct value, values 0xRRGGBB.
constexpr NamedColor kNamedColors[] = {
    {L"aliceblue", 0xF0F8FF},
    {L"antiquewhite", 0xFAEBD7},
    {L"aqua", 0x00FFFF},
    {L"aquamarine", 0x7FFFD4},
    {L"azure", 0xF0FFFF},
    {L"beige", 0xF5F5DC},
    {L"bisque", 0xFFE4C4},
    {L"black", 0x000000},
    {L"blanchedalmond", 0xFFEBCD},
    {L"blue", 0x0000FF},
    {L"blueviolet", 0x8A2BE2},
    {L"brown", 0xA52A2A},
    {L"burlywood", 0xDEB887},
    {L"cadetblue", 0x5F9EA0},
    {L"chartreuse", 0x7FFF00},
    {L"chocolate", 0xD2691E},
    {L"coral", 0xFF7F50},
    {L"cornflowerblue", 0x6495ED},
    {L"cornsilk", 0xFFF8DC},
    {L"crimson", 0xDC143C},
    {L"darkblue", 0x00008B},
    {L"darkcyan", 0x008B8B},
    {L"darkgoldenrod", 0xB8860B},
    {L"darkgray", 0xA9A9A9},
    {L"darkgreen", 0x006400},
    {L"darkkhaki", 0xBDB76B},
    {L"darkmagenta", 0x8B008B},
    {L"darkolivegreen", 0x556B2F},
    {L"darkorange", 0xFF8C00},
    {L"darkorchid", 0x9932CC},
    {L"darkred", 0x8B0000},
    {L"darksalmon", 0xE9967A},
    {L"darkseagreen", 0x8FBC8F},
    {L"darkslateblue", 0x483D8B},
    {L"darkslategray", 0x2F4F4F},
    {L"darkturquoise", 0x00CED1},
    {L"darkviolet", 0x9400D3},
    {L"deeppink", 0xFF1493},
    {L"deepskyblue", 0x00BFFF},
    {L"dimgray", 0x696969},
    {L"dodgerblue", 0x1E90FF},
    {L"firebrick", 0xB22222},
    {L"floralwhite", 0xFFFAF0},
    {L"forestgreen", 0x228B22},
    {L"fuchsia", 0xFF00FF},
    {L"gainsboro", 0xDCDCDC},
    {L"ghostwhite", 0xF8F8FF},
    {L"gold", 0xFFD700},
    {L"goldenrod", 0xDAA520},
    {L"gray", 0x808080},
    {L"green", 0x008000},
    {L"greenyellow", 0xADFF2F},
    {L"honeydew", 0xF0FFF0},
    {L"hotpink", 0xFF69B4},
    {L"indianred", 0xCD5C5C},
    {L"indigo", 0x4B0082},
    {L"ivory", 0xFFFFF0},
    {L"khaki", 0xF0E68C},
    {L"lavender", 0xE6E6FA},
    {L"lavenderblush", 0xFFF0F5},
    {L"lawngreen", 0x7CFC00},
    {L"lemonchiffon", 0xFFFACD},
    {L"lightblue", 0xADD8E6},
    {L"lightcoral", 0xF08080},
    {L"lightcyan", 0xE0FFFF},
    {L"lightgoldenrodyellow", 0xFAFAD2},
    {L"lightgray", 0xD3D3D3},
    {L"lightgreen", 0x90EE90},
    {L"lightpink", 0xFFB6C1},
    {L"lightsalmon", 0xFFA07A},
    {L"lightseagreen", 0x20B2AA},
    {L"lightskyblue", 0x87CEFA},
    {L"lightslategray", 0x778899},
    {L"lightsteelblue", 0xB0C4DE},
    {L"lightyellow", 0xFFFFE0},
    {L"lime", 0x00FF00},
    {L"limegreen", 0x32CD32},
    {L"linen", 0xFAF0E6},
    {L"maroon", 0x800000},
    {L"mediumaquamarine", 0x66CDAA},
    {L"mediumblue", 0x0000CD},
    {L"mediumorchid", 0xBA55D3},
    {L"mediumpurple", 0x9370DB},
    {L"mediumseagreen", 0x3CB371},
    {L"mediumslateblue", 0x7B68EE},
    {L"mediumspringgreen", 0x00FA9A},
    {L"mediumturquoise", 0x48D1CC},
    {L"mediumvioletred", 0xC71585},
    {L"midnightblue", 0x191970},
    {L"mintcream", 0xF5FFFA},
    {L"mistyrose", 0xFFE4E1},
    {L"moccasin", 0xFFE4B5},
    {L"navajowhite", 0xFFDEAD},
    {L"navy", 0x000080},
    {L"oldlace", 0xFDF5E6},
    {L"olive", 0x808000},
    {L"olivedrab", 0x6B8E23},
    {L"orange", 0xFFA500},
    {L"orangered", 0xFF4500},
    {L"orchid", 0xDA70D6},
    {L"palegoldenrod", 0xEEE8AA},
    {L"palegreen", 0x98FB98},
    {L"paleturquoise", 0xAFEEEE},
    {L"palevioletred", 0xDB7093},
    {L"papayawhip", 0xFFEFD5},
    {L"peachpuff", 0xFFDAB9},
    {L"peru", 0xCD853F},
    {L"pink", 0xFFC0CB},
    {L"plum", 0xDDA0DD},
    {L"powderblue", 0xB0E0E6},
    {L"purple", 0x800080},
    {L"red", 0xFF0000},
    {L"rosybrown", 0xBC8F8F},
    {L"royalblue", 0x4169E1},
    {L"saddlebrown", 0x8B4513},
    {L"salmon", 0xFA8072},
    {L"sandybrown", 0xF4A460},
    {L"seagreen", 0x2E8B57},
    {L"seashell", 0xFFF5EE},
    {L"sienna", 0xA0522D},
    {L"silver", 0xC0C0C0},
    {L"skyblue", 0x87CEEB},
    {L"slateblue", 0x6A5ACD},
    {L"slategray", 0x708090},
    {L"snow", 0xFFFAFA},
    {L"springgreen", 0x00FF7F},
    {L"steelblue", 0x4682B4},
    {L"tan", 0xD2B48C},
    {L"teal", 0x008080},
    {L"thistle", 0xD8BFD8},
    {L"tomato", 0xFF6347},
    {L"turquoise", 0x40E0D0},
    {L"violet", 0xEE82EE},
    {L"wheat", 0xF5DEB3},
    {L"white", 0xFFFFFF},
    {L"whitesmoke", 0xF5F5F5},
    {L"yellow", 0xFFFF00},
    {L"yellowgreen", 0x9ACD32},
};
// Adding or removing a row means changing kNamedColorCount too. A repeated name would pass this
// check, yet the map would end up smaller than the count.
static_assert(sizeof(kNamedColors) / sizeof(kNamedColors[0]) == kNamedColorCount);

// CSS keywords that respell an entry of the table: the "grey" spellings and
// the two X11 names of the HTML colours aqua and fuchsia.
constexpr struct {
    // Must be lower case, since it is compared with a key that is already folded.
    const wchar_t* alias;
    // Must be spelled exactly as in kNamedColors; otherwise the alias leads to a failed search.
    const wchar_t* name;
} kColorAliases[] = {
    {L"cyan", L"aqua"},
    {L"magenta", L"fuchsia"},
    {L"grey", L"gray"},
    {L"darkgrey", L"darkgray"},
    {L"darkslategrey", L"darkslategray"},
    {L"dimgrey", L"dimgray"},
    {L"lightgrey", L"lightgray"},
    {L"lightslategrey", L"lightslategray"},
    {L"slategrey", L"slategray"},
};

// No keyword is longer than "lightgoldenrodyellow"; longer input is no name.
constexpr size_t kMaxColorNameLength = 32;

NamedColorMap BuildEntries()
{
    NamedColorMap map;
    // Makes room for the 138 names up front, so filling the map causes no rehash.
    map.reserve(kNamedColorCount);
    for (const NamedColor& color : kNamedColors)
        map.emplace(color.name, color.rgb);
    return map;
}

// If building throws, the static stays unbuilt and the next call tries again.
const NamedColorMap& SharedEntries()
{
    // A function-local static: built once, thread-safely, on first use,
    // whatever the order in which start-up code runs.
    static const NamedColorMap entries = BuildEntries();
    return entries;
}

// Fills the table while the module starts.
const struct StartUp {
    StartUp() { InitNamedColorTable(); }
} g_startUp;

} // namespace

// The header's extern declaration gives this const object external linkage; without it the name
// would be local to this file. It has no data members, the entries being in SharedEntries.
const CNamedColorTable g_namedColorTable;

void InitNamedColorTable()
{
    // Called only for its effect of building the map; the returned reference is dropped.
    SharedEntries();
}

const NamedColorMap& CNamedColorTable::Entries() const
{
    return SharedEntries();
}

// Traced for "DarkGrey": folded to "darkgrey", respelled as "darkgray", found as 0xA9A9A9. Blanks
// are not trimmed, so " red" is unknown.
bool CNamedColorTable::Lookup(std::wstring_view name, uint32_t& rgb) const
{
    // Checked before the copy, so a very long attribute value costs no allocation. 32 characters
    // still pass, 33 do not.
    if (name.empty() || name.size() > kMaxColorNameLength)
        return false;
    // The map is searched by std::wstring, and folding needs a writable copy.
    std::wstring key(name);
    // Folds ASCII letters only, independent of the locale; other characters stay as they are and
    // match no keyword.
    for (wchar_t& c : key) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    for (const auto& alias : kColorAliases) {
        if (key == alias.alias) {
            // One replacement is enough, because no alias points to another alias.
            key = alias.name;
            break;
        }
    }
    const NamedColorMap& entries = SharedEntries();
    auto found = entries.find(key);
    if (found == entries.end())
        return false;
    // The only write to rgb, so a caller can preset a default and keep it when the name is
    // unknown.
    rgb = found->second;
    return true;
}

} // namespace sl
