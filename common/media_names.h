// Readable names of media GUIDs, subtypes and reference times, for the
// statistics text and for logs.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace sl {

// What FindKnownGuidName answers for a GUID it does not know: the first for a
// GUID of the FourCC form (xxxxxxxx-0000-0010-8000-00AA00389B71), the second
// for any other.
extern const char kUnknownFourccGuidName[]; // "Unknown GUID Name"
extern const char kUnknownGuidName[];       // "Unknown GUID"

// The platform's name of a GUID (the DirectShow identifiers of <uuids.h>:
// media types, subtypes, format types, classes, interfaces), such as
// "MEDIASUBTYPE_YUY2"; one of the two texts above when it has none. The
// returned text is static.
const char* FindKnownGuidName(const GUID& guid);

// A name for any GUID: "GUID_NULL"; the platform name; for an unknown FourCC
// subtype its four characters (first field, lowest byte first, with
// unprintable bytes as '.'), or "0x%08X" of the first field when that is
// below 0x10000 (a wave-format tag); otherwise the registry form.
std::wstring GetMediaGuidName(const GUID& guid);

// The registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; that of GUID_NULL
// when the conversion fails.
std::wstring GuidToText(const GUID& guid);

// The platform name of a subtype without its "MEDIASUBTYPE_" prefix
// (compared ignoring case), such as "YUY2"; "I420", which the platform table
// does not name, gets its FourCC.
std::wstring GetSubtypeShortName(const GUID& subtype);
// tableName without a leading "MEDIASUBTYPE_" in any letter case.
std::wstring RemoveSubtypePrefix(std::wstring_view tableName);

// "hh:mm:ss.mmm" of a 100-ns time, truncated to milliseconds; hours are not
// reduced modulo 24 and a negative time gets a leading '-'.
std::wstring FormatReferenceTime(int64_t time);

} // namespace sl
