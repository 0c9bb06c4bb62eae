/*
 * Keeps a file's contents in one memory block, with a position, a logical size and an allocated
 * size that all fit 32 bits. Writing, seeking and resizing first go through EnsureCapacity, which
 * may move the block, so pointers from GetDirectBuffer hold only until the next call that grows
 * it. The position may pass the logical size but not the allocated one; the gap is zeroed when
 * data is next written or committed there. Reads stop at the logical size.
 */
#include "common/buffer_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace sl {

namespace {

constexpr uint64_t kMaxBlockSize = 0xFFFFFFFFu;

} // namespace

CBufferFile::~CBufferFile()
{
    if (m_block)
        Close();
}

uint8_t* CBufferFile::AllocBlock(uint32_t size) { return static_cast<uint8_t*>(malloc(size)); }

uint8_t* CBufferFile::ReallocBlock(uint8_t* block, uint32_t size)
{
    return static_cast<uint8_t*>(realloc(block, size));
}

void CBufferFile::CopyBytes(uint8_t* target, const uint8_t* source, uint32_t n)
{
    memcpy(target, source, n);
}

void CBufferFile::FreeBlock(uint8_t* block) { free(block); }

// Grows by whole steps: with 4096 bytes allocated and a step of 1024, asking for 5000 gives (904 +
// 1023) / 1024 = 1 step, 5120 bytes. A step of 0 means a fixed size, and refusing it here also
// keeps the division below from dividing by zero.
bool CBufferFile::EnsureCapacity(uint64_t n)
{
    if (n <= m_allocated)
        return true;
    if (m_growStep == 0 || n > kMaxBlockSize)
        return false;
    // Whole grow steps, counted in 64 bits so that sizes near 4 GiB cannot
    // wrap; the last step is cut at the 32-bit limit.
    uint64_t steps = (n - m_allocated + m_growStep - 1) / m_growStep;
    uint64_t grown = std::min<uint64_t>(m_allocated + steps * m_growStep, kMaxBlockSize);
    uint32_t size = static_cast<uint32_t>(grown);
    uint8_t* block = m_block ? ReallocBlock(m_block, size) : AllocBlock(size);
    // The members change only after success: a failed realloc leaves the old block valid, so the
    // file goes on with it.
    if (!block)
        return false;
    m_block = block;
    m_allocated = size;
    m_ownsBlock = true;
    return true;
}

// Fresh or once-used storage holds arbitrary bytes, which must not show up as file contents. The
// caller ensures that end lies within the allocation and updates m_size itself.
void CBufferFile::ZeroGapUpTo(uint32_t end)
{
    if (end > m_size)
        memset(m_block + m_size, 0, end - m_size);
}

uint32_t CBufferFile::Read(void* buffer, uint32_t n)
{
    if (n == 0 || !buffer || m_position >= m_size)
        return 0;
    // The check above also covers a position past the size, where this subtraction would wrap.
    // With size 10 and position 8, a request for 5 gives 2.
    uint32_t count = std::min(n, m_size - m_position);
    CopyBytes(static_cast<uint8_t*>(buffer), m_block + m_position, count);
    m_position += count;
    return count;
}

uint32_t CBufferFile::Write(const void* buffer, uint32_t n)
{
    if (n == 0 || !buffer)
        return 0;
    uint64_t end = static_cast<uint64_t>(m_position) + n;
    if (end > kMaxBlockSize)
        return 0;
    EnsureCapacity(end);
    // A block that could not grow takes only what fits.
    if (m_position >= m_allocated)
        return 0;
    uint32_t count = std::min(n, m_allocated - m_position);
    ZeroGapUpTo(m_position);
    CopyBytes(m_block + m_position, static_cast<const uint8_t*>(buffer), count);
    m_position += count;
    m_size = std::max(m_size, m_position);
    return count;
}

