// CBufferFile: a file kept in one growable memory block (the DVD subtitle
// reader holds a whole pack file in one). The block grows in whole grow
// steps; a grow step of 0 means a block that never grows. Sizes are 32-bit:
// anything that would reach past 4 GiB is refused. No operation ever
// touches memory outside the allocated block, and bytes inside the logical
// size that were never written (a gap left by seeking past the end, or a
// length raised by SetLength) read as zero.
#pragma once

#include "common/handle_file.h"

#include <cstdint>

namespace sl {

class CBufferFile : public CHandleFile {
public:
    explicit CBufferFile(uint32_t growStep = 0x10000) : m_growStep(growStep) {}
    ~CBufferFile() override;

    int64_t GetPosition() override;
    std::unique_ptr<CHandleFile> Clone() override;  // null: memory cannot be shared
    // origin kSeekEnd accepts only offsets <= 0; any other unknown origin
    // returns the position unchanged. A target past the block grows it;
    // when it cannot grow, or the target lies below 0 or past 4 GiB, the
    // result is -1 and nothing changes.
    int64_t Seek(int64_t offset, int origin) override;
    bool SetLength(int64_t length) override;
    int64_t GetLength() override;
    uint32_t Read(void* buffer, uint32_t n) override;
    // Grows as needed; when the block cannot grow far enough only what fits
    // in it is written. Returns the count written.
    uint32_t Write(const void* buffer, uint32_t n) override;
    bool LockRegion(int64_t offset, int64_t length) override;
    bool UnlockRegion(int64_t offset, int64_t length) override;
    bool Flush() override;
    void AbortClose() override;
    // Frees an owned block and zeroes every field, the grow step included.
    void Close() override;
    uint32_t GetDirectBuffer(int request, uint32_t n, uint8_t** begin, uint8_t** end) override;

    // The block operations, declared in this order right after the base's
    // (positions 18 to 22); a derived class may supply its own memory.
    virtual uint8_t* AllocBlock(uint32_t size);
    virtual uint8_t* ReallocBlock(uint8_t* block, uint32_t size);
    virtual void CopyBytes(uint8_t* target, const uint8_t* source, uint32_t n);
    virtual void FreeBlock(uint8_t* block);
    // Grows the block in whole grow steps to hold at least n bytes (capped
    // at 4 GiB - 1); true when it holds n bytes afterwards. The fields change
    // only when an allocation succeeds.
    virtual bool EnsureCapacity(uint64_t n);

    uint32_t GrowStep() const { return m_growStep; }
    uint32_t AllocatedSize() const { return m_allocated; }
    const uint8_t* Block() const { return m_block; }

private:
    // Zeroes [m_size, end) when end lies past the size, so that raising the
    // size never exposes bytes nobody wrote.
    void ZeroGapUpTo(uint32_t end);

    uint32_t m_growStep;
    uint32_t m_position = 0;
    uint32_t m_allocated = 0;
    uint32_t m_size = 0;
    uint8_t* m_block = nullptr;
    bool m_ownsBlock = false;
};

} // namespace sl
