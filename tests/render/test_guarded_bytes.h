// Test buffers that end at an inaccessible page, so that a kernel reading or
// writing one byte past its row faults instead of passing unnoticed.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace sltest {

// size bytes whose last byte is followed by a no-access page.
class CGuardedBytes {
public:
    explicit CGuardedBytes(size_t size)
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        const size_t page = info.dwPageSize;
        const size_t data = (size + page - 1) / page * page;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, data + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        if (m_base)
            VirtualProtect(m_base + data, page, PAGE_NOACCESS, &old);
        m_bytes = m_base ? m_base + data - size : nullptr;
    }
    ~CGuardedBytes()
    {
        if (m_base)
            VirtualFree(m_base, 0, MEM_RELEASE);
    }
    CGuardedBytes(const CGuardedBytes&) = delete;
    CGuardedBytes& operator=(const CGuardedBytes&) = delete;
    uint8_t* Bytes() const { return m_bytes; }

private:
    uint8_t* m_base = nullptr;
    uint8_t* m_bytes = nullptr;
};

} // namespace sltest
