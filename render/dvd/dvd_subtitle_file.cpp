/*
 * Serves the subtitles of a DVD index and pack file pair through the provider and stream
 * interfaces. Open reads the index into a list of entries per language slot, loads the packs into
 * m_packData and lets RunTimingPass settle when each entry starts and stops. After that, lookups
 * by time or position use the entry times alone, and DrawFrame decodes the one entry it needs with
 * the decoder kept in m_settings. Callers number only the slots that have entries; NonEmptySlot
 * and GetActiveStream convert between those numbers and slots.
 */
#include "render/dvd/dvd_subtitle_file.h"

#include "common/file_status.h"
#include "platform/hresult_error.h"
#include "render/dvd/dvd_archive_reader.h"

#include <algorithm>
#include <cwctype>

namespace sl {

namespace {

// The pack file's name inside an archive ends with this.
constexpr wchar_t kPackSuffixInArchive[] = L".sub";

bool EqualsIgnoringCase(const std::wstring& a, const wchar_t* b)
{
    const size_t n = std::wcslen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    }
    return true;
}

bool FileExists(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // A folder of that name does not count as a file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

CDvdSubtitleFile::CDvdSubtitleFile(CRITICAL_SECTION* ownerLock)
    : CSubtitleProvider(ownerLock), m_archiveLibrary(kArchiveLibraryName)
{
    Clear();
}

CDvdSubtitleFile::~CDvdSubtitleFile() = default;

HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both interfaces are answered with the same stream info pointer; other requests go to the
    // base class.
    if (IsEqualIID(iid, IID_ISubtitleStreamInfo) || IsEqualIID(iid, IID_IPersist))
        return GetInterface(static_cast<ISubtitleStreamInfo*>(this), object);
    return CSubtitleProvider::NonDelegatingQueryInterface(iid, object);
}

// Takes off the last extension, and only if it is a listed one. Other names come back whole, so
// Open appends its extensions to the full name. A dot before the last slash belongs to a folder,
// as in C:\a.b\movie.
std::wstring CDvdSubtitleFile::StripKnownExtension(const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return path;
    const std::wstring extension = path.substr(dot + 1);
    for (const wchar_t* known : {kIndexExtension, kPackExtension, kIfoExtension, kArchiveExtension,
                                 kOtherExtensions[0], kOtherExtensions[1]}) {
        if (EqualsIgnoringCase(extension, known))
            return path.substr(0, dot);
    }
    return path;
}

// Drops the loaded data and leaves no slot selected. m_flagOption is not touched.
void CDvdSubtitleFile::Clear()
{
    m_settings.SetDefaults();
    m_path.clear();
    m_packData.SetLength(0);
    m_packData.Seek(0, kSeekBegin);
    m_currentSlot = -1;
    for (DvdLanguageTrack& slot : m_slots)
        slot = DvdLanguageTrack();
}

// Loads everything or nothing: any failure or exception ends in Clear and false, so the previous
// content is gone even when the new file does not load.
bool CDvdSubtitleFile::Open(const std::wstring& path)
{
    try {
        const std::wstring base = StripKnownExtension(path);
        Clear();
        int version = 0;
        // The index comes first because its version decides whether the palette must come from the
        // IFO file, which is so below 6. The archive is tried only when the plain pack file does
        // not load.
        const bool loaded = ParseIndexFile(base + L"." + kIndexExtension, &version) &&
                            (version >= 6 || ReadIfoPalette(base + L"." + kIfoExtension)) &&
                            (LoadPackFile(base + L"." + kPackExtension) ||
                             LoadPackFileFromArchive(base + L"." + kArchiveExtension));
        if (!loaded) {
            Clear();
            return false;
        }
        // Kept without an extension, and set only after all parts have loaded; ReloadFromFile
        // builds the file names from it again.
        m_path = base;
        RunTimingPass();
        return true;
    } catch (...) {
        Clear();
        return false;
    }
}

// Replaces the pack data with the archive entry whose name ends in the suffix. The packs are not
// checked here, since ReadPacket checks each one it reads, but an empty entry counts as a failure.
bool CDvdSubtitleFile::LoadPackFileFromArchive(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    if (!ExtractArchiveEntry(m_archiveLibrary, path, kPackSuffixInArchive, bytes))
        return false;
    m_packData.SetLength(0);
    m_packData.Seek(0, kSeekBegin);
    const uint32_t n = static_cast<uint32_t>(bytes.size());
    return m_packData.Write(bytes.data(), n) == n && n > 0;
}

// Needs the entries and the pack data in place, and may run only once per load because it adds the
// time offset to the start times themselves.
void CDvdSubtitleFile::RunTimingPass()
{
    // A decoder of its own keeps the image cached in m_settings out of this. It only parses
    // control chains, so it allocates no image buffers.
    CDvdSubPictureDecoder timing;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        std::vector<DvdIndexEntry>& entries = m_slots[slot].entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            DvdIndexEntry& entry = entries[i];
            // The index's time offset moves every unit.
            entry.startMs += m_settings.timeOffsetMs;
            // A unit that cannot be read keeps this zero length, and NextShownEntry passes over
            // it.
            entry.stopMs = entry.startMs;
            entry.forced = false;
        }
        // This must be a second loop: a unit's length depends on the start of the next entry,
        // which has to carry the offset already.
        for (size_t i = 0; i < entries.size(); ++i) {
            DvdIndexEntry& entry = entries[i];
            const bool hasNext = i + 1 < entries.size();
            const int64_t untilNext = hasNext ? entries[i + 1].startMs - entry.startMs : kLastEntryMs;
            int32_t size = 0, control = 0;
            const std::unique_ptr<uint8_t[]> unit = ReadPacket(static_cast<int>(i), slot, &size, &control);
            if (unit) {
                // Preset for a unit without a stop command, which then lasts until the next one
                // starts, or kLastEntryMs if it is the last.
                timing.stopDelayMs = untilNext;
                timing.ParseControlSequence(unit.get(), size, control);
                int64_t delay = timing.stopDelayMs;
                // With starts at 1000 and 4000 ms, a delay of 2001 stops the first unit at 3001,
                // and a delay of 5000 is cut to stop it at 4000.
                if (hasNext)
                    delay = std::min(delay, untilNext);
                // The gap is negative when the next entry starts earlier than this one; the unit
                // then gets zero length.
                entry.stopMs = entry.startMs + std::max<int64_t>(delay, 0);
                entry.forced = timing.forced;
            }
            if (i > 0 && entries[i - 1].stopMs > entry.startMs)
                entries[i - 1].stopMs = entry.startMs;
        }
    }
}

