// CDvdSubtitleFile: the subtitle provider of a DVD subtitle index and pack
// file set (the text index, the pack file of 2048-byte MPEG program-stream
// packs holding the sub-picture units of up to 32 languages, the pack file
// possibly inside an archive, and for old indexes the disc information file
// with the palette). One stream per non-empty language slot.
//
// Locks: none of its own. The picture queues hold the owner lock around
// every provider call, and loading runs under it too.
#pragma once

#include "common/buffer_file.h"
#include "pictures/subtitle_provider.h"
#include "render/dvd/dvd_subtitle_settings.h"

#include <memory>
#include <string>
#include <vector>

namespace sl {

// {3C1F8B02-6E5D-4A7B-8F21-9A4C0D7E5B13}
inline constexpr CLSID CLSID_DvdSubtitleFile = {
    0x3c1f8b02, 0x6e5d, 0x4a7b, {0x8f, 0x21, 0x9a, 0x4c, 0x0d, 0x7e, 0x5b, 0x13}};

struct DvdIndexEntry {
    int64_t filePosition = 0; // of the entry's first pack in the pack data
    int64_t startMs = 0;
    int64_t stopMs = 0;
    bool forced = false;
};

struct DvdLanguageTrack {
    uint32_t code = 0; // first letter << 8 | second letter; 0: unused slot
    std::wstring name;
    std::wstring alternativeName;
    std::vector<DvdIndexEntry> entries;
};

class CDvdSubtitleFile : public CSubtitleProvider, public ISubtitleStreamInfo {
public:
    static constexpr int kSlotCount = 32;
    // The file-set extensions: index, pack, disc information, archive, and
    // two more names the set is opened by.
    static constexpr const wchar_t* kIndexExtension = L"idx";
    static constexpr const wchar_t* kPackExtension = L"sub";
    static constexpr const wchar_t* kIfoExtension = L"ifo";
    static constexpr const wchar_t* kArchiveExtension = L"rar";
    static constexpr const wchar_t* kOtherExtensions[2] = {L"vob", L"bup"};
    // The last unit's length when nothing follows it.
    static constexpr int64_t kLastEntryMs = 3000;

    // ownerLock: the creator's critical section (not owned), or null.
    // Create with new and hold through AddRef / Release.
    explicit CDvdSubtitleFile(CRITICAL_SECTION* ownerLock);
    ~CDvdSubtitleFile() override;

    SL_DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Loads the set named by path (with or without one of the extensions).
    // False (and an empty object) when the index, the palette or the pack
    // data cannot be read.
    bool Open(const std::wstring& path);
    // Settings to defaults, everything else emptied.
    void Clear();

    static std::wstring StripKnownExtension(const std::wstring& path);
    bool ParseIndexFile(const std::wstring& path, int* version);
    bool ReadIfoPalette(const std::wstring& path);
    bool LoadPackFile(const std::wstring& path);
    // The pack file inside an archive, through the archive library.
    bool LoadPackFileFromArchive(const std::wstring& path);
    // The unit of entry index of slot (an out-of-range slot: the current
    // one), with its size and control offset; null when it cannot be read.
    std::unique_ptr<uint8_t[]> ReadPacket(int index, int slot, int32_t* size, int32_t* controlOffset);

    // True when entry index of the current slot is to be shown; decodes it
    // unless the decoder holds it already.
    bool DecodeEntry(int index);
    // The last entry of the current slot starting at or before ms; -1 when
    // none.
    int FindEntryAt(int64_t ms) const;

    DvdSubtitleSettings& Settings() { return m_settings; }
    const DvdLanguageTrack& Slot(int index) const { return m_slots[static_cast<size_t>(index)]; }
    int CurrentSlot() const { return m_currentSlot; }
    int64_t PackDataLength() { return m_packData.GetLength(); }
    // The archive library used by LoadPackFileFromArchive (its file name by
    // default; tests name a stand-in).
    void SetArchiveLibrary(std::wstring name) { m_archiveLibrary = std::move(name); }

    // ISubtitleProvider (positions are entry index + 1)
    SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double fps) override;
    SubtitlePosition STDMETHODCALLTYPE NextPosition(SubtitlePosition position) override;
    int64_t STDMETHODCALLTYPE SegmentStartTime(SubtitlePosition position, double fps) override;
    int64_t STDMETHODCALLTYPE SegmentStopTime(SubtitlePosition position, double fps) override;
    bool STDMETHODCALLTYPE IsTimeVarying(SubtitlePosition position) override;
    HRESULT STDMETHODCALLTYPE DrawFrame(PictureBuffer* target, int64_t time, double fps, RECT* drawn) override;
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(SubtitlePosition position, SIZE* maximumSize, SIZE* canvasSize,
                                                 POINT* canvasTopLeft) override;

    // ISubtitleStreamInfo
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
    class CIndexParser;

    void RunTimingPass();
    // The slot index of the n-th slot with entries, -1 when there is none.
    int NonEmptySlot(int n) const;
    // The first entry from index on that is shown (forced only), or -1.
    int NextShownEntry(int index) const;
    const std::vector<DvdIndexEntry>* CurrentEntries() const;

    DvdSubtitleSettings m_settings;
    std::wstring m_path;
    CBufferFile m_packData{1 << 20}; // grows in steps of 1 MiB
    int m_currentSlot = -1;
    DvdLanguageTrack m_slots[kSlotCount];
    bool m_flagOption = false;
    std::wstring m_archiveLibrary;
};

} // namespace sl
