// The ISO 639-2 language table: the codes that subtitle streams and file
// names carry, their English names and the Windows language identifiers.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace sl {

struct LanguageRow {
    // English name, UTF-8; further names may follow after "; ".
    const char* name;
    // The bibliographic (ISO 639-2/B) and terminology (ISO 639-2/T) codes,
    // lower case; the same for all but twenty languages ("ger" / "deu").
    const char* firstCode;
    const char* secondCode;
    // The language's main Windows locale, 0 where Windows has none.
    LCID lcid;
};

// Every ISO 639-2 code except the local-use range qaa-qtz, sorted by the
// first code.
extern const LanguageRow g_languageTable[];
extern const size_t g_languageTableSize;

// The name of the language whose first code is the first three characters
// of code (any letter case), cut before a "; " that follows it; "Unknown"
// when there is none (codes shorter than three characters included).
std::wstring GetLanguageName(std::string_view code);

// The LCID of the row whose first (A) or second (B) code equals the first
// three characters of code, in any letter case; 0 when none does or code is
// shorter than three characters.
LCID LookupLanguageIdByCodeA(std::string_view code);
LCID LookupLanguageIdByCodeB(std::string_view code);

} // namespace sl
