// The exception the conversion library throws when a buffer cannot be
// allocated. It never leaves the library's public functions: BlitImage and
// the blit front ends catch it and report false, because their callers are
// streaming and presenter threads that C++ exceptions cannot unwind through.
#pragma once

#include <cstdarg>

namespace sl {

class CConversionError {
public:
    // Holds the library's fixed out-of-memory message.
    CConversionError();
    CConversionError(const CConversionError& other);
    CConversionError& operator=(const CConversionError& other);
    ~CConversionError();

    // Replaces the message with a printf-style text. A text that cannot be
    // allocated, or does not fit in 32768 bytes, leaves the message null.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* format, va_list arguments);

    // The message, or null.
    const char* Message() const { return m_message; }

private:
    char* m_message = nullptr;
};

// The text a default CConversionError holds.
extern const char kConversionOutOfMemoryMessage[];

// Throws a default CConversionError; every failed allocation of the
// conversion library's buffers ends here.
[[noreturn]] void ThrowConversionError();

} // namespace sl
