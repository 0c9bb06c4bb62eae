// The DVD subtitle index file (.idx): a version line, then "key: value"
// lines giving the display settings, the palette, and per language slot its
// id, alternative name, delays and the timestamps with the file positions
// of their units in the pack file.
#include "common/subtitle_text_file.h"
#include "render/dvd/dvd_language_table.h"
#include "render/dvd/dvd_subtitle_file.h"
#include "render/dvd/dvd_text_values.h"
#include "subtitles/charset_helpers.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace sl {

namespace {

// Looked for anywhere in the first line; the version digits must follow the "v" directly.
constexpr wchar_t kVersionMarker[] = L"DVD-subtitle index/pack index file, v";
constexpr int kHighestVersion = 7;
// Times beyond this many hours are refused rather than carried into the
// 64-bit arithmetic of the providers.
constexpr int64_t kMaxClockHours = 1000000;

// h:m:s:ms (single separator characters), optionally preceded by '-'.
bool ParseClockTime(std::wstring text, int64_t& ms)
{
    // The sign applies to the whole time, not just the hours: "-00:00:01:500" is parsed as 1500
    // and then negated to -1500.
    bool negative = false;
    if (!text.empty() && text[0] == L'-') {
        negative = true;
        text.erase(0, 1);
    }
    int64_t parts[4] = {};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t begin = at;
        while (at < text.size() && std::iswdigit(text[at]))
            ++at;
        // At most nine digits per number, so std::stoll cannot overflow and the sum below stays
        // well within 64 bits.
        if (at == begin || at - begin > 9)
            return false;
        parts[i] = std::stoll(text.substr(begin, at - begin));
        if (i < 3) {
            if (at >= text.size() || std::iswdigit(text[at]))
                return false;
            ++at; // the separator
        }
    }
    // Nothing may follow the milliseconds. Only the hours have a limit of their own; minutes and
    // seconds may exceed 59, so "0:90:0:0" is 5400000 ms.
    if (at != text.size() || parts[0] > kMaxClockHours)
        return false;
    ms = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3];
    if (negative)
        ms = -ms;
    return true;
}

// "sub-key: value" of a part like "filepos: 000000000".
bool SubKeyValue(const std::wstring& part, const wchar_t* subKey, std::wstring& value)
{
    std::vector<std::wstring> halves;
    SplitAtChar(part, L':', 2, halves);
    // Only the text is lowered, so subKey has to be passed in lower case.
    if (halves.size() != 2 || LowerDvdText(halves[0]) != subKey)
        return false;
    value = halves[1];
    return true;
}

} // namespace

// Applies the index lines one by one, straight to the settings and slots of the file object. The
// order of lines matters: an "id" line selects the slot that the following "alt", "delay" and
// "timestamp" lines work on. What earlier lines have set stays set when a later line is refused.
class CDvdSubtitleFile::CIndexParser {
public:
    explicit CIndexParser(CDvdSubtitleFile& file) : m_file(file), m_settings(file.m_settings) {}

    bool Line(const std::wstring& key, const std::wstring& value);
    // Stays -1 until a "langidx" or "id" line sets it. A "langidx" value is stored unchecked;
    // ParseIndexFile tests it against the slots at the end.
    int defaultSlot = -1;

private:
    bool LanguageId(const std::wstring& value);
    bool Timestamp(const std::wstring& value);
    bool CustomColors(const std::wstring& value);
    bool Alignment(const std::wstring& value);
    // Null until the first valid "id" line, so lines that belong to a slot are refused before it.
    DvdLanguageTrack* Current() { return m_slot >= 0 ? &m_file.m_slots[m_slot] : nullptr; }

    CDvdSubtitleFile& m_file;
    DvdSubtitleSettings& m_settings;
    int m_slot = -1;
    // Sum of the "delay" lines since the last "id" line, added to each timestamp that follows.
    int64_t m_delayMs = 0;
};

