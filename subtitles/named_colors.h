// g_namedColorTable: the colour keywords of HTML and CSS (the W3C CSS colour
// keyword list) mapped to 0xRRGGBB, for the readers and tags that accept a
// colour by name (sync-tag lines, XML timed text, the renderer's HTML-like
// font tags). Callers turn the value into 0x00BBGGRR themselves.
//
// The table holds one entry per distinct colour: 138 names, all lower case.
// The CSS keywords that only respell another one ("grey" for "gray" in seven
// names, "cyan" for "aqua", "magenta" for "fuchsia") are not entries of
// their own; Lookup accepts them and answers the colour they respell.
//
// Thread-safe: the table is built once, before its first use, and never
// changes afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sl {

inline constexpr size_t kNamedColorCount = 138;

using NamedColorMap = std::unordered_map<std::wstring, uint32_t>;

class CNamedColorTable {
public:
    constexpr CNamedColorTable() = default;

    // The colour named name (any letter case; the respelled keywords too)
    // into rgb as 0xRRGGBB. False, rgb untouched, for an unknown name.
    bool Lookup(std::wstring_view name, uint32_t& rgb) const;

    // The 138 entries, keys lower case, compared exactly.
    const NamedColorMap& Entries() const;
    size_t Count() const { return Entries().size(); }
};

// The process-wide table. It is constant-initialised, so other start-up
// code may use it too: the entries are built on first use.
extern const CNamedColorTable g_namedColorTable;

// Builds the entries of g_namedColorTable when that has not happened yet.
// Runs once at start-up; calling it again does nothing.
void InitNamedColorTable();

} // namespace sl
