#include "convert/conversion_error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sl {

const char kConversionOutOfMemoryMessage[] = "Out of memory during pixel format conversion";

CConversionError::CConversionError() { Format("%s", kConversionOutOfMemoryMessage); }

CConversionError::CConversionError(const CConversionError& other)
    : m_message(other.m_message ? strdup(other.m_message) : nullptr)
{
}

CConversionError& CConversionError::operator=(const CConversionError& other)
{
    if (this != &other) {
        char* copy = other.m_message ? strdup(other.m_message) : nullptr;
        free(m_message);
        m_message = copy;
    }
    return *this;
}

CConversionError::~CConversionError() { free(m_message); }

void CConversionError::Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatV(format, arguments);
    va_end(arguments);
}

void CConversionError::FormatV(const char* format, va_list arguments)
{
    // Doubling sizes keep the common short message cheap while still holding
    // a long one; past 32 KiB the text is not worth keeping.
    for (size_t size = 1024; size <= 32768; size *= 2) {
        free(m_message);
        m_message = static_cast<char*>(malloc(size));
        if (!m_message)
            return;
        // Each attempt consumes its own copy: a va_list may be walked once.
        va_list attempt;
        va_copy(attempt, arguments);
        int count = vsnprintf(m_message, size, format, attempt);
        va_end(attempt);
        if (static_cast<unsigned>(count) < size)
            return;
    }
    free(m_message);
    m_message = nullptr;
}

void ThrowConversionError() { throw CConversionError(); }

} // namespace sl
