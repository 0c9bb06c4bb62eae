// Fuzz target of the subtitle input pin's own parsers: the first byte picks
// the path (a text sample kind, the format block with the stream objects it
// makes, or a DVD unit), the rest is the sample or block.
#include "tools/fuzz/fuzz_targets.h"

#include "filters/pins/pin_stream_slot.h"
#include "filters/pins/subtitle_format_block.h"
#include "filters/pins/text_sample_edits.h"
#include "render/dvd/dvd_subtitle_stream.h"
#include "render/styled_text/styled_text_stream.h"

#include <windows.h>

#include <iterator>

namespace slfuzz {

namespace {

// The order of this table and the next decides which path a first byte picks, so inserting or
// reordering an entry changes what existing inputs exercise.
constexpr sl::SubtitleSampleKind kTextKinds[] = {
    sl::SubtitleSampleKind::kTaggedText, sl::SubtitleSampleKind::kUtf8Text,
    sl::SubtitleSampleKind::kScriptLine, sl::SubtitleSampleKind::kScriptLine10};
constexpr sl::SubtitleSampleKind kBlockKinds[] = {
    sl::SubtitleSampleKind::kUtf8Text, sl::SubtitleSampleKind::kScriptLine,
    sl::SubtitleSampleKind::kDvdSubPicture, sl::SubtitleSampleKind::kDvbSubtitle,
    sl::SubtitleSampleKind::kDefinitionText};

// Ties the critical section's lifetime to a scope. Streams are handed its address, so it has to be
// declared before them and outlive them.
struct OwnerLock {
    OwnerLock() { InitializeCriticalSection(&section); }
    ~OwnerLock() { DeleteCriticalSection(&section); }
    CRITICAL_SECTION section;
};

// One stream serves every call and keeps the reference taken here for the whole run. Its cues are
// removed before each sample, so a result does not depend on the inputs that ran earlier.
void RunTextSample(sl::SubtitleSampleKind kind, const uint8_t* data, size_t size)
{
    static OwnerLock owner;
    static sl::CStyledTextStream* document = [] {
        auto* stream = new sl::CStyledTextStream(&owner.section);
        stream->AddRef();
        return stream;
    }();
    document->RemoveAllCues();
    const sl::TextSampleTimes times{true, 10000000, 20000000};
    sl::ApplyTextSampleEdits(*document, sl::ParseTextSample(kind, data, size, times));
}

void RunFormatBlock(sl::SubtitleSampleKind kind, const uint8_t* data, size_t size)
{
    sl::SubtitleFormatInfo info;
    if (sl::ParseSubtitleFormatBlock(data, size, info))
        sl::MakeSubtitleStreamName(info);
    // The media type only borrows the input's bytes. It must not be passed to a helper that frees
    // the format block.
    AM_MEDIA_TYPE type{};
    type.pbFormat = const_cast<BYTE*>(data);
    type.cbFormat = static_cast<ULONG>(size);
    // Locals are destroyed in reverse order, so declaring the lock before the slot keeps the
    // section valid until the slot is gone.
    OwnerLock owner;
    sl::PinStreamSlot slot;
    if (SUCCEEDED(sl::CreatePinStream(kind, type, &owner.section, L"", slot)) && slot.info)
        slot.info->Release();
}

void RunDvdUnit(const uint8_t* data, size_t size)
{
    OwnerLock owner;
    auto* stream = new sl::CDvdSubtitleStream(&owner.section);
    stream->AddRef();
    stream->AddPacket(data, static_cast<int32_t>(size), 0, 10000000);
    stream->Release();
}

// Tokens containing NUL bytes give their length, because a string_view made from a bare literal
// stops at the first NUL: "\x03\x00" would shrink to one byte.
constexpr std::string_view kPinPacketTokens[] = {
    std::string_view("GAB1\0", 5),
    std::string_view("GAB2\0", 5),
    std::string_view("\x03\x00", 2),
    std::string_view("\x04\x00", 2),
    std::string_view("\x08\x02\x00\x00", 4),
    "eng",
    ",",
    "\r\n",
    "\xEF\xBB\xBF",
    "[Script Info]",
    "[V4+ Styles]",
    "Style: ",
    "size: ",
    "palette: ",
};

} // namespace

const FuzzTokens g_pinPacketTokens = kPinPacketTokens;

bool IsSubtitlePinSeed(const SeedFile& file) { return file.formatId != 0; }

void RunSubtitlePinPackets(const FuzzInput& input)
{
    if (input.empty())
        return;
    const auto* data = reinterpret_cast<const uint8_t*>(input.data()) + 1;
    const size_t size = input.size() - 1;
    constexpr unsigned kTexts = std::size(kTextKinds), kBlocks = std::size(kBlockKinds);
    // There are 4 text kinds, 5 block kinds and the DVD unit, so the byte is taken modulo 10. A
    // byte of 55 gives 5, which is kBlockKinds[1]; 9 gives the DVD path.
    const unsigned path = static_cast<unsigned char>(input[0]) % (kTexts + kBlocks + 1);
    if (path < kTexts)
        RunTextSample(kTextKinds[path], data, size);
    else if (path < kTexts + kBlocks)
        RunFormatBlock(kBlockKinds[path - kTexts], data, size);
    else
        RunDvdUnit(data, size);
}

} // namespace slfuzz
