// CStreamFile: a C runtime stream (FILE*) on a file handle opened through
// CHandleFile, for text written and read in the runtime library's modes.
#pragma once

#include "common/handle_file.h"

#include <cstdio>
#include <string>

namespace sl {

class CStreamFile : public CHandleFile {
public:
    CStreamFile() = default;
    ~CStreamFile() override;

    int64_t GetPosition() override;
    // FileOpenBinary or FileOpenText choose the stream's mode; the access
    // and create bits choose the fopen mode ("r", "r+", "w", "w+", "a",
    // "a+"). An open stream is closed first.
    bool Open(const wchar_t* path, uint32_t flags) override;
    // Offsets must fit in 32 signed bits (the runtime's fseek); -1 otherwise.
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetLength() override;
    uint32_t Read(void* buffer, uint32_t n) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    bool Flush() override;
    // Closes the stream only when this object owns it.
    void AbortClose() override;
    void Close() override;

    // The text operations, declared in this order right after the base's
    // (ReadLine is position 19, through which the format readers read).
    // Writes text through fputws.
    virtual bool WriteText(const std::wstring& text);
    // One line without its final line feed; false only at the end of the
    // file (an empty line is true with an empty string).
    virtual bool ReadLine(std::wstring& out);
    // fgetws into buffer (n characters with the terminator); null at the end.
    virtual wchar_t* ReadLineIntoBuffer(wchar_t* buffer, int n);

    FILE* Stream() const { return m_stream; }

protected:
    FILE* m_stream = nullptr;
};

} // namespace sl