// Returns false for an unknown key as well as for a malformed value, and ParseIndexFile then gives
// up the whole index. Keys arrive in lower case.
bool CDvdSubtitleFile::CIndexParser::Line(const std::wstring& key, const std::wstring& value)
{
    const std::vector<int64_t> numbers = DvdIntegersIn(value);
    // Both helpers insist on the exact count of numbers and leave the settings alone when it
    // differs.
    auto two = [&](int32_t& a, int32_t& b) {
        if (numbers.size() != 2)
            return false;
        a = static_cast<int32_t>(numbers[0]);
        b = static_cast<int32_t>(numbers[1]);
        return true;
    };
    auto one = [&](int32_t& a) {
        if (numbers.size() != 1)
            return false;
        a = static_cast<int32_t>(numbers[0]);
        return true;
    };
    const std::wstring upper = UpperDvdText(value);
    if (key == L"size") {
        // A zero frame would divide the placement by zero.
        return two(m_settings.frameWidth, m_settings.frameHeight) && m_settings.frameWidth > 0 &&
               m_settings.frameHeight > 0;
    }
    if (key == L"org") {
        if (!two(m_settings.originX, m_settings.originY))
            return false;
        // The position starts out equal to the origin, so each "org" line also replaces any
        // earlier position.
        m_settings.positionX = m_settings.originX;
        m_settings.positionY = m_settings.originY;
        return true;
    }
    if (key == L"scale") {
        // A single number applies to both axes.
        if (numbers.size() == 1) {
            m_settings.scaleX = m_settings.scaleY = static_cast<int32_t>(numbers[0]);
            return true;
        }
        return two(m_settings.scaleX, m_settings.scaleY);
    }
    if (key == L"alpha")
        return one(m_settings.alpha);
    if (key == L"smooth") {
        if (ContainsDvdWord(upper, L"OLD") || ContainsDvdWord(upper, L"2"))
            m_settings.smoothing = 2;
        else if (ContainsDvdWord(upper, L"OFF") || ContainsDvdWord(upper, L"0"))
            m_settings.smoothing = 0;
        else if (ContainsDvdWord(upper, L"ON") || ContainsDvdWord(upper, L"1"))
            m_settings.smoothing = 1;
        else
            return false;
        return true;
    }
    if (key == L"fadein/out")
        return two(m_settings.fadeInMs, m_settings.fadeOutMs);
    if (key == L"align")
        return Alignment(upper);
    if (key == L"time offset") {
        int64_t ms = 0;
        // The clock form is tried first. A plain "1500" has no separators and fails there, then is
        // read as an integer count of milliseconds.
        if (!ParseClockTime(value, ms) && !ParseDvdInteger(value, ms))
            return false;
        // Clock times can exceed 32 bits: 1000 hours is 3600000000 ms, which is held at INT32_MAX
        // instead of wrapping to a negative offset.
        m_settings.timeOffsetMs = static_cast<int32_t>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
        return true;
    }
    if (key == L"forced subs") {
        if (ContainsDvdWord(upper, L"OFF") || ContainsDvdWord(upper, L"NO"))
            m_settings.forcedOnly = false;
        else if (ContainsDvdWord(upper, L"ON") || ContainsDvdWord(upper, L"YES"))
            m_settings.forcedOnly = true;
        else
            return false;
        return true;
    }
    if (key == L"langidx") {
        int32_t slot = 0;
        if (!one(slot))
            return false;
        // Replaces a default taken from an earlier "id" line, and a non-negative value keeps later
        // "id" lines from setting their own.
        defaultSlot = slot;
        return true;
    }
    if (key == L"palette") {
        std::vector<std::wstring> parts;
        SplitAtChar(value, L',', 0, parts);
        if (parts.size() != 16)
            return false;
        for (size_t i = 0; i < 16; ++i) {
            uint64_t color = 0;
            if (!ParseDvdHex(parts[i], color, 6))
                return false;
            m_settings.palette[i] = static_cast<uint32_t>(color);
        }
        return true;
    }
    if (key == L"custom colors")
        return CustomColors(value);
    if (key == L"id")
        return LanguageId(value);
    if (key == L"alt") {
        if (!Current())
            return false;
        Current()->alternativeName = value;
        return true;
    }
    if (key == L"delay") {
        int64_t ms = 0;
        if (!Current() || !ParseClockTime(value, ms))
            return false;
        // Delays add up within a slot: "00:00:01:000" followed by "-00:00:00:400" leaves 600 ms.
        // Timestamps already stored are not shifted.
        m_delayMs += ms;
        return true;
    }
    if (key == L"timestamp")
        return Timestamp(value);
    return false;
}

