// The render target: every input is loaded into a styled-text provider,
// which draws each cue at its start, middle and end into a 32-bit frame
// that sits between inaccessible pages, with guard rows above and below and
// padding after every row. A guard byte that changed is a find; so is a
// drawn rectangle outside the frame.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "pictures/picture_buffer.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

namespace {

constexpr int32_t kFrameWidth = 384;
constexpr int32_t kFrameHeight = 288;
constexpr int32_t kRowPaddingBytes = 32;
constexpr int32_t kGuardRows = 2;
constexpr uint8_t kGuardByte = 0xA5;
// Cues drawn per input: a mutation that repeats a line thousands of times
// would otherwise spend the input's time bound on frames of the same kind.
constexpr int kMaxCuesPerInput = 6;
constexpr double kFramesPerSecond = 25.0;

// A frame whose bytes end at an inaccessible page and begin after one.
class CGuardedFrame {
public:
    CGuardedFrame()
    {
        const size_t page = 4096;
        m_bytes = static_cast<size_t>(m_pitch) * (kFrameHeight + 2 * kGuardRows);
        const size_t committed = (m_bytes + page - 1) / page * page;
        m_reservation = static_cast<uint8_t*>(VirtualAlloc(nullptr, committed + 2 * page, MEM_RESERVE, PAGE_NOACCESS));
        if (m_reservation && VirtualAlloc(m_reservation + page, committed, MEM_COMMIT, PAGE_READWRITE))
            m_block = m_reservation + page + committed - m_bytes;
        m_lead = committed - m_bytes;
        buffer.type = sl::PictureBufferArgb32;
        buffer.width = kFrameWidth;
        buffer.height = kFrameHeight;
        buffer.bitsPerPixel = 32;
        buffer.pitch = m_pitch;
        buffer.bits = m_block ? m_block + static_cast<size_t>(m_pitch) * kGuardRows : nullptr;
        buffer.videoRect = {0, 0, kFrameWidth, kFrameHeight};
    }
    ~CGuardedFrame()
    {
        if (m_reservation)
            VirtualFree(m_reservation, 0, MEM_RELEASE);
    }
    CGuardedFrame(const CGuardedFrame&) = delete;
    CGuardedFrame& operator=(const CGuardedFrame&) = delete;

    bool Valid() const { return m_block != nullptr; }

    // Guard bytes everywhere, then the content rows cleared for drawing.
    void Reset()
    {
        std::memset(m_block - m_lead, kGuardByte, m_lead + m_bytes);
        for (int32_t y = 0; y < kFrameHeight; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(buffer.bits + static_cast<size_t>(y) * m_pitch);
            std::fill(row, row + kFrameWidth, sl::kClearPicturePixel);
        }
    }

    // The offset from the content's first byte of the first guard byte that
    // changed, or -1 (INT64 so that bytes before the content are negative).
    int64_t FirstDamagedGuard() const
    {
        const uint8_t* start = m_block - m_lead;
        const size_t contentBytes = static_cast<size_t>(kFrameWidth) * 4;
        for (size_t i = 0; i < m_lead + m_bytes; ++i) {
            const int64_t offset = static_cast<int64_t>(start + i - buffer.bits);
            const bool inContent = offset >= 0 && offset < int64_t(m_pitch) * kFrameHeight &&
                                   static_cast<size_t>(offset % m_pitch) < contentBytes;
            if (!inContent && start[i] != kGuardByte)
                return offset;
        }
        return -1;
    }

private:
    int32_t m_pitch = kFrameWidth * 4 + kRowPaddingBytes;
    size_t m_bytes = 0;
    size_t m_lead = 0;
    uint8_t* m_reservation = nullptr;
    uint8_t* m_block = nullptr;

public:
    sl::PictureBuffer buffer;
};

// Holds one reference to a new stream.
class CStreamReference {
public:
    CStreamReference() : m_stream(new sl::CStyledTextStream(nullptr)) { m_stream->NonDelegatingAddRef(); }
    ~CStreamReference() { m_stream->NonDelegatingRelease(); }
    CStreamReference(const CStreamReference&) = delete;
    CStreamReference& operator=(const CStreamReference&) = delete;
    sl::CStyledTextStream& operator*() const { return *m_stream; }

private:
    sl::CStyledTextStream* m_stream;
};

void DrawChecked(const FuzzInput& input, sl::CStyledTextStream& stream, CGuardedFrame& frame, int32_t ms, int cue)
{
    // The time bound holds per frame: a document of hundreds of cues active
    // at once may take its time over many frames, but no frame may hang.
    InputStarted(input.data(), input.size());
    frame.Reset();
    RECT drawn = {};
    const HRESULT hr = stream.DrawFrame(&frame.buffer, int64_t(ms) * 10000, kFramesPerSecond, &drawn);
    const std::string where = "cue " + std::to_string(cue) + " at " + std::to_string(ms) + " ms";
    const int64_t damaged = frame.FirstDamagedGuard();
    if (damaged != -1)
        ReportFind("guard", "frame guard byte changed at offset " + std::to_string(damaged) + " from the first "
                            "pixel (pitch " + std::to_string(frame.buffer.pitch) + "), " + where);
    if (hr != S_OK && hr != S_FALSE && hr != E_FAIL && hr != E_OUTOFMEMORY)
        ReportFind("result", "DrawFrame returned " + std::to_string(static_cast<uint32_t>(hr)) + ", " + where);
    if (hr == S_OK && !IsRectEmpty(&drawn) &&
        (drawn.left < 0 || drawn.top < 0 || drawn.right > kFrameWidth || drawn.bottom > kFrameHeight))
        ReportFind("result", "drawn rectangle outside the frame, " + where);
}

} // namespace

void RunStyledTextRender(const FuzzInput& input)
{
    static CGuardedFrame frame;
    if (!frame.Valid())
        ReportFind("setup", "no guarded frame could be made");
    CStreamReference stream;
    if (!sl::LoadFromMemory(*stream, input.data(), input.size(), L"fuzz"))
        return;
    const int cues = std::min((*stream).GetCueCount(), kMaxCuesPerInput);
    for (int cue = 0; cue < cues; ++cue) {
        const int32_t start = (*stream).GetCueStart(cue, kFramesPerSecond);
        const int32_t end = (*stream).GetCueEnd(cue, kFramesPerSecond);
        const int32_t last = end > start ? end - 1 : start;
        const auto middle = static_cast<int32_t>(start + (int64_t(last) - start) / 2);
        for (int32_t ms : {start, middle, last})
            DrawChecked(input, *stream, frame, ms, cue);
    }
}

} // namespace slfuzz
