// A heap buffer for the conversion code's rows, freed on every path out;
// a failed allocation throws CConversionError. A size of 0 allocates
// nothing (Data() is null), for buffers only some calls need.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "convert/conversion_error.h"

namespace sl {

class CScratchBuffer {
public:
    explicit CScratchBuffer(size_t bytes) : m_data(bytes ? malloc(bytes) : nullptr)
    {
        if (bytes && !m_data)
            ThrowConversionError();
    }
    ~CScratchBuffer() { free(m_data); }
    CScratchBuffer(const CScratchBuffer&) = delete;
    CScratchBuffer& operator=(const CScratchBuffer&) = delete;

    void* Data() const { return m_data; }

private:
    void* m_data;
};

} // namespace sl
