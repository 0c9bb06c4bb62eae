#include "tools/fuzz/guarded_frame.h"

#include "tools/fuzz/fuzz_findings.h"

namespace slfuzz {

void DrawChecked(const FuzzInput& input, sl::ISubtitleProvider& provider, CGuardedFrame& frame, int32_t ms,
                 const char* what, int index)
{
    // The time bound holds per frame: a document of hundreds of cues active
    // at once may take its time over many frames, but no frame may hang.
    InputStarted(input.data(), input.size());
    frame.Reset();
    RECT drawn = {};
    const HRESULT hr = provider.DrawFrame(&frame.buffer, int64_t(ms) * 10000, 25.0, &drawn);
    // A failed draw may have stopped anywhere after touching pixels: the
    // whole frame is cleared for the next one.
    if (SUCCEEDED(hr))
        frame.NoteDrawnArea(drawn);
    const auto where = [&] {
        return std::string(what) + " " + std::to_string(index) + " at " + std::to_string(ms) + " ms";
    };
    const int64_t damaged = frame.FirstDamagedGuard();
    if (damaged != -1)
        ReportFind("guard", "frame guard byte changed at offset " + std::to_string(damaged) + " from the first "
                            "pixel (pitch " + std::to_string(frame.buffer.pitch) + "), " + where());
    if (hr != S_OK && hr != S_FALSE && hr != E_FAIL && hr != E_OUTOFMEMORY)
        ReportFind("result", "DrawFrame returned " + std::to_string(static_cast<uint32_t>(hr)) + ", " + where());
    if (hr == S_OK && !IsRectEmpty(&drawn) &&
        (drawn.left < 0 || drawn.top < 0 || drawn.right > frame.buffer.width || drawn.bottom > frame.buffer.height))
        ReportFind("result", "drawn rectangle outside the frame, " + where());
}

} // namespace slfuzz
