/*
 * Keeps a time-ordered list of DVD sub-picture units handed over in memory and serves them as a
 * subtitle provider with a single stream. Header text fills the display settings, AddPacket
 * checks, times and copies each unit, and DrawFrame decodes the unit active at the requested time.
 * The decoder inside the settings holds one decoded unit, so repeated draws of that unit skip
 * decoding. The list, the settings and that decoder are shared under m_lock. Times are in 100 ns
 * units.
 */
#include "render/dvd/dvd_subtitle_stream.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "render/dvd/dvd_text_values.h"
#include "subtitles/charset_helpers.h"

#include <algorithm>
#include <cstring>

namespace sl {

namespace {

// A position is the address of the list node. std::list never moves its nodes, so it stays good
// while other units come and go, and it is never 0, the value for no position.
SubtitlePosition PositionOf(const DvdPacketNode& node) { return reinterpret_cast<SubtitlePosition>(&node); }

} // namespace

CDvdSubtitleStream::CDvdSubtitleStream(CRITICAL_SECTION* ownerLock) : CSubtitleProvider(ownerLock)
{
    m_settings.SetDefaults();
    InitializeCriticalSection(&m_lock);
}

CDvdSubtitleStream::~CDvdSubtitleStream()
{
    m_packets.clear();
    DeleteCriticalSection(&m_lock);
}

HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!object)
        return E_POINTER;
    // Both identifiers get the same interface pointer, as GetClassID is reached through
    // ISubtitleStreamInfo.
    if (IsEqualIID(iid, IID_ISubtitleStreamInfo) || IsEqualIID(iid, IID_IPersist))
        return GetInterface(static_cast<ISubtitleStreamInfo*>(this), object);
    return CSubtitleProvider::NonDelegatingQueryInterface(iid, object);
}