// Takes the value already in upper case: on or off, then optionally a horizontal and a vertical
// word. "OFF" alone leaves both stored alignments as they were.
bool CDvdSubtitleFile::CIndexParser::Alignment(const std::wstring& upper)
{
    std::vector<std::wstring> words;
    for (size_t at = 0; at < upper.size();) {
        while (at < upper.size() && std::iswspace(upper[at]))
            ++at;
        const size_t begin = at;
        while (at < upper.size() && !std::iswspace(upper[at]))
            ++at;
        if (at > begin)
            words.push_back(upper.substr(begin, at - begin));
    }
    // The filler word goes before the count is checked, so "ON AT LEFT TOP" shrinks from four
    // words to the three allowed.
    if (words.size() >= 2 && words[1] == L"AT")
        words.erase(words.begin() + 1);
    if (words.empty() || words.size() > 3)
        return false;
    if (words[0] == L"ON" || words[0] == L"YES")
        m_settings.alignmentOn = 1;
    else if (words[0] == L"OFF" || words[0] == L"NO")
        m_settings.alignmentOn = 0;
    else
        return false;
    if (words.size() >= 2) {
        const std::wstring& h = words[1];
        // -1 marks a word that is not recognised, which the test below turns into a refusal.
        m_settings.horizontalAlignment = h == L"LEFT" ? DvdAlignStart : h == L"CENTER" ? DvdAlignCentre
                                                                     : h == L"RIGHT"  ? DvdAlignEnd
                                                                                      : -1;
        if (m_settings.horizontalAlignment < 0)
            return false;
    }
    if (words.size() == 3) {
        const std::wstring& v = words[2];
        m_settings.verticalAlignment = v == L"TOP" ? DvdAlignStart : v == L"CENTER" ? DvdAlignCentre
                                                                   : v == L"BOTTOM" ? DvdAlignEnd
                                                                                    : -1;
        if (m_settings.verticalAlignment < 0)
            return false;
    }
    return true;
}

// Expects six comma-separated parts: on or off, "tridx: " with four binary digits, "colors: " with
// the first colour, then the other three colours bare.
bool CDvdSubtitleFile::CIndexParser::CustomColors(const std::wstring& value)
{
    std::vector<std::wstring> parts;
    SplitAtChar(value, L',', 0, parts);
    if (parts.size() != 6)
        return false;
    const std::wstring on = UpperDvdText(parts[0]);
    if (on == L"ON" || on == L"YES")
        m_settings.customColorsOn = true;
    else if (on == L"OFF" || on == L"NO")
        m_settings.customColorsOn = false;
    else
        return false;
    std::wstring mask;
    if (!SubKeyValue(parts[1], L"tridx", mask) || mask.size() != 4)
        return false;
    uint32_t bits = 0;
    for (size_t k = 0; k < 4; ++k) {
        if (mask[k] != L'0' && mask[k] != L'1')
            return false;
        // The leftmost digit becomes bit 0, so "1000" gives 1 and "0011" gives 12.
        bits |= uint32_t(mask[k] == L'1') << k;
    }
    std::wstring first;
    if (!SubKeyValue(parts[2], L"colors", first))
        return false;
    uint32_t colors[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        uint64_t color = 0;
        // The first colour was cut from its "colors" label above; the others come from parts 3 to
        // 5.
        if (!ParseDvdHex(i == 0 ? first : parts[2 + i], color, 6))
            return false;
        colors[i] = static_cast<uint32_t>(color);
    }
    // Reached only when the mask and all four colours have parsed, so a bad colour never leaves a
    // half-applied set.
    m_settings.ApplyCustomColors(colors, bits);
    return true;
}

