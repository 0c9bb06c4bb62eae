// The fuzz driver's mutation engine: turns seed inputs into new inputs by
// byte flips, inserts, deletions, splices between seeds, truncation,
// repetition and insertion of a target's dictionary tokens. Deterministic:
// the same seed value, seeds and dictionary give the same inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace slfuzz {

using FuzzInput = std::string; // bytes

// xorshift64*: small, fast and good enough to pick mutations.
class CFuzzRandom {
public:
    explicit CFuzzRandom(uint64_t seed) : m_state(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t Next()
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1Dull;
    }
    // Uniform enough in [0, bound); bound > 0.
    size_t Below(size_t bound) { return static_cast<size_t>(Next() % bound); }
    bool OneIn(size_t n) { return Below(n) == 0; }

private:
    uint64_t m_state;
};

class CMutationEngine {
public:
    // seeds: at least one input (an empty one is added when none is given).
    // dictionary: tokens worth inserting (may be empty). maxInputBytes caps
    // every input made.
    CMutationEngine(uint64_t seed, std::vector<FuzzInput> seeds, std::vector<std::string_view> dictionary,
                    size_t maxInputBytes);

    // The next input: a seed with one to a few mutations stacked on it.
    void Next(FuzzInput& out);
    size_t SeedCount() const { return m_seeds.size(); }

private:
    void MutateOnce(FuzzInput& data);
    void FlipBit(FuzzInput& data);
    void SetByte(FuzzInput& data);
    void InsertBytes(FuzzInput& data);
    void DeleteRange(FuzzInput& data);
    void SpliceSeed(FuzzInput& data);
    void Truncate(FuzzInput& data);
    void RepeatRange(FuzzInput& data);
    void InsertToken(FuzzInput& data);
    void ReplaceNumber(FuzzInput& data);
    void Insert(FuzzInput& data, size_t at, std::string_view bytes);
    size_t SmallLength(size_t limit);

    CFuzzRandom m_random;
    std::vector<FuzzInput> m_seeds;
    std::vector<std::string_view> m_dictionary;
    size_t m_maxInputBytes;
};

// Tokens every text target is given on top of its own: hostile numbers,
// braces and backslashes, NUL bytes, byte-order marks and line ends.
const std::vector<std::string_view>& CommonTokens();

} // namespace slfuzz
