// Test helpers: run a block with a narrowed feature word (and the copy
// primitive that follows from it), and buffers that end at an inaccessible
// page so that any read or write past them faults.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"
#include "platform/simd_flags.h"

namespace sltest {

class CForcedCpuFeatures {
public:
    explicit CForcedCpuFeatures(sl::CpuFeatureFlags word)
        : m_savedWord(sl::GetCpuFeatures()), m_savedSimdFlags(sl::g_simdFlags)
    {
        m_active = sl::SetCpuFeatures(word);
        sl::InitCopyFunctions();
    }
    ~CForcedCpuFeatures()
    {
        sl::SetCpuFeatures(m_savedWord);
        sl::InitCopyFunctions();
        sl::g_simdFlags = m_savedSimdFlags;
    }
    CForcedCpuFeatures(const CForcedCpuFeatures&) = delete;
    CForcedCpuFeatures& operator=(const CForcedCpuFeatures&) = delete;

    // The word made active (the asked word without what this processor lacks).
    sl::CpuFeatureFlags Active() const { return m_active; }

private:
    sl::CpuFeatureFlags m_savedWord;
    uint8_t m_savedSimdFlags;
    sl::CpuFeatureFlags m_active = 0;
};

// The feature words that select each copy primitive, from the best down;
// those this processor cannot run are left out.
inline std::vector<sl::CpuFeatureFlags> CopyPathWords()
{
    using namespace sl;
    CpuFeatureFlags all = g_cpuFeaturesDetected;
    std::vector<CpuFeatureFlags> words;
    for (CpuFeatureFlags word : {all, all & ~kCpuSse2, all & ~(kCpuSse2 | kCpuSse),
                                 all & ~(kCpuSse2 | kCpuSse | kCpuIntegerSse), CpuFeatureFlags(0)}) {
        bool seen = false;
        for (CpuFeatureFlags w : words)
            seen |= w == word;
        if (!seen)
            words.push_back(word);
    }
    return words;
}

// size bytes that end exactly where an inaccessible page begins.
class CGuardedBuffer {
public:
    explicit CGuardedBuffer(size_t size)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_t page = info.dwPageSize;
        size_t span = (size + page - 1) / page * page;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(m_base + span, page, PAGE_NOACCESS, &old);
        m_data = m_base + span - size;
    }
    ~CGuardedBuffer() { VirtualFree(m_base, 0, MEM_RELEASE); }
    CGuardedBuffer(const CGuardedBuffer&) = delete;
    CGuardedBuffer& operator=(const CGuardedBuffer&) = delete;

    uint8_t* Data() const { return m_data; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_data = nullptr;
};

} // namespace sltest