// Handles values like "en, index: 0" and makes that slot the current one. Entries already in the
// slot are kept, so a repeated index appends to them.
bool CDvdSubtitleFile::CIndexParser::LanguageId(const std::wstring& value)
{
    std::vector<std::wstring> parts;
    SplitAtChar(value, L',', 2, parts);
    const std::wstring code = LowerDvdText(parts[0]);
    std::wstring indexText;
    int64_t index = -1;
    // The index is range-checked here because Current and the line below use it to address m_slots
    // without a further test.
    if (code.size() < 2 || !std::iswalpha(code[0]) || !std::iswalpha(code[1]) || parts.size() != 2 ||
        !SubKeyValue(parts[1], L"index", indexText) || !ParseDvdInteger(indexText, index) || index < 0 ||
        index >= kSlotCount)
        return false;
    m_slot = static_cast<int>(index);
    DvdLanguageTrack& slot = m_file.m_slots[m_slot];
    // Packs the first two letters, the first in the high byte: "en" becomes 0x656E. Further
    // letters are ignored.
    slot.code = uint32_t(code[0] & 0xFF) << 8 | (code[1] & 0xFF);
    const char* name = FindDvdLanguage(static_cast<uint16_t>(slot.code)).name;
    slot.name.assign(name, name + std::strlen(name));
    // The language's name stands in until an "alt" line replaces it.
    slot.alternativeName = slot.name;
    // The first "id" line supplies the default slot unless "langidx" has already named one.
    if (defaultSlot < 0)
        defaultSlot = m_slot;
    // Delays belong to one slot and must not carry over to the next language.
    m_delayMs = 0;
    return true;
}

bool CDvdSubtitleFile::CIndexParser::Timestamp(const std::wstring& value)
{
    DvdLanguageTrack* slot = Current();
    std::vector<std::wstring> parts;
    SplitAtChar(value, L',', 2, parts);
    int64_t ms = 0;
    std::wstring positionText;
    uint64_t position = 0;
    // The file position is hexadecimal.
    if (!slot || parts.size() != 2 || !ParseClockTime(parts[0], ms) ||
        !SubKeyValue(parts[1], L"filepos", positionText) || !ParseDvdHex(positionText, position, 15))
        return false;
    DvdIndexEntry entry;
    entry.startMs = ms + m_delayMs;
    entry.filePosition = static_cast<int64_t>(position);
    // A negative delay must not make the entries run backwards.
    if (m_delayMs < 0 && !slot->entries.empty() && entry.startMs < slot->entries.back().startMs) {
        // The correction stays in the running delay, so later entries keep their spacing. With the
        // last entry at 10000 and a delay of -5000, a timestamp of 12000 would land at 7000; the
        // delay becomes -2000 and the entry starts at 10000. A following 13000 then lands at
        // 11000.
        m_delayMs += slot->entries.back().startMs - entry.startMs;
        entry.startMs = slot->entries.back().startMs;
    }
    // A timestamp line carries no end time, so the entry begins with zero length.
    entry.stopMs = entry.startMs;
    slot->entries.push_back(entry);
    return true;
}

// Reads the version line, feeds every usable line to the parser and then settles the current slot.
// False when the file cannot be opened, the marker is absent, the version is above 7 or the parser
// refuses a line.
bool CDvdSubtitleFile::ParseIndexFile(const std::wstring& path, int* version)
{
    CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return false;
    std::wstring line;
    if (!file.ReadLine(line))
        return false;
    const size_t marker = line.find(kVersionMarker);
    if (marker == std::wstring::npos)
        return false;
    int64_t number = 0;
    std::wstring digits;
    for (size_t at = marker + std::wcslen(kVersionMarker); at < line.size() && std::iswdigit(line[at]); ++at)
        digits += line[at];
    if (!ParseDvdInteger(digits, number) || number > kHighestVersion)
        return false;
    CIndexParser parser(*this);
    while (file.ReadLine(line)) {
        const std::wstring text = TrimDvdText(line);
        if (text.empty() || text[0] == L'#')
            continue;
        // Lines without a colon, without a key or without a value are skipped silently, unlike
        // lines the parser refuses, which fail the whole file.
        const size_t colon = text.find(L':');
        if (colon == std::wstring::npos || colon == 0)
            continue;
        std::vector<std::wstring> halves;
        // Splits into two halves only, because values such as clock times and "index: 0" contain
        // colons themselves.
        SplitAtChar(text, L':', 2, halves);
        if (halves.size() != 2 || halves[1].empty())
            continue;
        if (!parser.Line(LowerDvdText(halves[0]), halves[1]))
            return false;
    }
    // The default slot must be one that exists; else the first non-empty one.
    m_currentSlot = parser.defaultSlot;
    // The range tests come first, since "langidx" can hold a number that is no valid index into
    // m_slots.
    if (m_currentSlot < 0 || m_currentSlot >= kSlotCount || m_slots[m_currentSlot].entries.empty())
        m_currentSlot = NonEmptySlot(0);
    // The caller may pass null; the version is written only when the whole index was accepted.
    if (version)
        *version = static_cast<int>(number);
    return true;
}

} // namespace sl
