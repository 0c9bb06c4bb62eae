// Reading and setting the values of items: strings, numbers with units and
// time units, booleans, time ranges on timelines, values at dotted paths.
#include "platform/wide_string.h"
#include "subtitles/definition/definition_error.h"
#include "subtitles/definition/float_narrowing.h"
#include "subtitles/definition/prop_node.h"
#include "subtitles/definition/prop_node_store.h"

namespace sl {

namespace words = definition_words;

namespace {

// Digits are accumulated in double: long digit strings must not wrap or
// saturate as a 32-bit integer would.
double LeadingDecimal(std::wstring_view text)
{
    double value = 0.0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            break;
        value = value * 10.0 + (c - L'0');
    }
    return value;
}

double LeadingFraction(std::wstring_view digits)
{
    double value = 0.0;
    // The weight of the next digit: "25" gives 2 * 0.1 + 5 * 0.01 = 0.25.
    double scale = 0.1;
    for (wchar_t c : digits) {
        if (c < L'0' || c > L'9')
            break;
        value += (c - L'0') * scale;
        scale /= 10.0;
    }
    return value;
}

double LeadingHexadecimal(const std::wstring& text, size_t start)
{
    double value = 0.0;
    for (size_t i = start; i < text.size(); ++i) {
        wchar_t c = text[i];
        int digit = c >= L'0' && c <= L'9' ? c - L'0'
                  : c >= L'a' && c <= L'f' ? c - L'a' + 10
                  : c >= L'A' && c <= L'F' ? c - L'A' + 10
                                           : -1;
        if (digit < 0)
            break;
        value = value * 16.0 + digit;
    }
    return value;
}

// Calls visit with each non-empty piece of text between separators. Views,
// not copies: every number read goes through here, merged copies included.
template <class Visit>
void ForEachNonEmptyPiece(std::wstring_view text, wchar_t separator, Visit&& visit)
{
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        const std::wstring_view piece = text.substr(start, at == std::wstring_view::npos ? at : at - start);
        if (!piece.empty())
            visit(piece);
        if (at == std::wstring_view::npos)
            return;
        start = at + 1;
    }
}

// The magnitude of a decimal or clock number ("90.5", "1:30.5", "01:02:03").
double ParseClockNumber(const std::wstring& text)
{
    // Pieces between colons are folded from left to right: "01:02:03" goes 1, 62, 3723. Only the
    // last piece adds a fraction: "1:30.5" gives 90, then its "5" adds 0.5. Empty text throws, and
    // so does a last piece with two fractions, as in "1.2.3".
    size_t pieces = 0;
    double value = 0.0;
    std::wstring_view last;
    ForEachNonEmptyPiece(text, L':', [&](std::wstring_view piece) {
        ++pieces;
        value = value * words::kColonStep + LeadingDecimal(piece);
        last = piece;
    });
    size_t around = 0;
    std::wstring_view fraction;
    ForEachNonEmptyPiece(last, L'.', [&](std::wstring_view piece) {
        if (++around == 2)
            fraction = piece;
    });
    if (pieces == 0 || around == 0 || around > 2)
        ThrowDefinitionError(DefinitionErrorKind::BadNumber, L"Bad number \"%ls\"", text.c_str());
    if (around == 2)
        value += LeadingFraction(fraction);
    return value;
}

// Time units become the base unit (seconds).
void ConvertTimeUnit(double& value, std::wstring& unit)
{
    if (unit == words::kMillisecondUnit)
        value /= words::kMillisecondFactor;
    else if (unit == words::kMinuteUnit)
        value *= words::kMinuteFactor;
    else if (unit == words::kHourUnit)
        value *= words::kHourFactor;
    else
        return;
    // Reached only after a conversion: 500 ms is now 0.5 s. Other units, and an empty one, stay as
    // they are; GetTimeRange relies on the empty unit to tell which numbers to scale.
    unit = words::kBaseTimeUnit;
}

} // namespace

std::wstring CPropItem::GetString() const
{
    if (!HasValue())
        ThrowDefinitionError(DefinitionErrorKind::NoValue, L"\"%ls\" has no value", m_type.c_str());
    // A number comes back as written, without its unit; GetBool depends on this to accept an
    // unquoted 1 or 0.
    return m_valueText;
}

void CPropItem::GetNumber(PropNumber& out, const NamedValueMap* units)
{
    std::wstring text = m_valueText;
    for (wchar_t& c : text) {
        if (c == words::kNumberCommaFrom)
            c = words::kNumberCommaTo;
    }
    out.value = 0.0f;
    out.sign = 0;
    out.unit = m_unitText;
    if (units != nullptr) {
        if (!HasValue())
            ThrowDefinitionError(DefinitionErrorKind::NoValue, L"\"%ls\" has no value", m_type.c_str());
        // Looked up by the whole text before the kind is tested, so a quoted word can stand for a
        // number. A match leaves the sign at 0 and the unit unconverted.
        auto named = units->find(text);
        if (named != units->end()) {
            out.value = named->second;
            return;
        }
    }
    if (m_valueKind != PropValueKind::Number)
        ThrowDefinitionError(DefinitionErrorKind::NotANumber, L"\"%ls\" is not a number", text.c_str());
    size_t bodyStart = 0;
    // The sign is reported apart from the value because GetTimeRange takes "+5" as relative and
    // "5" as absolute.
    if (!text.empty() && (text[0] == L'+' || text[0] == L'-'))
        out.sign = text[0] == L'+' ? 1 : -1;
    while (bodyStart < text.size() && (text[bodyStart] == L'+' || text[bodyStart] == L'-'))
        ++bodyStart;
    std::wstring body = text.substr(bodyStart);
    double value;
    if (body.size() >= 2 && body[0] == L'0' && body[1] == L'x') {
        if (out.sign != 0)
            ThrowDefinitionError(DefinitionErrorKind::SignInHexadecimal, L"A hexadecimal number has a sign: \"%ls\"",
                                 text.c_str());
        value = LeadingHexadecimal(body, 2);
    } else {
        // The cache holds the magnitude in base units and its key leaves out the sign: "-45"
        // caches 45, and the end of this method negates it. Hexadecimal numbers bypass both the
        // cache and the time conversion.
        std::wstring key = body + m_unitText;
        if (!m_numberCached || key != m_numberCacheKey) {
            double magnitude = ParseClockNumber(body);
            std::wstring unit = m_unitText;
            ConvertTimeUnit(magnitude, unit);
            m_numberCache.value = NarrowToFloat(magnitude);
            m_numberCache.unit = unit;
            m_numberCacheKey = key;
            m_numberCached = true;
        }
        value = m_numberCache.value;
        out.unit = m_numberCache.unit;
    }
    out.value = NarrowToFloat(out.sign < 0 ? -value : value);
}

