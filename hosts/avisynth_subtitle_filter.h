// The AviSynth filters: clips that pass their child's frames on with one
// watched subtitle file drawn over each, in the 2.0 and the 2.5 interface.
// Each is its host's generic filter (the child clip and a copy of its video
// information; audio and parity forwarded) over a watched file filled by a
// DVD index or a text loader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "hosts/avisynth_api.h"
#include "hosts/subtitle_file_loaders.h"
#include "hosts/timecode_file.h"

namespace sl {

// Frame n's start time (100-ns units) at numerator / denominator frames per
// second: n x 10^7 x denominator / numerator in double, exact for whole
// results while the product stays below 2^53 (so 30000/1001 and 24000/1001
// clips land on the unit); nothing when either part is not a positive
// finite number.
std::optional<int64_t> FrameTimeFromRate(int n, double numerator, double denominator);
// seconds in 100-ns units, clamped to the 64-bit range; nothing for NaN.
std::optional<int64_t> SecondsToTime(double seconds);

// How the drawn pixels go into 32-bit RGB frames.
enum class AviSynthOutput {
    Blend,        // over the video
    StraightAlpha // written as straight colour with opacity, for mask clips
};

// What both interface versions' filters share: drawing into a host frame.
class CAviSynthFrameDrawer : public virtual CWatchedSubtitleFile {
public:
    // How a host pixel type is drawn.
    struct Layout {
        int32_t pixelType;
        PictureBufferType type;
        int32_t bitsPerPixel; // of the first plane
        bool planar;
    };

    // False when the file did not load: the script call then fails.
    bool HasSubtitles() { return HasContent(); }

protected:
    explicit CAviSynthFrameDrawer(AviSynthOutput output) : m_output(output) {}

    // Draws at timeRt into frame (width x height pixels of layout) when it is
    // writable and as large as the clip says; swapChroma exchanges the two
    // chroma planes of a planar frame.
    void DrawOnFrame(avs::VideoFrame* frame, const Layout* layout, int width, int height, bool swapChroma,
                     int64_t timeRt);

private:
    AviSynthOutput m_output;
};

// 2.0 filter base.
class CAviSynthSubtitleFilter : public avs20::Clip, public CAviSynthFrameDrawer {
public:
    avs::VideoFrame** __stdcall GetFrame(avs::VideoFrame** result, int n, avs::ScriptEnvironment* env) override;
    bool __stdcall GetParity(int n) override;
    void __stdcall GetAudio(void* buffer, int start, int count, avs::ScriptEnvironment* env) override;
    const avs20::VideoInfo* __stdcall GetVideoInfo() override;
    void* __stdcall DeletingDestructor(unsigned flags) override;

    // The layout of a 2.0 pixel type; null when it is not drawn.
    static const Layout* FindLayout(uint8_t pixelType);

protected:
    // Takes a reference on child and copies its video information.
    CAviSynthSubtitleFilter(avs20::Clip* child, AviSynthOutput output);
    virtual ~CAviSynthSubtitleFilter();

private:
    void DrawFrame(avs::VideoFrame* frame, int n) noexcept;

    avs20::Clip* m_child;
    avs20::VideoInfo m_vi;
};

class CAviSynthBitmapSubtitleFilter final : public CAviSynthSubtitleFilter, public CBitmapIndexFileLoader {
public:
    CAviSynthBitmapSubtitleFilter(avs20::Clip* child, const std::wstring& path);
};

class CAviSynthTextSubtitleFilter final : public CAviSynthSubtitleFilter, public CTextSubtitleFileLoader {
public:
    CAviSynthTextSubtitleFilter(avs20::Clip* child, const std::wstring& path, int charset, float frameRateOverride,
                                AviSynthOutput output);
};

// 2.5 filter base.
class CAviSynth25SubtitleFilter : public avs25::Clip, public CAviSynthFrameDrawer {
public:
    int __stdcall GetVersion() override;
    avs::VideoFrame** __stdcall GetFrame(avs::VideoFrame** result, int n, avs::ScriptEnvironment* env) override;
    bool __stdcall GetParity(int n) override;
    void __stdcall GetAudio(void* buffer, int64_t start, int64_t count, avs::ScriptEnvironment* env) override;
    int __stdcall SetCacheHints(int hints, int frameRange) override;
    const avs25::VideoInfo* __stdcall GetVideoInfo() override;
    void* __stdcall DeletingDestructor(unsigned flags) override;

    // The layout of a 2.5 pixel type, compared exactly (later hosts' types
    // of more bits per sample share the colour-space bits); null when it is
    // not drawn.
    static const Layout* FindLayout(int32_t pixelType);

protected:
    // Takes a reference on child; timecodes (may be null) give the frame
    // times instead of the rate, and are the filter's.
    CAviSynth25SubtitleFilter(avs25::Clip* child, std::unique_ptr<CTimecodeFile> timecodes, AviSynthOutput output);
    virtual ~CAviSynth25SubtitleFilter();

private:
    void DrawFrame(avs::VideoFrame* frame, int n) noexcept;

    avs25::Clip* m_child;
    avs25::VideoInfo m_vi;
    std::unique_ptr<CTimecodeFile> m_timecodes;
};

class CAviSynth25BitmapSubtitleFilter final : public CAviSynth25SubtitleFilter, public CBitmapIndexFileLoader {
public:
    CAviSynth25BitmapSubtitleFilter(avs25::Clip* child, const std::wstring& path);
};

class CAviSynth25TextSubtitleFilter final : public CAviSynth25SubtitleFilter, public CTextSubtitleFileLoader {
public:
    CAviSynth25TextSubtitleFilter(avs25::Clip* child, const std::wstring& path, int charset, float frameRateOverride,
                                  std::unique_ptr<CTimecodeFile> timecodes, AviSynthOutput output);
};

// Exchanges the chroma planes of every 2.5 filter's later frames (for
// sources that deliver them the wrong way round); false at load.
void SetSwapChromaPlanes(bool swap);
bool SwapChromaPlanes();

} // namespace sl
