// CDefinitionTextStream: the subtitle provider of the definition-language
// format. It owns the timed document (a CDefinitionTextTrack) and the
// renderer that lays out and paints its blocks. It is filled from a file
// (OpenFile) or from a subtitle stream (LoadFromReader with the codec header,
// then AddSampleText per sample); picture queues walk its segments and have
// it draw, the controller lists and reloads it.
//
// Times cross the interfaces in 100 ns and are held by the track as float
// seconds.
//
// Locks: the owner lock serialises everything. DrawFrame and ReloadFromFile
// enter it themselves; the feeding and position operations are called with
// it held.
#pragma once

#include <memory>
#include <string>

#include "pictures/subtitle_provider.h"
#include "render/definition/definition_text_renderer.h"
#include "subtitles/definition/definition_text_track.h"

namespace sl {

// {A3197861-592C-4602-AF56-32311CB3C042}
inline constexpr CLSID CLSID_DefinitionTextStream = {
    0xa3197861, 0x592c, 0x4602, {0xaf, 0x56, 0x32, 0x31, 0x1c, 0xb3, 0xc0, 0x42}};

class CDefinitionTextStream : public CSubtitleProvider, public ISubtitleStreamInfo {
public:
    // ownerLock: the creator's critical section (not owned), or null. Create
    // with new and hold through AddRef / Release.
    explicit CDefinitionTextStream(CRITICAL_SECTION* ownerLock);
    ~CDefinitionTextStream() override;

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Loads the file at path (title: the display name; empty derives it from
    // the file name). The file is parsed into a new document first: on
    // failure the content, path and title loaded before stay as they were.
    bool OpenFile(const std::wstring& path, const std::wstring& title);
    // OpenFile for a caller that has read the file at path already: reader
    // gives its bytes. The path is kept for ReloadFromFile as OpenFile keeps
    // it.
    bool OpenFileFromReader(CCharReader& reader, const std::wstring& path, const std::wstring& title);
    // Loads the document of reader (a codec header) as stream content: the
    // path becomes empty. On failure the content before stays.
    bool LoadFromReader(CCharReader& reader, const std::wstring& title);
    // Parses one sample's statements and shows their entries over [start,
    // stop) (100 ns). Without content, or when the text does not parse, the
    // sample adds nothing to the time index.
    void AddSampleText(int64_t start, int64_t stop, const wchar_t* text);

    // The display name a file gets when none is given: the file name without
    // its extension, and of a name with further dots its last part
    // ("movie.en.xyz" is "en"); empty for a file name without any dot.
    static std::wstring DeriveTitle(const std::wstring& path);

    // Seconds of the track for a time in 100 ns, and back (rounded to the
    // nearest 100 ns, so 0.7 s is 7,000,000 again).
    static float SecondsOf(int64_t time);
    static int64_t TimeOf(float seconds);

    // ISubtitleProvider
    SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double fps) override;
    SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition position) override;
    int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition position, double fps) override;
    int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition position, double fps) override;
    // True: any block may be animated.
    bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition position) override;
    // E_UNEXPECTED before a load succeeded; E_INVALIDARG for a target that is
    // not a 32-bit picture; S_FALSE when nothing was painted.
    HRESULT STDMETHODCALLTYPE DrawFrame(PictureBuffer* target, int64_t time, double fps,
                                        RECT* drawn) override;
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(SubtitlePosition position, SIZE* maximumSize,
                                                 SIZE* canvasSize, POINT* canvasTopLeft) override;

    // ISubtitleStreamInfo: one stream.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* out) override;
    int STDMETHODCALLTYPE CountStreams() override;
    HRESULT STDMETHODCALLTYPE DescribeStreamSource(int index, LPWSTR* text, LCID* language) override;
    int STDMETHODCALLTYPE GetActiveStream() override;
    HRESULT STDMETHODCALLTYPE SetActiveStream(int index) override;
    HRESULT STDMETHODCALLTYPE ReloadFromFile() override;
    HRESULT STDMETHODCALLTYPE DescribeStream(int index, LPWSTR* name, LCID* language) override;
    bool STDMETHODCALLTYPE GetFlagOption() override;
    HRESULT STDMETHODCALLTYPE SetFlagOption(bool value) override;

    const std::wstring& Path() const { return m_path; }
    const std::wstring& Title() const { return m_title; }
    CDefinitionTextTrack* Track() const { return m_track.get(); }
    CDefinitionTextRenderer* Renderer() const { return m_renderer.get(); }

private:
    // Parses reader into a new document; on success it replaces the track
    // and the renderer. False (content unchanged) on any error.
    bool Replace(CCharReader& reader);
    HRESULT DrawLocked(const PictureBuffer& target, int64_t time, RECT& painted);

    std::wstring m_path;
    std::wstring m_title;
    // The renderer goes first: its cached results were made from the track.
    std::unique_ptr<CDefinitionTextTrack> m_track;
    std::unique_ptr<CDefinitionTextRenderer> m_renderer;
    bool m_flagOption = false;
};

} // namespace sl