float CPropItem::GetFloat()
{
    PropNumber number;
    GetNumber(number, nullptr);
    return number.value;
}

float CPropItem::GetFloatInUnits(const NamedValueMap& units)
{
    PropNumber number;
    GetNumber(number, &units);
    return number.value;
}

bool CPropItem::GetBool() const
{
    bool value = false;
    if (!LookupBooleanWord(GetString(), value))
        ThrowDefinitionError(DefinitionErrorKind::BadBoolean, L"\"%ls\" is not a boolean word", m_valueText.c_str());
    return value;
}

// Resolves start and stop against the end last stored for the item's timeline. A signed start
// counts from that end, a signed stop from the resolved start. With 10 stored, start +2 and stop
// +3 give 12 and 15, and 15 is stored for the next call, so the order of calls matters.
bool CPropItem::GetTimeRange(TimelineMap& timelines, const NamedValueMap* units, int defaultTimeline,
                             PropNumber& start, PropNumber& end)
{
    CPropItem* time = GetChild(words::kTimeKey);
    CPropItem* id = time->GetChild(words::kTimelineIdKey);
    std::wstring timeline = id->HasValue() ? id->GetString() : Format(L"%d", defaultTimeline);
    CPropItem* scaleItem = time->GetChild(words::kTimeScaleKey);
    float scale = scaleItem->HasValue() ? scaleItem->GetFloat() : 1.0f;
    CPropItem* startItem = time->GetChild(words::kStartKey);
    CPropItem* endItem = time->GetChild(words::kStopKey);
    if (!startItem->HasValue() || !endItem->HasValue())
        return false;
    startItem->GetNumber(start, units);
    endItem->GetNumber(end, units);
    // Scaled before the timeline's end is added, since that end was scaled when it was stored.
    // Numbers with a unit are left alone: with scale 2, "+3" becomes 6 but "+3 s" stays 3.
    if (start.unit.empty())
        start.value *= scale;
    if (end.unit.empty())
        end.value *= scale;
    auto last = timelines.find(timeline);
    if (start.sign != 0)
        start.value += last == timelines.end() ? 0.0f : last->second;
    if (end.sign != 0)
        end.value += start.value;
    timelines[timeline] = end.value;
    return true;
}

void CPropItem::SetValue(PropValueKind kind, const std::wstring& text, const std::wstring& unit)
{
    m_valueKind = kind;
    m_valueText = text;
    m_unitText = unit;
    // The cache key joins number and unit without a divider, so "5" with "ms" and "5m" with "s"
    // share one key. Clearing the flag keeps an old result from serving new text.
    m_numberCached = false;
}

void CPropItem::SetNumber(const std::wstring& text, const std::wstring& unit)
{
    SetValue(PropValueKind::Number, text, unit);
    PropNumber check;
    // Reads the number at once so that malformed text throws here and not at a later use. The item
    // has already taken the new text by then.
    GetNumber(check, nullptr);
}

// Walks the path down from this item, one type per step, creating what is absent: "font.size"
// finds or makes a block here, font in it, a block in font, and size in that.
CPropItem* CPropItem::SetValueAtPath(const std::wstring& path, PropValueKind kind, const std::wstring& text,
                                     const std::wstring& unit)
{
    CPropItem* item = this;
    for (const std::wstring& type : Split(path, L'.')) {
        // Merged copies of the old value must not outlive it.
        item->DropMergedChildren();
        CPropNode* last = item->Children().empty() ? nullptr : item->Children().back();
        // Only a block in last place is reused. If a reference comes last, a new block goes after
        // it, as in "black {a: 128;}".
        CPropNode* block = last != nullptr && last->AsItem() == nullptr ? last : m_store->CreateLink(item);
        CPropItem* found = nullptr;
        for (auto it = block->Children().rbegin(); it != block->Children().rend(); ++it) {
            CPropItem* candidate = (*it)->AsItem();
            if (candidate != nullptr && candidate->Type() == type) {
                found = candidate;
                break;
            }
        }
        // A named item may be referred to from elsewhere, and writing into it would change it
        // there too, so a new unnamed item is made instead.
        if (found == nullptr || !found->HasGeneratedName())
            found = m_store->CreateItem(block, type, std::wstring(), 1);
        item = found;
    }
    // The loop dropped merged copies only from the items above this one.
    item->DropMergedChildren();
    item->SetValue(kind, text, unit);
    return item;
}

CPropItem* CPropItem::SetNumberAtPath(const std::wstring& path, const std::wstring& text, const std::wstring& unit)
{
    CPropItem* item = SetValueAtPath(path, PropValueKind::Number, text, unit);
    PropNumber check;
    item->GetNumber(check, nullptr);
    return item;
}

} // namespace sl