const std::vector<DvdIndexEntry>* CDvdSubtitleFile::CurrentEntries() const
{
    if (m_currentSlot < 0 || m_currentSlot >= kSlotCount)
        return nullptr;
    return &m_slots[m_currentSlot].entries;
}

// Finds the slot of stream n, counting from 0 and skipping empty slots. With entries in slots 0
// and 3 only, n = 1 gives slot 3 and n = 2 gives -1.
int CDvdSubtitleFile::NonEmptySlot(int n) const
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!m_slots[slot].entries.empty() && n-- == 0)
            return slot;
    }
    return -1;
}

// Finds the last entry that starts at or before ms, whether or not it has ended; callers test
// stopMs themselves. The binary search relies on ascending start times. With starts 1000, 4000 and
// 9000, 4000 gives entry 1 and 3999 gives entry 0.
int CDvdSubtitleFile::FindEntryAt(int64_t ms) const
{
    const auto* entries = CurrentEntries();
    if (!entries || entries->empty() || ms < entries->front().startMs)
        return -1;
    const auto after = std::upper_bound(entries->begin(), entries->end(), ms,
                                        [](int64_t t, const DvdIndexEntry& e) { return t < e.startMs; });
    return static_cast<int>(after - entries->begin()) - 1;
}

// The search includes index itself, so PositionAtTime can also use it to ask whether a given entry
// is shown. An index past the end gives -1.
int CDvdSubtitleFile::NextShownEntry(int index) const
{
    const auto* entries = CurrentEntries();
    if (!entries || index < 0)
        return -1;
    for (size_t i = static_cast<size_t>(index); i < entries->size(); ++i) {
        const DvdIndexEntry& entry = (*entries)[i];
        if (entry.stopMs > entry.startMs && (!m_settings.forcedOnly || entry.forced))
            return static_cast<int>(i);
    }
    return -1;
}

