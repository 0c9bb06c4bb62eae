// The growable array of the conversion graph (node lists, the builder's
// stack, edges, bindings, rings, row buffers). Elements are trivially
// copyable; growing copies them into a new block. A failed allocation throws
// CConversionError, leaving the array as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "convert/conversion_error.h"
#include "platform/aligned_memory.h"

namespace sl {

template <typename T>
class CGrowableArray {
    static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memcpy");

public:
    CGrowableArray() = default;
    CGrowableArray(const CGrowableArray&) = delete;
    CGrowableArray& operator=(const CGrowableArray&) = delete;
    ~CGrowableArray() { free(m_data); }

    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_size == 0; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& Back() { return m_data[m_size - 1]; }

    // A full array grows to 2 x capacity + 1 elements.
    void Push(const T& value)
    {
        T copy = value; // value may be an element of this array
        if (m_size == m_capacity)
            Reserve(m_capacity * 2 + 1);
        m_data[m_size++] = copy;
    }
    void PopBack() { --m_size; }
    void Clear() { m_size = 0; }

    // Grows the capacity to the larger of 2 x capacity and n when n exceeds
    // it; new elements are zero. Never shrinks the block.
    void Resize(size_t n)
    {
        if (n > m_capacity)
            Reserve(n > m_capacity * 2 ? n : m_capacity * 2);
        if (n > m_size)
            memset(static_cast<void*>(m_data + m_size), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }

    // Hands the contents to other, leaving this array empty.
    void MoveTo(CGrowableArray& other)
    {
        free(other.m_data);
        other.m_data = m_data;
        other.m_size = m_size;
        other.m_capacity = m_capacity;
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

private:
    void Reserve(size_t capacity)
    {
        if (capacity < m_size)
            capacity = m_size;
        if (capacity > SIZE_MAX / sizeof(T))
            ThrowConversionError();
        T* block = static_cast<T*>(malloc(capacity * sizeof(T)));
        if (!block)
            ThrowConversionError();
        if (m_size)
            memcpy(static_cast<void*>(block), m_data, m_size * sizeof(T));
        free(m_data);
        m_data = block;
        m_capacity = capacity;
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A 16-byte aligned block for row slots that only grows, so that a graph
// converting frame after frame allocates nothing once it has run once.
class CAlignedBlock {
public:
    CAlignedBlock() = default;
    CAlignedBlock(const CAlignedBlock&) = delete;
    CAlignedBlock& operator=(const CAlignedBlock&) = delete;
    ~CAlignedBlock() { AlignedFree(m_data); }

    // At least bytes bytes; the old contents are not kept.
    uint8_t* Grow(size_t bytes)
    {
        if (bytes > m_bytes) {
            void* block = AlignedMalloc(bytes, 16);
            if (!block)
                ThrowConversionError();
            AlignedFree(m_data);
            m_data = static_cast<uint8_t*>(block);
            m_bytes = bytes;
        }
        return m_data;
    }
    uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_bytes; }

private:
    uint8_t* m_data = nullptr;
    size_t m_bytes = 0;
};

} // namespace sl