int64_t CBufferFile::Seek(int64_t offset, int origin)
{
    int64_t target;
    switch (origin) {
    case kSeekBegin:
        target = offset;
        break;
    case kSeekCurrent:
        // Tested before adding, since signed overflow is undefined; a negative offset cannot
        // underflow with a position of 0 or more.
        if (offset > INT64_MAX - m_position)
            return -1;
        target = m_position + offset;
        break;
    case kSeekEnd:
        if (offset > 0)
            return -1;
        target = m_size + offset;
        break;
    default:
        return m_position;
    }
    if (target < 0 || static_cast<uint64_t>(target) > kMaxBlockSize)
        return -1;
    // Storage grows at the seek, so the position stays inside the block, while the logical size
    // waits for a write.
    if (!EnsureCapacity(static_cast<uint64_t>(target)))
        return -1;
    m_position = static_cast<uint32_t>(target);
    return m_position;
}

bool CBufferFile::SetLength(int64_t length)
{
    if (length < 0 || static_cast<uint64_t>(length) > kMaxBlockSize)
        return false;
    uint32_t size = static_cast<uint32_t>(length);
    if (!EnsureCapacity(size))
        return false;
    ZeroGapUpTo(size);
    // Shrinking keeps the allocation and pulls the position back to the new end.
    m_position = std::min(m_position, size);
    m_size = size;
    return true;
}

int64_t CBufferFile::GetPosition() { return m_position; }

int64_t CBufferFile::GetLength() { return m_size; }

std::unique_ptr<CHandleFile> CBufferFile::Clone() { return nullptr; }

bool CBufferFile::LockRegion(int64_t, int64_t) { return true; }

bool CBufferFile::UnlockRegion(int64_t, int64_t) { return true; }

bool CBufferFile::Flush() { return true; }

void CBufferFile::Close()
{
    // With no grow step left, a closed file cannot allocate again, and later writes take 0 bytes.
    m_growStep = 0;
    m_position = 0;
    m_allocated = 0;
    m_size = 0;
    if (m_block && m_ownsBlock)
        FreeBlock(m_block);
    m_block = nullptr;
    m_ownsBlock = false;
}

void CBufferFile::AbortClose() { Close(); }

// Writing takes two calls: DirectBufferWrite returns room at the position without moving it, and
// DirectBufferCommit then advances by the bytes really filled in. A read request advances at once
// and needs no commit.
uint32_t CBufferFile::GetDirectBuffer(int request, uint32_t n, uint8_t** begin, uint8_t** end)
{
    switch (request) {
    case DirectBufferCanGrow:
        return m_growStep != 0 ? 1 : 0;
    case DirectBufferCommit: {
        // Only bytes inside the block can have been written there.
        uint32_t room = m_position < m_allocated ? m_allocated - m_position : 0;
        uint32_t count = std::min(n, room);
        if (count == 0)
            return 0;
        ZeroGapUpTo(m_position);
        m_position += count;
        m_size = std::max(m_size, m_position);
        return 0;
    }
    case DirectBufferWrite: {
        if (!begin || !end)
            return 0;
        uint64_t wanted = static_cast<uint64_t>(m_position) + n;
        // Passing 0 skips growing, so a request past the 32-bit limit gets only the room already
        // there.
        EnsureCapacity(wanted > kMaxBlockSize ? 0 : wanted);
        uint32_t room = m_position < m_allocated ? m_allocated - m_position : 0;
        uint32_t count = std::min(n, room);
        *begin = m_block + m_position; // the position never passes the block
        *end = *begin + count;
        return count;
    }
    default: {
        if (!begin || !end)
            return 0;
        // Only bytes inside the logical size are readable; the rest of the
        // block was never written.
        uint32_t available = m_position < m_size ? m_size - m_position : 0;
        uint32_t count = std::min(n, available);
        *begin = m_block + m_position; // the position never passes the block
        *end = *begin + count;
        m_position += count;
        return count;
    }
    }
}

} // namespace sl
