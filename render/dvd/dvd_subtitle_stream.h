// CDvdSubtitleStream: the subtitle provider of DVD sub-picture units that
// arrive as samples on the subtitle input pin, with the display settings
// read from the header text of the pin's media type.
//
// Locks: the owner lock (held by the queues around rendering) comes before
// this stream's own lock, which guards the packet list and the decoder; the
// pin feeds under it on its streaming thread.
#pragma once

#include "pictures/subtitle_provider.h"
#include "render/dvd/dvd_subtitle_settings.h"

#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace sl {

// {A4D26E91-0B7C-4C38-8E5F-61B3F29D7A48}
inline constexpr CLSID CLSID_DvdSubtitleStream = {
    0xa4d26e91, 0x0b7c, 0x4c38, {0x8e, 0x5f, 0x61, 0xb3, 0xf2, 0x9d, 0x7a, 0x48}};

struct DvdPacketNode {
    int64_t start = 0; // 100 ns
    int64_t stop = 0;
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
};

class CDvdSubtitleStream : public CSubtitleProvider, public ISubtitleStreamInfo {
public:
    // ownerLock: the creator's critical section (not owned), or null.
    // Create with new and hold through AddRef / Release.
    explicit CDvdSubtitleStream(CRITICAL_SECTION* ownerLock);
    ~CDvdSubtitleStream() override;

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // The settings from the header text of the media type ("key: value"
    // lines as in an index file); name: the stream's display name.
    void ParseHeader(std::wstring_view text, std::wstring_view name);
    // One unit of size bytes with its sample times (100 ns). Ignored unless
    // its own size word matches and its control offset can be read; units
    // at the end of the list that start at or after start are replaced.
    // Throws std::bad_alloc.
    void AddPacket(const uint8_t* packet, int32_t size, int64_t start, int64_t stop);
    void RemoveAllPackets();

    DvdSubtitleSettings& Settings() { return m_settings; }
    const std::wstring& Name() const { return m_name; }
    size_t PacketCount();

    // ISubtitleProvider
    SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double fps) override;
    SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition position) override;
    int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition position, double fps) override;
    int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition position, double fps) override;
    bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition position) override;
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

private:
    void ParseHeaderLine(const std::wstring& key, const std::wstring& value, uint32_t customColors[4],
                         uint32_t& mask);
    std::list<DvdPacketNode>::iterator Find(SubtitlePosition position);

    DvdSubtitleSettings m_settings;
    std::wstring m_name;
    CRITICAL_SECTION m_lock; // after the owner lock
    std::list<DvdPacketNode> m_packets; // by start time
    bool m_flagOption = false;
};

} // namespace sl