// Makes the decoder hold the image of this entry, reusing it while stream and entry stay the same.
// False also means that the entry is hidden because only forced units are wanted.
bool CDvdSubtitleFile::DecodeEntry(int index)
{
    const auto* entries = CurrentEntries();
    if (!entries || index < 0 || index >= static_cast<int>(entries->size()))
        return false;
    CDvdSubPictureDecoder& decoder = m_settings.decoder;
    if (decoder.cachedStream != m_currentSlot || decoder.cachedEntry != index) {
        int32_t size = 0, control = 0;
        const std::unique_ptr<uint8_t[]> unit = ReadPacket(index, m_currentSlot, &size, &control);
        // Refused before the decoder is touched, so the image it already holds stays usable.
        if (!unit || !CDvdSubPictureDecoder::IsValidControlOffset(size, control))
            return false;
        const DvdIndexEntry& entry = (*entries)[static_cast<size_t>(index)];
        decoder.startMs = entry.startMs;
        if (!decoder.Decode(unit.get(), size, control, m_settings.customColorsOn, m_settings.transparencyMask,
                            m_settings.palette, m_settings.customColors))
            return false;
        // The timing pass has settled when the unit ends.
        decoder.stopDelayMs = entry.stopMs - entry.startMs;
        // Recorded only after a successful decode, so a failed one is not taken for a cached
        // image.
        decoder.cachedStream = m_currentSlot;
        decoder.cachedEntry = index;
    }
    return !m_settings.forcedOnly || decoder.forced;
}

// --- ISubtitleProvider --------------------------------------------------------
//
// Positions are entry index + 1. Times come from the entries (settled by the
// timing pass), so walking the segments decodes nothing; only drawing does.

SubtitlePosition STDMETHODCALLTYPE CDvdSubtitleFile::PositionAtTime(int64_t time, double /*fps*/)
{
    // Gives the entry shown at this time, else the next one to be shown, else 0. Times come in 100
    // ns units and entries count in ms. With entries at 1000-3000 and 4000-6000, 2000 ms gives
    // position 1 and 3500 ms gives position 2. Before the first entry found is -1, so the search
    // starts at entry 0.
    return GuardValue<SubtitlePosition>(0, [&]() -> SubtitlePosition {
        const auto* entries = CurrentEntries();
        if (!entries)
            return 0;
        const int64_t ms = time / 10000;
        const int found = FindEntryAt(ms);
        if (found >= 0) {
            const DvdIndexEntry& entry = (*entries)[static_cast<size_t>(found)];
            if (ms < entry.stopMs && NextShownEntry(found) == found)
                return static_cast<SubtitlePosition>(found) + 1;
        }
        const int next = NextShownEntry(found + 1);
        return next < 0 ? 0 : static_cast<SubtitlePosition>(next) + 1;
    });
}

// A position taken as an index already names the entry after it: position 3 is entry 2, and the
// search goes on from entry 3.
SubtitlePosition STDMETHODCALLTYPE CDvdSubtitleFile::NextPosition(SubtitlePosition position)
{
    return GuardValue<SubtitlePosition>(0, [&]() -> SubtitlePosition {
        if (position == 0)
            return 0;
        // Forced only: past the units not shown to the next one that is.
        const int next = NextShownEntry(static_cast<int>(position));
        return next < 0 ? 0 : static_cast<SubtitlePosition>(next) + 1;
    });
}

// Position 0 and positions past the last entry give 0, as they do in SegmentStopTime.
int64_t STDMETHODCALLTYPE CDvdSubtitleFile::SegmentStartTime(SubtitlePosition position, double /*fps*/)
{
    const auto* entries = CurrentEntries();
    if (!entries || position == 0 || position > entries->size())
        return 0;
    return (*entries)[position - 1].startMs * 10000;
}

int64_t STDMETHODCALLTYPE CDvdSubtitleFile::SegmentStopTime(SubtitlePosition position, double /*fps*/)
{
    const auto* entries = CurrentEntries();
    if (!entries || position == 0 || position > entries->size())
        return 0;
    return (*entries)[position - 1].stopMs * 10000;
}