// Applies one header line. The key must already be lower case; an unknown key changes nothing.
// Custom colours and mask go back through the parameters, because ParseHeader applies them
// together after the last line.
void CDvdSubtitleStream::ParseHeaderLine(const std::wstring& key, const std::wstring& value, uint32_t customColors[4],
                                         uint32_t& mask)
{
    const std::vector<int64_t> numbers = DvdIntegersIn(value);
    const std::wstring upper = UpperDvdText(value);
    // Sets both values or neither: a line with fewer than two numbers leaves the present pair
    // alone.
    auto two = [&](int32_t& a, int32_t& b) {
        if (numbers.size() >= 2) {
            a = static_cast<int32_t>(numbers[0]);
            b = static_cast<int32_t>(numbers[1]);
        }
    };
    if (key == L"size") {
        int32_t width = 0, height = 0;
        two(width, height);
        if (width > 0 && height > 0) { // a zero frame would divide the placement by zero
            m_settings.frameWidth = width;
            m_settings.frameHeight = height;
        }
    } else if (key == L"org") {
        // The origin too, so that leaving a forced placement returns here.
        two(m_settings.originX, m_settings.originY);
        m_settings.positionX = m_settings.originX;
        m_settings.positionY = m_settings.originY;
    } else if (key == L"scale") {
        two(m_settings.scaleX, m_settings.scaleY);
    } else if (key == L"alpha") {
        if (!numbers.empty())
            m_settings.alpha = static_cast<int32_t>(numbers[0]);
    } else if (key == L"smooth") {
        m_settings.smoothing = upper == L"ON" || upper == L"1" ? 1 : upper == L"OLD" || upper == L"2" ? 2 : 0;
    } else if (key == L"align") {
        std::vector<std::wstring> words;
        SplitAtChar(upper, L' ', 0, words);
        // Repeated spaces give empty words, which would upset the counts below.
        words.erase(std::remove(words.begin(), words.end(), std::wstring()), words.end());
        // Of four words the second is a filler: ON AT LEFT TOP becomes ON LEFT TOP.
        if (words.size() == 4)
            words.erase(words.begin() + 1);
        if (words.size() == 3) {
            m_settings.alignmentOn = words[0] == L"ON" ? 1 : 0;
            // The fallbacks differ by axis: an unknown horizontal word means centre, an unknown
            // vertical word means bottom.
            m_settings.horizontalAlignment = words[1] == L"LEFT" ? DvdAlignStart : words[1] == L"RIGHT" ? DvdAlignEnd
                                                                                                        : DvdAlignCentre;
            m_settings.verticalAlignment = words[2] == L"TOP" ? DvdAlignStart : words[2] == L"CENTER" ? DvdAlignCentre
                                                                                                      : DvdAlignEnd;
        }
    } else if (key == L"fadein/out") {
        two(m_settings.fadeInMs, m_settings.fadeOutMs);
    } else if (key == L"time offset") {
        int64_t ms = 0;
        if (ParseDvdInteger(value, ms))
            m_settings.timeOffsetMs = static_cast<int32_t>(ms);
    } else if (key == L"forced subs") {
        m_settings.forcedOnly = upper == L"ON" || upper == L"YES";
    } else if (key == L"palette") {
        std::vector<std::wstring> parts;
        SplitAtChar(value, L',', 0, parts);
        // An entry that does not parse keeps its old colour but still uses up its index, so later
        // entries stay in place. Entries past 16 are ignored.
        for (size_t i = 0; i < parts.size() && i < 16; ++i) {
            uint64_t color = 0;
            if (ParseDvdHex(parts[i], color, 8))
                m_settings.palette[i] = static_cast<uint32_t>(color & 0xFFFFFF);
        }
    } else if (key == L"custom colors") {
        std::vector<std::wstring> parts;
        // At most three parts, so the commas between the colours stay inside the last part and are
        // split further down.
        SplitAtChar(value, L',', 3, parts);
        if (parts.size() != 3)
            return;
        const std::wstring on = UpperDvdText(parts[0]);
        m_settings.customColorsOn = on == L"ON" || on == L"YES";
        std::vector<std::wstring> tridx;
        SplitAtChar(parts[1], L':', 2, tridx);
        if (tridx.size() == 2) {
            // The leftmost character is bit 0: 1000 gives 1 and 0100 gives 2. Bits are only added,
            // so those already in mask stay set.
            for (size_t k = 0; k < tridx[1].size() && k < 4; ++k)
                mask |= uint32_t(tridx[1][k] == L'1') << k;
        }
        std::vector<std::wstring> colors;
        SplitAtChar(parts[2], L':', 2, colors);
        if (colors.size() == 2) {
            std::vector<std::wstring> values;
            SplitAtChar(colors[1], L',', 0, values);
            for (size_t i = 0; i < values.size() && i < 4; ++i) {
                uint64_t color = 0;
                if (ParseDvdHex(values[i], color, 8))
                    customColors[i] = static_cast<uint32_t>(color);
            }
        }
    }
}

// Changes only what the text mentions; other settings keep their values, as nothing is reset to
// defaults first.
void CDvdSubtitleStream::ParseHeader(std::wstring_view text, std::wstring_view name)
{
    CLockScope lock(m_lock);
    m_name = name;
    std::vector<std::wstring> lines;
    SplitAtChar(text, L'\n', 0, lines);
    // Starting from the present colours and mask lets a header without a custom colours line leave
    // them as they were. The alpha byte is dropped here and rebuilt from the mask at the end.
    uint32_t customColors[4] = {};
    for (size_t i = 0; i < 4; ++i)
        customColors[i] = m_settings.customColors[i] & 0x00FFFFFFu;
    uint32_t mask = m_settings.transparencyMask;
    for (const std::wstring& line : lines) {
        std::vector<std::wstring> halves;
        // Split at the first colon only, since the custom colours value has colons of its own.
        // Lines without a colon are skipped.
        SplitAtChar(line, L':', 2, halves);
        if (halves.size() != 2)
            continue;
        ParseHeaderLine(LowerDvdText(halves[0]), halves[1], customColors, mask);
    }
    // Written as rrggbb: their opacity comes from the transparency mask.
    m_settings.ApplyCustomColors(customColors, mask);
}

