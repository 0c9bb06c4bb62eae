/*
 * Makes fuzz inputs by copying a random seed and applying random edits to the copy. Next picks the
 * seed and the number of edits, MutateOnce picks the kind of each, and the edits that add bytes do
 * so through Insert, which keeps to the size limit. The choices all come from the one generator
 * m_random, so adding or reordering a draw can change the inputs that follow it.
 */
#include "tools/fuzz/mutation_engine.h"

#include <algorithm>
#include <cctype>

namespace slfuzz {

namespace {

// Numbers that have broken parsers before: the edges of the integer types,
// values just past a field's range, huge and tiny floating values.
constexpr std::string_view kHostileNumbers[] = {
    "0", "-1", "1", "255", "256", "65535", "65536", "2147483647", "-2147483648", "2147483648",
    "4294967295", "4294967296", "99999999999999999999", "-99999999", "1e308", "-1e308", "1e-320",
    "nan", "inf", "-0", "0.0001", "407", "99999", "100000", "-0.5", "3.4e38",
};

} // namespace

const std::vector<std::string_view>& CommonTokens()
{
    // Built on the first call and then shared. The views point at string literals, so they stay
    // valid for the whole run.
    static const std::vector<std::string_view> tokens = [] {
        std::vector<std::string_view> out(std::begin(kHostileNumbers), std::end(kHostileNumbers));
        // The NUL token needs its explicit length: measured as a C string it would be empty.
        const std::string_view more[] = {
            "{", "}", "\\", "{\\", "\\N", "\r\n", "\n", "\r", std::string_view("\0", 1),
            "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF", "\xC3", "\xE2\x80", "<", ">", "&", "&#", ":", ",", ".",
        };
        out.insert(out.end(), std::begin(more), std::end(more));
        return out;
    }();
    return tokens;
}

// The dictionary is held as views, so the text behind them must outlive the engine; the seeds are
// owned.
CMutationEngine::CMutationEngine(uint64_t seed, std::vector<FuzzInput> seeds,
                                 std::vector<std::string_view> dictionary, size_t maxInputBytes)
    : m_random(seed), m_seeds(std::move(seeds)), m_dictionary(std::move(dictionary)), m_maxInputBytes(maxInputBytes)
{
    // Next and SpliceSeed index into the seeds, so there must be at least one, even if empty.
    if (m_seeds.empty())
        m_seeds.emplace_back();
    for (FuzzInput& s : m_seeds)
        if (s.size() > m_maxInputBytes)
            s.resize(m_maxInputBytes);
    const std::vector<std::string_view>& common = CommonTokens();
    // This also keeps the dictionary from being empty, which InsertToken relies on.
    m_dictionary.insert(m_dictionary.end(), common.begin(), common.end());
}

void CMutationEngine::Next(FuzzInput& out)
{
    out = m_seeds[m_random.Below(m_seeds.size())];
    // Mostly few mutations, so inputs stay close to files that parse; now
    // and then many, to reach deeper damage.
    const size_t count = m_random.OneIn(8) ? 1 + m_random.Below(32) : 1 + m_random.Below(4);
    // Edits stack: each one works on the result of the one before.
    for (size_t i = 0; i < count; ++i)
        MutateOnce(out);
    if (out.size() > m_maxInputBytes)
        out.resize(m_maxInputBytes);
}

void CMutationEngine::MutateOnce(FuzzInput& data)
{
    switch (m_random.Below(10)) {
    case 0: FlipBit(data); break;
    case 1: SetByte(data); break;
    case 2: InsertBytes(data); break;
    case 3: DeleteRange(data); break;
    case 4: SpliceSeed(data); break;
    case 5: Truncate(data); break;
    case 6: RepeatRange(data); break;
    case 7: ReplaceNumber(data); break;
    // Takes 8 and 9, so tokens are inserted twice as often as any other edit is made.
    default: InsertToken(data); break;
    }
}

// A length biased to small values, at most limit.
size_t CMutationEngine::SmallLength(size_t limit)
{
    if (limit == 0)
        return 0;
    // With a limit of 100 the result is usually 1 to 16, and now and then 1 to 100.
    const size_t cap = m_random.OneIn(16) ? limit : std::min<size_t>(limit, 16);
    return 1 + m_random.Below(cap);
}

// Inserts as much of bytes as fits: with a limit of 10 and 8 bytes present, a 5-byte token adds
// its first 2. The position must not lie past the end of data.
void CMutationEngine::Insert(FuzzInput& data, size_t at, std::string_view bytes)
{
    // Also keeps the unsigned subtraction below from wrapping.
    if (data.size() >= m_maxInputBytes)
        return;
    const size_t room = m_maxInputBytes - data.size();
    data.insert(at, bytes.substr(0, std::min(room, bytes.size())));
}

void CMutationEngine::FlipBit(FuzzInput& data)
{
    if (!data.empty())
        data[m_random.Below(data.size())] ^= static_cast<char>(1u << m_random.Below(8));
}

void CMutationEngine::SetByte(FuzzInput& data)
{
    static constexpr char kInteresting[] = {0, 1, 0x7F, char(0x80), char(0xFF), '\n', '\r', ',', ':', '-', ' '};
    if (data.empty())
        return;
    const size_t at = m_random.Below(data.size());
    data[at] = m_random.OneIn(2) ? kInteresting[m_random.Below(sizeof(kInteresting))]
                                 : static_cast<char>(m_random.Next());
}

void CMutationEngine::InsertBytes(FuzzInput& data)
{
    const size_t n = SmallLength(64);
    std::string bytes(n, '\0');
    const bool same = m_random.OneIn(2);
    const char fill = static_cast<char>(m_random.Next());
    for (char& c : bytes)
        c = same ? fill : static_cast<char>(m_random.Next());
    // The + 1 allows appending, and gives position 0 for empty data.
    Insert(data, m_random.Below(data.size() + 1), bytes);
}

void CMutationEngine::DeleteRange(FuzzInput& data)
{
    if (data.empty())
        return;
    const size_t at = m_random.Below(data.size());
    data.erase(at, SmallLength(data.size() - at));
}

void CMutationEngine::SpliceSeed(FuzzInput& data)
{
    const FuzzInput& other = m_seeds[m_random.Below(m_seeds.size())];
    if (other.empty())
        return;
    const size_t from = m_random.Below(other.size());
    const size_t n = SmallLength(other.size() - from) * (m_random.OneIn(4) ? 16 : 1);
    // The length may have been multiplied past the other seed's end; substr cuts it there.
    const std::string_view piece = std::string_view(other).substr(from, n);
    const size_t at = m_random.Below(data.size() + 1);
    if (m_random.OneIn(2)) {
        data.resize(at); // this input's head, the other's tail
        Insert(data, at, std::string_view(other).substr(from));
    } else {
        Insert(data, at, piece);
    }
}

void CMutationEngine::Truncate(FuzzInput& data)
{
    // The new length is below the old one, so at least one byte goes and the result may be empty.
    if (!data.empty())
        data.resize(m_random.Below(data.size()));
}

void CMutationEngine::RepeatRange(FuzzInput& data)
{
    if (data.empty())
        return;
    const size_t at = m_random.Below(data.size());
    const std::string piece = data.substr(at, SmallLength(std::min<size_t>(data.size() - at, 256)));
    const size_t times = m_random.OneIn(8) ? 100 + m_random.Below(4000) : 1 + m_random.Below(16);
    std::string repeated;
    // Stops once the limit is reached, so thousands of repeats of a long piece don't build a huge
    // string that Insert would cut anyway.
    for (size_t i = 0; i < times && repeated.size() < m_maxInputBytes; ++i)
        repeated += piece;
    Insert(data, at, repeated);
}

void CMutationEngine::InsertToken(FuzzInput& data)
{
    const std::string_view token = m_dictionary[m_random.Below(m_dictionary.size())];
    const size_t at = m_random.Below(data.size() + 1);
    if (m_random.OneIn(4) && at < data.size()) // overwrite instead
        data.erase(at, std::min(token.size(), data.size() - at));
    Insert(data, at, token);
}

// Swaps a run of digits in the input for a hostile number.
void CMutationEngine::ReplaceNumber(FuzzInput& data)
{
    if (data.empty())
        return;
    size_t at = m_random.Below(data.size());
    size_t tries = 0;
    // Scans forward from a random spot, wrapping at the end; the try count ends the loop when
    // there is no digit.
    while (tries++ < data.size() && !std::isdigit(static_cast<unsigned char>(data[at])))
        at = (at + 1) % data.size();
    if (!std::isdigit(static_cast<unsigned char>(data[at])))
        return;
    // The scan may start inside a number, so back up to its first digit: landing on the 3 of 1234
    // replaces all four digits.
    while (at > 0 && std::isdigit(static_cast<unsigned char>(data[at - 1])))
        --at;
    size_t end = at;
    while (end < data.size() && std::isdigit(static_cast<unsigned char>(data[end])))
        ++end;
    // Only digits go. A sign or decimal point stays, so -12 can become --1.
    data.erase(at, end - at);
    Insert(data, at, kHostileNumbers[m_random.Below(std::size(kHostileNumbers))]);
}

} // namespace slfuzz
