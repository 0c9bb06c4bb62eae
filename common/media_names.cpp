/*
 * Turns media GUIDs and 100-ns times into text. The name lookups go through FindKnownGuidName,
 * which scans a table built from the platform header and otherwise answers with one of two fixed
 * texts. GetMediaGuidName recognises those texts by address and replaces them with a FourCC, a
 * hexadecimal tag or the registry form, whereas GetSubtypeShortName passes them on as they are.
 */
#include "common/media_names.h"

#include <objbase.h>

#include <cstring>

#include "platform/wide_string.h"

namespace sl {

const char kUnknownFourccGuidName[] = "Unknown GUID Name";
const char kUnknownGuidName[] = "Unknown GUID";

namespace {

struct KnownGuid {
    const char* name;
    GUID guid;
};

// The platform header lists every DirectShow identifier through one macro;
// expanding it into rows gives the name table without a copy of the list.
#define OUR_GUID_ENTRY(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    {#name, {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}},
// The header is included inside the initializer, so each OUR_GUID_ENTRY line in it becomes one
// row. The macro must be defined just before and removed just after, or a later include of the
// header would expand into rows too.
const KnownGuid kKnownGuids[] = {
#include <uuids.h>
};
#undef OUR_GUID_ENTRY

// FourCC subtypes are FourCC-0000-0010-8000-00AA00389B71.
bool HasFourccForm(const GUID& guid)
{
    static const uint8_t kTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return guid.Data2 == 0x0000 && guid.Data3 == 0x0010 && memcmp(guid.Data4, kTail, 8) == 0;
}

// MEDIASUBTYPE_I420, which <uuids.h> lacks.
constexpr GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

std::wstring AsciiToWide(const char* text) { return std::wstring(text, text + strlen(text)); }

} // namespace

const char* FindKnownGuidName(const GUID& guid)
{
    // The scan is linear and the first match wins, so of two names for one GUID the earlier in the
    // header is reported.
    for (const auto& entry : kKnownGuids)
        if (IsEqualGUID(entry.guid, guid))
            return entry.name;
    return HasFourccForm(guid) ? kUnknownFourccGuidName : kUnknownGuidName;
}

std::wstring GetMediaGuidName(const GUID& guid)
{
    if (IsEqualGUID(guid, GUID_NULL))
        return L"GUID_NULL";
    const char* name = FindKnownGuidName(guid);
    // This compares addresses, not characters. It works because FindKnownGuidName returns the
    // kUnknown arrays themselves; returning a copy of the text would break both tests here.
    if (name == kUnknownFourccGuidName) {
        if (guid.Data1 >= 0x10000) {
            std::wstring fourcc(4, L'.');
            for (int i = 0; i < 4; ++i) {
                // The lowest byte comes first: 0x31435641 yields 41, 56, 43, 31 and so "AVC1".
                auto c = static_cast<uint8_t>(guid.Data1 >> (8 * i));
                if (c >= 0x20 && c < 0x7F)
                    fourcc[i] = c;
            }
            return fourcc;
        }
        return Format(L"0x%08lX", static_cast<unsigned long>(guid.Data1));
    }
    if (name == kUnknownGuidName)
        return GuidToText(guid);
    return AsciiToWide(name);
}

std::wstring GuidToText(const GUID& guid)
{
    wchar_t text[128];
    if (StringFromGUID2(guid, text, 127) <= 0)
        return L"{00000000-0000-0000-0000-000000000000}";
    return text;
}

std::wstring RemoveSubtypePrefix(std::wstring_view tableName)
{
    constexpr std::wstring_view kPrefix = L"MEDIASUBTYPE_";
    static_assert(kPrefix.size() == 13);
    if (StartsWithNoCase(tableName, kPrefix))
        tableName.remove_prefix(kPrefix.size());
    return std::wstring(tableName);
}

std::wstring GetSubtypeShortName(const GUID& subtype)
{
    // Tested before the lookup, because a GUID of this form that is absent from the table would
    // come back as "Unknown GUID Name".
    if (IsEqualGUID(subtype, kSubtypeI420))
        return L"I420";
    return RemoveSubtypePrefix(AsciiToWide(FindKnownGuidName(subtype)));
}

std::wstring FormatReferenceTime(int64_t time)
{
    // For example, 37230045000 becomes 3723004 ms and prints as "01:02:03.004". The division
    // truncates toward zero, so a negative time shorter than one millisecond prints as zero
    // without a sign.
    int64_t ms = time / 10000;
    // Magnitude in unsigned arithmetic, so the no-time value (INT64_MIN)
    // formats too.
    uint64_t magnitude = ms < 0 ? 0 - static_cast<uint64_t>(ms) : static_cast<uint64_t>(ms);
    return Format(L"%ls%02llu:%02u:%02u.%03u", ms < 0 ? L"-" : L"",
                  static_cast<unsigned long long>(magnitude / 3600000),
                  static_cast<unsigned>(magnitude / 60000 % 60), static_cast<unsigned>(magnitude / 1000 % 60),
                  static_cast<unsigned>(magnitude % 1000));
}

} // namespace sl