// Takes one complete unit and copies it, so the caller keeps its buffer. A malformed unit is
// dropped silently.
void CDvdSubtitleStream::AddPacket(const uint8_t* packet, int32_t size, int64_t start, int64_t stop)
{
    // The first two bytes hold the unit's length, high byte first, and must match size: 0x01 0x2C
    // goes with 300. More than 4 bytes are needed because the control offset follows in bytes 2
    // and 3.
    if (!packet || size <= 4 || (packet[0] << 8 | packet[1]) != size)
        return;
    const int32_t control = packet[2] << 8 | packet[3];
    if (!CDvdSubPictureDecoder::IsValidControlOffset(size, control))
        return;
    // A separate decoder reads the timing, so the image cached in m_settings stays untouched and
    // the lock is not needed yet.
    CDvdSubPictureDecoder timing;
    timing.stopDelayMs = 0;
    timing.ParseControlSequence(packet, size, control);
    DvdPacketNode node;
    node.start = start;
    // The unit's own stop delay wins over the caller's stop time. A delay of 2000 ms adds
    // 20,000,000 units to start.
    node.stop = timing.stopDelayMs > 0 ? start + timing.stopDelayMs * 10000 : stop;
    node.size = size;
    node.bytes.reset(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(node.bytes.get(), packet, static_cast<size_t>(size));
    CLockScope lock(m_lock);
    // A unit earlier than those at the end (after a seek) replaces them.
    bool removed = false;
    // An equal start is replaced too, so start times strictly increase through the list; the
    // backward searches depend on that order.
    while (!m_packets.empty() && m_packets.back().start >= start) {
        m_packets.pop_back();
        removed = true;
    }
    // The decoder may still name a removed node, and a new node could get the same address and
    // pass for the decoded one.
    if (removed)
        m_settings.decoder.ResetCache();
    m_packets.push_back(std::move(node));
}

void CDvdSubtitleStream::RemoveAllPackets()
{
    CLockScope lock(m_lock);
    m_packets.clear();
    m_settings.decoder.ResetCache();
}

size_t CDvdSubtitleStream::PacketCount()
{
    CLockScope lock(m_lock);
    return m_packets.size();
}

// The caller must hold m_lock. The position is only compared, never dereferenced, so one whose
// unit has been removed can be passed in and normally gives end().
std::list<DvdPacketNode>::iterator CDvdSubtitleStream::Find(SubtitlePosition position)
{
    for (auto it = m_packets.begin(); it != m_packets.end(); ++it) {
        if (PositionOf(*it) == position)
            return it;
    }
    return m_packets.end();
}

// Gives the unit showing at time, or else the next one to start. With units at 0 to 20 and 30 to
// 40, time 10 gives the first, 25 the second and 45 gives 0.
SubtitlePosition STDMETHODCALLTYPE CDvdSubtitleStream::PositionAtTime(int64_t time, double /*fps*/)
{
    return GuardValue<SubtitlePosition>(0, [&]() -> SubtitlePosition {
        CLockScope lock(m_lock);
        for (auto it = m_packets.rbegin(); it != m_packets.rend(); ++it) {
            if (it->start <= time) {
                if (time < it->stop)
                    return PositionOf(*it);
                // This unit has ended. In a reverse walk the previous iterator is the later unit,
                // which starts after time; at rbegin there is none.
                return it == m_packets.rbegin() ? 0 : PositionOf(*std::prev(it));
            }
        }
        // Nothing started yet: the first unit is the next one.
        return m_packets.empty() ? 0 : PositionOf(m_packets.front());
    });
}

SubtitlePosition STDMETHODCALLTYPE CDvdSubtitleStream::NextPosition(SubtitlePosition position)
{
    return GuardValue<SubtitlePosition>(0, [&]() -> SubtitlePosition {
        CLockScope lock(m_lock);
        // An unknown position and the last unit both give 0, which ends an enumeration.
        auto it = Find(position);
        if (it == m_packets.end() || ++it == m_packets.end())
            return 0;
        return PositionOf(*it);
    });
}

int64_t STDMETHODCALLTYPE CDvdSubtitleStream::SegmentStartTime(SubtitlePosition position, double /*fps*/)
{
    return GuardValue<int64_t>(0, [&]() -> int64_t {
        CLockScope lock(m_lock);
        // An unknown position reads as time 0, which a caller cannot tell from a unit that starts
        // at 0.
        auto it = Find(position);
        return it == m_packets.end() ? 0 : it->start;
    });
}

int64_t STDMETHODCALLTYPE CDvdSubtitleStream::SegmentStopTime(SubtitlePosition position, double /*fps*/)
{
    return GuardValue<int64_t>(0, [&]() -> int64_t {
        CLockScope lock(m_lock);
        auto it = Find(position);
        return it == m_packets.end() ? 0 : it->stop;
    });
}

// A unit decodes to one still image, drawn alike for its whole duration.
bool STDMETHODCALLTYPE CDvdSubtitleStream::IsTimeVarying(SubtitlePosition /*position*/) { return false; }

// Draws the latest unit active at time into a 32-bit target. S_FALSE means nothing was drawn, and
// drawn is then left as the caller had it.
HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::DrawFrame(PictureBuffer* target, int64_t time, double /*fps*/,
                                                        RECT* drawn)
{
    return GuardHResult([&]() -> HRESULT {
        if (!target)
            return E_POINTER;
        if (target->bitsPerPixel != 32)
            return E_INVALIDARG;
        CLockScope lock(m_lock);
        for (auto it = m_packets.rbegin(); it != m_packets.rend(); ++it) {
            // The stop time is exclusive. The search goes on past a later unit that has ended, so
            // an earlier, longer one can still be drawn.
            if (it->start > time || time >= it->stop)
                continue;
            CDvdSubPictureDecoder& decoder = m_settings.decoder;
            // The node's address identifies the decoded unit, so each change to the list that
            // removes nodes must reset the cache.
            if (decoder.cachedPacket != &*it) {
                decoder.ResetCache();
                const uint8_t* bytes = it->bytes.get();
                // Bytes 2 and 3 are the control offset that AddPacket validated before storing the
                // unit.
                if (!decoder.Decode(bytes, it->size, bytes[2] << 8 | bytes[3], m_settings.customColorsOn,
                                    m_settings.transparencyMask, m_settings.palette, m_settings.customColors))
                    return E_OUTOFMEMORY;
                // Set only after a successful decode, so a failed one is tried again at the next
                // draw.
                decoder.cachedPacket = &*it;
            }
            RECT area = {};
            if (m_settings.DrawDecodedImage(&area, *target))
                return S_FALSE;
            if (drawn)
                *drawn = area;
            return S_OK;
        }
        return S_FALSE; // nothing active: nothing drawn
    });
}

HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::GetPictureGeometry(SubtitlePosition, SIZE*, SIZE*, POINT*)
{
    return E_NOTIMPL; // drawn straight in target coordinates
}

HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::GetClassID(CLSID* out)
{
    return CopyClassId(CLSID_DvdSubtitleStream, out);
}

int STDMETHODCALLTYPE CDvdSubtitleStream::CountStreams() { return 1; }

HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::DescribeStreamSource(int /*index*/, LPWSTR* text, LCID* language)
{
    ResetStreamDescription(text, language);
    return E_FAIL; // the units come from the graph, not from a file
}

int STDMETHODCALLTYPE CDvdSubtitleStream::GetActiveStream() { return 0; }

// Stream 0 is the only one and already active, so selecting it has nothing to do.
HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::SetActiveStream(int index) { return index == 0 ? S_OK : E_FAIL; }

HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::ReloadFromFile() { return E_FAIL; }

HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::DescribeStream(int index, LPWSTR* name, LCID* language)
{
    return GuardHResult([&]() -> HRESULT {
        // Runs before the index check, so the outputs are reset on the error path as well.
        ResetStreamDescription(name, language);
        if (index != 0)
            return E_INVALIDARG;
        CLockScope lock(m_lock);
        // A null name is accepted: the caller then gets S_OK without a text.
        return name ? CopyStreamText(m_name, name) : S_OK;
    });
}

bool STDMETHODCALLTYPE CDvdSubtitleStream::GetFlagOption() { return m_flagOption; }

HRESULT STDMETHODCALLTYPE CDvdSubtitleStream::SetFlagOption(bool value)
{
    m_flagOption = value;
    return S_OK;
}

} // namespace sl
