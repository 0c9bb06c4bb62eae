// CBitmapSubtitleStream: the subtitle provider of a bitmap subtitle stream
// (DVB subtitling or HDMV presentation graphics) that arrives through the
// subtitle input pin. It owns the stream's decoder, feeds it the pin's
// samples and answers the picture queues through it, with the time offset
// of the pin's current segment applied.
//
// Locks: the owner lock (taken by the queues around rendering) comes before
// this stream's own lock, which guards every use of the decoder.
#pragma once

#include "pictures/subtitle_provider.h"
#include "render/bitmap/bitmap_subtitle_decoder.h"

#include <memory>
#include <string>
#include <string_view>

namespace sl {

// {8E4A1F57-2C3B-4F4E-9B61-3D1C7A52E0B4}
inline constexpr CLSID CLSID_BitmapSubtitleStream = {
    0x8e4a1f57, 0x2c3b, 0x4f4e, {0x9b, 0x61, 0x3d, 0x1c, 0x7a, 0x52, 0xe0, 0xb4}};

class CBitmapSubtitleStream : public CSubtitleProvider, public ISubtitleStreamInfo {
public:
    // What the stream is called when the pin gives no name, or gives the
    // kind's placeholder (the pin's own name for an unnamed stream).
    static constexpr std::wstring_view kDvbDefaultName = L"DVB subtitles";
    static constexpr std::wstring_view kDvbPlaceholderName = L"DVB";
    static constexpr std::wstring_view kHdmvDefaultName = L"HDMV presentation graphics";
    static constexpr std::wstring_view kHdmvPlaceholderName = L"PGS";

    // ownerLock: the creator's critical section (not owned), or null; kind:
    // the decoder (DVB for the DVB subtitle subtype, HDMV for the others).
    // Create with new and hold through AddRef / Release. Throws
    // std::bad_alloc.
    CBitmapSubtitleStream(CRITICAL_SECTION* ownerLock, BitmapDecoderKind kind, LCID language,
                          std::wstring_view name);
    ~CBitmapSubtitleStream() override;

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Feeding, on the pin's streaming thread.
    // The decoder's result for the sample (E_POINTER for null).
    HRESULT DeliverSample(IMediaSample* sample);
    // A new segment: the decoder drops everything, offset (100 ns) is
    // subtracted from the queue's times from now on. S_OK.
    HRESULT ResetWithOffset(int64_t offset);

    // ISubtitleProvider
    SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double fps) override;
    SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition position) override;
    int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition position, double fps) override;
    int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition position, double fps) override;
    // False: the images do not change while they last.
    bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition position) override;
    // E_INVALIDARG for a target other than 32 bits per pixel; S_FALSE when
    // nothing was drawn (then *drawn is untouched).
    HRESULT STDMETHODCALLTYPE DrawFrame(PictureBuffer* target, int64_t time, double fps, RECT* drawn) override;
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(SubtitlePosition position, SIZE* maximumSize, SIZE* canvasSize,
                                                 POINT* canvasTopLeft) override;

    // ISubtitleStreamInfo: one stream, without a file.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* out) override;
    int STDMETHODCALLTYPE CountStreams() override;
    HRESULT STDMETHODCALLTYPE DescribeStreamSource(int index, LPWSTR* text, LCID* language) override;
    int STDMETHODCALLTYPE GetActiveStream() override;
    HRESULT STDMETHODCALLTYPE SetActiveStream(int index) override;
    HRESULT STDMETHODCALLTYPE ReloadFromFile() override;
    HRESULT STDMETHODCALLTYPE DescribeStream(int index, LPWSTR* name, LCID* language) override;
    bool STDMETHODCALLTYPE GetFlagOption() override;
    HRESULT STDMETHODCALLTYPE SetFlagOption(bool value) override;

    const std::wstring& Name() const { return m_name; }

private:
    std::wstring m_name;
    LCID m_language;
    int64_t m_offset = 0; // guarded by m_lock
    std::unique_ptr<CBitmapSubtitleDecoder> m_decoder;
    CRITICAL_SECTION m_lock; // after the owner lock
    bool m_flagOption = false;
};

} // namespace sl

