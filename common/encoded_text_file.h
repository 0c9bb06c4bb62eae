// CEncodedTextFile: a text file whose encoding is found when it is opened
// (byte-order mark, else a check for BOM-less UTF-8, else the Big5 test),
// read one wide-string line at a time whatever the encoding.
//
// Lines are framed by the class's own buffered reader, not by the runtime's
// text mode: LF, CR LF and a lone CR each end a line (a run of CRs before an
// LF counts as one line end), and a Ctrl-Z byte is an ordinary character.
// Positions and lengths exclude the byte-order mark, so a reader can Seek
// to 0 and start again.
#pragma once

#include "common/stream_file.h"
#include "common/text_decoding.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sl {

enum TextEncoding : int32_t {
    TextEncodingAnsi = 0,     // no byte-order mark: one character per byte, no code page
    TextEncodingUtf8 = 1,     // mark EF BB BF, or no mark and well-formed multibyte UTF-8
    TextEncodingUtf16Le = 2,  // mark FF FE
    TextEncodingUtf16Be = 3,  // mark FE FF
    TextEncodingByteText = 4, // bytes in the ANSI code page; only made by Create
    TextEncodingBig5 = 5      // like TextEncodingAnsi, judged to be Big5
};

class CEncodedTextFile : public CStreamFile {
public:
    CEncodedTextFile();
    ~CEncodedTextFile() override;

    // Position and length in text coordinates (byte-order mark excluded).
    int64_t GetPosition() override;
    // Opens without detection: the file is read as the default encoding.
    bool Open(const wchar_t* path, uint32_t flags) override;
    // origin kSeekCurrent: from the current position; kSeekEnd: back from
    // the end (the offset counts toward the start, unlike CHandleFile);
    // anything else: from the start. A target past the length, or below 0,
    // becomes the length. Returns the new position, or -1.
    int64_t Seek(int64_t offset, int origin) override;
    int64_t GetLength() override;
    // Raw bytes from the current position (after whatever lines were read).
    uint32_t Read(void* buffer, uint32_t n) override;
    uint32_t Write(const void* buffer, uint32_t n) override;
    void AbortClose() override;
    void Close() override;
    // Encoding 0: through fputws. Encodings 1 to 4: LF becomes CR LF, then
    // the text is encoded (UTF-8, UTF-16 either order, ANSI code page).
    // Encoding 5 and unknown values write nothing and return false.
    bool WriteText(const std::wstring& text) override;
    // The next line without its line end; false at the end of the file.
    bool ReadLine(std::wstring& out) override;
    // Not supported: always null.
    wchar_t* ReadLineIntoBuffer(wchar_t* buffer, int n) override;

    // Opens path for reading and finds its encoding.
    virtual bool Open(const wchar_t* path);
    // Opens size bytes at data as the file's whole content, read only, and
    // finds their encoding as Open(path) does; path only becomes the file's
    // name (nothing is opened by it). The bytes are not copied: they must
    // stay unchanged until Close. Writes fail.
    bool OpenBytes(const void* data, size_t size, const wchar_t* path);
    // Creates path for writing in encoding, with its byte-order mark for
    // encodings 1, 2 and 3.
    bool Create(const wchar_t* path, TextEncoding encoding);

    // True for encodings 1, 2 and 3: lines are real text, not byte text.
    bool IsUnicode() const;
    TextEncoding GetEncoding() const { return m_encoding; }
    int32_t GetMarkLength() const { return m_markLength; }

private:
    struct LineBytes {
        const uint8_t* begin;
        size_t size;
    };

    bool PrepareBuffer();
    bool DetectEncoding(const wchar_t* path);
    // The bytes under the text: the stream, or the block given to OpenBytes.
    bool SourceOpen() const { return m_stream || m_bytes.open; }
    int64_t SourcePosition();
    int64_t SourceLength();
    // To an offset from the start; the new position, or -1.
    int64_t SourceSeek(int64_t offset);
    uint32_t SourceRead(void* buffer, uint32_t n);
    void ResetReader(int64_t streamOffset);
    bool Fill();
    bool NextRawLine(size_t unitSize, LineBytes& line);
    void SkipLineEnd(size_t unitSize);
    size_t UnitSize() const
    {
        return (m_encoding == TextEncodingUtf16Le || m_encoding == TextEncodingUtf16Be) ? 2 : 1;
    }
    // The unit (byte, or 16-bit unit of the file's byte order) at offset.
    uint32_t UnitAt(size_t offset, size_t unitSize) const
    {
        const uint8_t* p = m_buffer.get() + offset;
        if (unitSize == 1)
            return p[0];
        if (m_encoding == TextEncodingUtf16Be)
            return static_cast<uint32_t>(p[0]) << 8 | p[1];
        return static_cast<uint32_t>(p[1]) << 8 | p[0];
    }
    void DetectWithoutMark(const wchar_t* path);
    void DecodeInto(std::wstring& out, const uint8_t* p, size_t n);
    bool SyncForWrite();

    // The block read by a file opened with OpenBytes.
    struct ByteSource {
        bool open = false;
        const uint8_t* data = nullptr;
        size_t size = 0;
        size_t position = 0;
    };

    const TextLineKernels* m_kernels;
    ByteSource m_bytes;
    TextEncoding m_encoding = TextEncodingAnsi;
    TextEncoding m_defaultEncoding = TextEncodingAnsi;
    int32_t m_markLength = 0;

    // The read-ahead: the stream stands at m_bufferOffset + m_bufferLength,
    // the text position at m_bufferOffset + m_cursor. m_bufferOffset < 0
    // after writes: the stream knows the position.
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_bufferLength = 0;
    size_t m_cursor = 0;
    int64_t m_bufferOffset = 0;
    // Text positions [start, end) of a run of CRs already known to end
    // without an LF (end -1: none known): each CR in it is a line end of its
    // own, so the run is not scanned again for every one of them.
    int64_t m_loneCarriageReturnsStart = 0;
    int64_t m_loneCarriageReturnsEnd = -1;
    // A line longer than what the buffer holds is gathered here.
    std::string m_longLine;
};

} // namespace sl
