/*
 * Passes the child clip's frames on to the host with the subtitles due at each frame's time drawn
 * in. For both interface versions, GetFrame fetches a writable child frame and DrawFrame turns the
 * frame number into a time in 100-ns units. DrawOnFrame then describes the host's memory as a
 * PictureBuffer and hands it to RenderToFrame. A frame with no usable time, an unlisted pixel type
 * or unsuitable memory goes back undrawn, not as an error. The chroma swap flag is shared by the
 * whole module, while everything else belongs to one filter.
 */
#include "hosts/avisynth_subtitle_filter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "hosts/avisynth_values.h"
#include "platform/hresult_error.h"

namespace sl {

namespace {

constexpr double kTimeUnitsPerSecond = 10'000'000.0;

// Atomic because a script call may set it while other threads are rendering. The 2.5 DrawFrame
// reads it again for each frame, so a change also reaches filters that already exist.
std::atomic<bool> g_swapChromaPlanes{false};

using Layout = CAviSynthFrameDrawer::Layout;

const Layout kLayouts20[] = {
    {avs20::PixelBgr32, PictureBufferArgb32, 32, false},
    {avs20::PixelBgr24, PictureBufferRgb24, 24, false},
    {avs20::PixelYuy2, PictureBufferYuy2, 16, false},
};

// bitsPerPixel feeds the row size check in DrawOnFrame, so planar entries give the 8 bits of a
// luma sample, not the average over all planes.
const Layout kLayouts25[] = {
    {avs25::kPixelBgr32, PictureBufferArgb32, 32, false},
    {avs25::kPixelBgr24, PictureBufferRgb24, 24, false},
    {avs25::kPixelYuy2, PictureBufferYuy2, 16, false},
    {avs25::kPixelYv12, PictureBufferYv12, 8, true},
    {avs25::kPixelI420, PictureBufferI420, 8, true},
};

template <size_t N>
const Layout* FindIn(const Layout (&table)[N], int32_t pixelType)
{
    for (const Layout& layout : table)
        if (layout.pixelType == pixelType)
            return &layout;
    // DrawOnFrame takes a null layout as "leave the frame alone", so callers pass this result on
    // unchecked.
    return nullptr;
}

// Frame n's time at the file's rate override when set, else at the clip's
// rate.
std::optional<int64_t> FrameTimeAtClipRate(int n, float frameRateOverride, uint32_t numerator,
                                           uint32_t denominator)
{
    // Zero, a negative rate and NaN all fail this test and fall back to the clip's own fraction.
    // With an override of 25, frame 50 lies at 20,000,000 units, which is 2 seconds.
    if (frameRateOverride > 0)
        return FrameTimeFromRate(n, frameRateOverride, 1.0);
    return FrameTimeFromRate(n, numerator, denominator);
}

// The child's frame n made writable. Only host calls here, and nothing of
// ours is alive: a host error may discard this frame without unwinding it.
template <class ClipT>
avs::VideoFrame* WritableChildFrame(ClipT* child, int n, avs::ScriptEnvironment* env)
{
    avs::VideoFrame* frame = nullptr;
    child->GetFrame(&frame, n, env);
    // MakeWritable gets the address of the pointer because it may put a copy in place of a shared
    // frame, so only the pointer held afterwards may be drawn on.
    if (frame)
        env->MakeWritable(&frame);
    return frame;
}

} // namespace

namespace {

// units truncated toward zero, saturated to the 64-bit range.
std::optional<int64_t> UnitsToTime(double units)
{
    // NaN compares false with both limits below and would reach the integer cast, which is
    // undefined for it and for values out of range.
    if (std::isnan(units))
        return std::nullopt;
    // 2^63 is exactly representable; anything at or past it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (units >= kLimit)
        return std::numeric_limits<int64_t>::max();
    if (units <= -kLimit)
        return std::numeric_limits<int64_t>::min();
    return int64_t(units);
}

} // namespace

std::optional<int64_t> SecondsToTime(double seconds) { return UnitsToTime(seconds * kTimeUnitsPerSecond); }

std::optional<int64_t> FrameTimeFromRate(int n, double numerator, double denominator)
{
    // Written as negated comparisons so that NaN is refused together with zero and negative
    // values. A clip that states a rate of 0 therefore gets no time and stays undrawn.
    if (!(numerator > 0) || !(denominator > 0) || !std::isfinite(numerator) || !std::isfinite(denominator))
        return std::nullopt;
    // Multiplying before dividing keeps whole results whole. At 30000/1001, frame 30000 gives
    // exactly 10,010,000,000 units (1001 s), while frame 1 gives 333,666.67 and is cut to 333,666.
    return UnitsToTime(double(n) * kTimeUnitsPerSecond * denominator / numerator);
}

void SetSwapChromaPlanes(bool swap) { g_swapChromaPlanes = swap; }
bool SwapChromaPlanes() { return g_swapChromaPlanes; }

// All size checks come before FrameWritePointer, because that call marks the buffer as changed and
// a refused frame should not count as written.
void CAviSynthFrameDrawer::DrawOnFrame(avs::VideoFrame* frame, const Layout* layout, int width, int height,
                                       bool swapChroma, int64_t timeRt)
{
    if (!frame || !layout || width <= 0 || height <= 0)
        return;
    // A frame smaller than its clip says would be written past its end.
    const int64_t rowBytes = int64_t(width) * layout->bitsPerPixel / 8;
    // The product is formed in 64 bits so that a large width cannot overflow. A 640-pixel row at
    // 24 bits needs 1920 bytes, and both the used row and the pitch must hold that many.
    if (frame->height < height || frame->rowSize < rowBytes || frame->pitch < rowBytes)
        return;
    // Chroma rows are half as wide, rounded up: a width of 641 needs 321 bytes.
    if (layout->planar && (frame->pitchUV < (width + 1) / 2 || frame->offsetU < 0 || frame->offsetV < 0))
        return;
    uint8_t* bits = avs::FrameWritePointer(frame);
    if (!bits)
        return;
    PictureBuffer target;
    target.type = layout->type;
    target.width = width;
    target.height = height;
    target.bitsPerPixel = layout->bitsPerPixel;
    target.pitch = frame->pitch;
    target.bits = bits;
    if (layout->planar) {
        target.chromaPitch = frame->pitchUV;
        // The chroma offsets count from the start of the buffer, not from the first plane's pixels
        // in bits. The buffer is known to exist here, since FrameWritePointer returns null without
        // one.
        target.bitsU = frame->buffer->data + frame->offsetU;
        target.bitsV = frame->buffer->data + frame->offsetV;
        // Only the two pointers change places. No pixels are moved, so just the newly drawn
        // subtitles are affected.
        if (swapChroma)
            std::swap(target.bitsU, target.bitsV);
    }
    if (m_output == AviSynthOutput::StraightAlpha && target.type == PictureBufferArgb32) {
        // Host RGB frames are stored bottom row first. The straight output
        // is described top-down from the last row with a negative pitch, so
        // the mask comes out upright.
        target.type = PictureBufferStraightArgb;
        // With 480 rows and a pitch of 2560, bits moves on by 479 x 2560 = 1,226,240 bytes to the
        // last stored row, and each following row lies 2560 bytes lower.
        target.bits += ptrdiff_t(height - 1) * frame->pitch;
        target.pitch = -frame->pitch;
    }
    RenderToFrame(&target, timeRt);
}

// 2.0

CAviSynthSubtitleFilter::CAviSynthSubtitleFilter(avs20::Clip* child, AviSynthOutput output)
    : CAviSynthFrameDrawer(output), m_child(child), m_vi(*child->GetVideoInfo())
{
    // child is dereferenced in the initialiser list already, so it must not be null. The reference
    // taken here is given back in the destructor, which also runs if a derived class's loader
    // throws later during construction.
    avs::AddClipRef(m_child);
}

CAviSynthSubtitleFilter::~CAviSynthSubtitleFilter() { avs::ReleaseClip(m_child); }

const Layout* CAviSynthSubtitleFilter::FindLayout(uint8_t pixelType) { return FindIn(kLayouts20, pixelType); }

// The host call is made outside DrawFrame's guard, so that a host error passes straight through.
// The frame's reference goes to the caller through result.
avs::VideoFrame** CAviSynthSubtitleFilter::GetFrame(avs::VideoFrame** result, int n, avs::ScriptEnvironment* env)
{
    *result = WritableChildFrame(m_child, n, env);
    DrawFrame(*result, n);
    return result;
}

// noexcept, so no C++ exception can travel from the drawing into the host.
void CAviSynthSubtitleFilter::DrawFrame(avs::VideoFrame* frame, int n) noexcept
{
    GuardValue(0, [&] {
        if (std::optional<int64_t> time =
                FrameTimeAtClipRate(n, FrameRateOverride(), m_vi.fpsNumerator, m_vi.fpsDenominator))
            DrawOnFrame(frame, FindLayout(m_vi.pixelType), m_vi.width, m_vi.height, false, *time);
        // GuardValue needs a value from the lambda; nobody reads this one.
        return 0;
    });
}

bool CAviSynthSubtitleFilter::GetParity(int n) { return m_child->GetParity(n); }

void CAviSynthSubtitleFilter::GetAudio(void* buffer, int start, int count, avs::ScriptEnvironment* env)
{
    m_child->GetAudio(buffer, start, count, env);
}

const avs20::VideoInfo* CAviSynthSubtitleFilter::GetVideoInfo() { return &m_vi; }

// ReleaseClip calls this with flag bit 0 set when the last reference goes. The destructor is
// virtual, so deleting through this base also destroys the loader part.
void* CAviSynthSubtitleFilter::DeletingDestructor(unsigned flags)
{
    GuardValue(0, [&] {
        if (flags & 1)
            delete this;
        return 0;
    });
    // After the delete this is only an address handed back by convention and must not be followed.
    return this;
}

CAviSynthBitmapSubtitleFilter::CAviSynthBitmapSubtitleFilter(avs20::Clip* child, const std::wstring& path)
    : CAviSynthSubtitleFilter(child, AviSynthOutput::Blend), CBitmapIndexFileLoader(path)
{
}

CAviSynthTextSubtitleFilter::CAviSynthTextSubtitleFilter(avs20::Clip* child, const std::wstring& path, int charset,
                                                         float frameRateOverride, AviSynthOutput output)
    : CAviSynthSubtitleFilter(child, output), CTextSubtitleFileLoader(path, frameRateOverride, charset)
{
}

// 2.5

CAviSynth25SubtitleFilter::CAviSynth25SubtitleFilter(avs25::Clip* child, std::unique_ptr<CTimecodeFile> timecodes,
                                                     AviSynthOutput output)
    : CAviSynthFrameDrawer(output), m_child(child), m_vi(*child->GetVideoInfo()), m_timecodes(std::move(timecodes))
{
    avs::AddClipRef(m_child);
}

CAviSynth25SubtitleFilter::~CAviSynth25SubtitleFilter() { avs::ReleaseClip(m_child); }

const Layout* CAviSynth25SubtitleFilter::FindLayout(int32_t pixelType) { return FindIn(kLayouts25, pixelType); }

int CAviSynth25SubtitleFilter::GetVersion() { return avs25::kInterfaceVersion; }

avs::VideoFrame** CAviSynth25SubtitleFilter::GetFrame(avs::VideoFrame** result, int n, avs::ScriptEnvironment* env)
{
    *result = WritableChildFrame(m_child, n, env);
    DrawFrame(*result, n);
    return result;
}

void CAviSynth25SubtitleFilter::DrawFrame(avs::VideoFrame* frame, int n) noexcept
{
    GuardValue(0, [&] {
        std::optional<int64_t> time;
        // A timecode file wins over both the rate override and the clip's rate. If it yields NaN
        // for a frame, that frame stays undrawn and the rates are not tried.
        if (m_timecodes)
            time = SecondsToTime(m_timecodes->FrameToTime(n));
        else
            time = FrameTimeAtClipRate(n, FrameRateOverride(), m_vi.fpsNumerator, m_vi.fpsDenominator);
        if (time)
            DrawOnFrame(frame, FindLayout(m_vi.pixelType), m_vi.width, m_vi.height, SwapChromaPlanes(), *time);
        return 0;
    });
}

bool CAviSynth25SubtitleFilter::GetParity(int n) { return m_child->GetParity(n); }

void CAviSynth25SubtitleFilter::GetAudio(void* buffer, int64_t start, int64_t count, avs::ScriptEnvironment* env)
{
    m_child->GetAudio(buffer, start, count, env);
}

// Hints are accepted and ignored, as the filter keeps no frames of its own.
int CAviSynth25SubtitleFilter::SetCacheHints(int, int) { return 0; }

const avs25::VideoInfo* CAviSynth25SubtitleFilter::GetVideoInfo() { return &m_vi; }

void* CAviSynth25SubtitleFilter::DeletingDestructor(unsigned flags)
{
    GuardValue(0, [&] {
        if (flags & 1)
            delete this;
        return 0;
    });
    return this;
}

// Passing no timecodes makes DrawFrame work from a frame rate.
CAviSynth25BitmapSubtitleFilter::CAviSynth25BitmapSubtitleFilter(avs25::Clip* child, const std::wstring& path)
    : CAviSynth25SubtitleFilter(child, nullptr, AviSynthOutput::Blend), CBitmapIndexFileLoader(path)
{
}

// The filter base is built before the loader, so it already owns the timecodes and the child
// reference while the subtitle file is being read.
CAviSynth25TextSubtitleFilter::CAviSynth25TextSubtitleFilter(avs25::Clip* child, const std::wstring& path,
                                                             int charset, float frameRateOverride,
                                                             std::unique_ptr<CTimecodeFile> timecodes,
                                                             AviSynthOutput output)
    : CAviSynth25SubtitleFilter(child, std::move(timecodes), output),
      CTextSubtitleFileLoader(path, frameRateOverride, charset)
{
}

} // namespace sl