// One image stands unchanged for the whole of an entry's time.
bool STDMETHODCALLTYPE CDvdSubtitleFile::IsTimeVarying(SubtitlePosition /*position*/) { return false; }

HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::DrawFrame(PictureBuffer* target, int64_t time, double /*fps*/,
                                                      RECT* drawn)
{
    return GuardHResult([&]() -> HRESULT {
        if (!target)
            return E_POINTER;
        if (target->bitsPerPixel != 32)
            return E_INVALIDARG;
        const int64_t ms = time / 10000;
        const int index = FindEntryAt(ms);
        const auto* entries = CurrentEntries();
        // The order of the tests counts: an index of 0 or more implies that entries is not null,
        // and decoding comes last so that only an active unit is decoded.
        if (index < 0 || ms >= (*entries)[static_cast<size_t>(index)].stopMs || !DecodeEntry(index))
            return S_FALSE; // nothing active: nothing drawn
        RECT area = {};
        // A true result means that nothing was drawn; the caller's rectangle is then left as it
        // was.
        if (m_settings.DrawDecodedImage(&area, *target))
            return S_FALSE;
        if (drawn)
            *drawn = area;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::GetPictureGeometry(SubtitlePosition, SIZE*, SIZE*, POINT*)
{
    return E_NOTIMPL; // drawn straight in target coordinates
}

// --- ISubtitleStreamInfo --------------------------------------------------------

HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::GetClassID(CLSID* out) { return CopyClassId(CLSID_DvdSubtitleFile, out); }

int STDMETHODCALLTYPE CDvdSubtitleFile::CountStreams()
{
    int count = 0;
    for (const DvdLanguageTrack& slot : m_slots)
        count += !slot.entries.empty();
    return count;
}

// All streams come from the same files, so each valid index gives the same path, the one without
// an extension.
HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::DescribeStreamSource(int index, LPWSTR* text, LCID* language)
{
    return GuardHResult([&]() -> HRESULT {
        ResetStreamDescription(text, language);
        if (index < 0 || index >= CountStreams())
            return E_INVALIDARG;
        if (m_path.empty())
            return E_FAIL;
        return text ? CopyStreamText(m_path, text) : S_OK;
    });
}

// The inverse of NonEmptySlot: the number of slots with entries before the current one. With
// entries in slots 0 and 3 and slot 3 selected, the result is 1.
int STDMETHODCALLTYPE CDvdSubtitleFile::GetActiveStream()
{
    if (m_currentSlot < 0)
        return -1;
    int before = 0;
    for (int slot = 0; slot < m_currentSlot; ++slot)
        before += !m_slots[slot].entries.empty();
    return before;
}

// An index without a stream fails and leaves the selection alone. A successful call drops the
// cached image even if the slot is the same, so the next draw decodes again.
HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::SetActiveStream(int index)
{
    const int slot = index < 0 ? -1 : NonEmptySlot(index);
    if (slot < 0)
        return E_FAIL;
    m_currentSlot = slot;
    m_settings.decoder.ResetCache();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::ReloadFromFile()
{
    return GuardHResult([&]() -> HRESULT {
        // Checked before Open, which clears everything first: a missing index file thus leaves the
        // loaded subtitles in place.
        if (m_path.empty() || !FileExists(m_path + L"." + kIndexExtension))
            return E_FAIL;
        // A copy, because Open takes its argument by reference and clears m_path on the way.
        const std::wstring path = m_path;
        return Open(path) ? S_OK : E_FAIL;
    });
}

HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::DescribeStream(int index, LPWSTR* name, LCID* language)
{
    return GuardHResult([&]() -> HRESULT {
        // Runs before the index is checked, so the outputs are reset on failure too.
        ResetStreamDescription(name, language);
        const int slot = index < 0 ? -1 : NonEmptySlot(index);
        if (slot < 0)
            return E_FAIL;
        return name ? CopyStreamText(m_slots[slot].alternativeName, name) : S_OK;
    });
}

bool STDMETHODCALLTYPE CDvdSubtitleFile::GetFlagOption() { return m_flagOption; }

HRESULT STDMETHODCALLTYPE CDvdSubtitleFile::SetFlagOption(bool value)
{
    m_flagOption = value;
    return S_OK;
}

} // namespace sl
