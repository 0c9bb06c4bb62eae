/*
 * Builds the stream object that fits a subtitle sample kind and fills it from the codec header in
 * the connection's format block. CreatePinStream guards FillPinStream, so a failure midway leaves
 * neither an object nor a dangling view in the slot. The slot owns one reference through info, and
 * the typed view beside it is uncounted. Definition-language streams also keep a copy of their
 * header, because ReloadDefinitionHeader reads it again long after the connection's media type was
 * passed in.
 */
#include "filters/pins/pin_stream_slot.h"

#include "common/language_table.h"
#include "filters/pins/subtitle_format_block.h"
#include "platform/hresult_error.h"
#include "platform/wide_string.h"
#include "render/bitmap/bitmap_subtitle_stream.h"
#include "render/definition/definition_text_stream.h"
#include "render/dvd/dvd_subtitle_stream.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

namespace sl {

namespace {

// Script headers are UTF-8; the loader knows that only from the byte-order
// mark.
constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

// Takes a new provider: holds one reference through info.
template <class Stream>
void Adopt(Stream* stream, Stream*& view, PinStreamSlot& slot)
{
    // The slot is set before the caller runs any loading step, so that CreatePinStream finds the
    // object and can release it if that step fails. The view adds no reference and is valid only
    // as long as info is held.
    slot.info = static_cast<ISubtitleStreamInfo*>(stream);
    slot.info->AddRef();
    view = stream;
}

void PrepareDocument(CStyledTextStream& stream, const std::wstring& name, LCID language)
{
    // Runs before LoadScriptHeader, so a connection without a codec header keeps these values.
    stream.name = name;
    stream.language = static_cast<int32_t>(language);
    stream.playResX = kDefaultPlayResX;
    stream.playResY = kDefaultPlayResY;
    stream.EnsureDefaultStyle(1);
}

void LoadScriptHeader(CStyledTextStream& stream, const SubtitleFormatInfo& info, const std::wstring& name)
{
    if (!info.header)
        return;
    std::vector<uint8_t> bytes;
    // The size is compared first, so a header of one or two bytes is not read past its end. A
    // 100-byte header without the mark is loaded as 103 bytes; one that already starts with EF BB
    // BF is loaded as it is, without a second mark.
    const bool hasBom =
        info.headerSize >= sizeof(kUtf8Bom) && std::memcmp(info.header, kUtf8Bom, sizeof(kUtf8Bom)) == 0;
    if (!hasBom)
        bytes.assign(kUtf8Bom, kUtf8Bom + sizeof(kUtf8Bom));
    bytes.insert(bytes.end(), info.header, info.header + info.headerSize);
    LoadFromMemory(stream, bytes.data(), bytes.size(), name);
}

std::wstring HeaderText(const SubtitleFormatInfo& info)
{
    if (!info.header)
        return {};
    // The length is passed explicitly because the header runs to the end of the format block and
    // need not end in a null.
    return Utf8ToWide(std::string_view(reinterpret_cast<const char*>(info.header), info.headerSize));
}

// The codec header as the definition reader takes it: with a byte-order
// mark (UTF-8 when the header has none, as demultiplexers send it).
std::vector<uint8_t> DefinitionHeaderBytes(const SubtitleFormatInfo& info)
{
    // The result holds at least a mark, even without a header. The size limit leaves room for the
    // three mark bytes, so the total is at most INT32_MAX and fits the int32_t that
    // LoadDefinitionHeader casts it to.
    std::vector<uint8_t> bytes(kUtf8Bom, kUtf8Bom + sizeof(kUtf8Bom));
    if (!info.header || info.headerSize > size_t(INT32_MAX) - sizeof(kUtf8Bom))
        return bytes;
    // Besides the UTF-8 mark, FF FE and FE FF (UTF-16, little and big endian) count. Such a header
    // replaces the preset UTF-8 mark, which would otherwise announce the wrong encoding.
    const bool hasMark = (info.headerSize >= 3 && std::memcmp(info.header, kUtf8Bom, 3) == 0) ||
                         (info.headerSize >= 2 && ((info.header[0] == 0xFF && info.header[1] == 0xFE) ||
                                                   (info.header[0] == 0xFE && info.header[1] == 0xFF)));
    if (hasMark)
        bytes.clear();
    bytes.insert(bytes.end(), info.header, info.header + info.headerSize);
    return bytes;
}

// A header that does not read leaves the stream without content: its
// samples are then dropped.
void LoadDefinitionHeader(PinStreamSlot& slot, const std::wstring& title)
{
    CBufferCharReader reader(slot.definitionHeader.data(), static_cast<int32_t>(slot.definitionHeader.size()));
    slot.definition->LoadFromReader(reader, title);
}

} // namespace

namespace {

HRESULT FillPinStream(SubtitleSampleKind kind, const AM_MEDIA_TYPE& mediaType, CRITICAL_SECTION* ownerLock,
                      const std::wstring& textName, PinStreamSlot& slot)
{
    // Tagged text is settled before the format block is looked at: its name comes from the caller
    // and its language stays 0. For the other kinds textName is not used.
    if (kind == SubtitleSampleKind::kTaggedText) {
        Adopt(new CStyledTextStream(ownerLock), slot.text, slot);
        PrepareDocument(*slot.text, textName, 0);
        return S_OK;
    }
    // A subtitle type without a readable format block still connects,
    // as a stream of unknown language without a header.
    SubtitleFormatInfo info;
    ParseSubtitleFormatBlock(mediaType.pbFormat, mediaType.cbFormat, info);
    const std::wstring name = MakeSubtitleStreamName(info);
    const LCID language = LookupLanguageIdByCodeA(info.languageCode);
    switch (kind) {
    case SubtitleSampleKind::kUtf8Text:
    case SubtitleSampleKind::kScriptLine:
    case SubtitleSampleKind::kScriptLine10:
        Adopt(new CStyledTextStream(ownerLock), slot.text, slot);
        PrepareDocument(*slot.text, name, language);
        LoadScriptHeader(*slot.text, info, name);
        return S_OK;
    case SubtitleSampleKind::kDvdSubPicture:
        Adopt(new CDvdSubtitleStream(ownerLock), slot.dvd, slot);
        slot.dvd->ParseHeader(HeaderText(info), name);
        return S_OK;
    case SubtitleSampleKind::kHdmvGraphics:
    case SubtitleSampleKind::kDvbSubtitle: {
        const BitmapDecoderKind decoder =
            kind == SubtitleSampleKind::kDvbSubtitle ? BitmapDecoderDvb : BitmapDecoderHdmv;
        Adopt(new CBitmapSubtitleStream(ownerLock, decoder, language, name), slot.bitmap, slot);
        return S_OK;
    }
    case SubtitleSampleKind::kDefinitionText:
        Adopt(new CDefinitionTextStream(ownerLock), slot.definition, slot);
        // Copied into the slot because info.header only points into mediaType's format block,
        // while the header is needed again at each new segment.
        slot.definitionHeader = DefinitionHeaderBytes(info);
        LoadDefinitionHeader(slot, name);
        return S_OK;
    default: return S_FALSE;
    }
}

} // namespace

HRESULT CreatePinStream(SubtitleSampleKind kind, const AM_MEDIA_TYPE& mediaType, CRITICAL_SECTION* ownerLock,
                        const std::wstring& textName, PinStreamSlot& slot)
{
    // Overwrites without releasing, so the caller must pass a slot that owns no reference.
    slot = PinStreamSlot{};
    const HRESULT hr =
        GuardHResult([&] { return FillPinStream(kind, mediaType, ownerLock, textName, slot); });
    if (FAILED(hr) && slot.info) {
        // A stream object made before the failure goes with it.
        slot.info->Release();
        // Clears the typed view as well, which would otherwise point at the object just released.
        slot = PinStreamSlot{};
    }
    return hr;
}

void ReloadDefinitionHeader(PinStreamSlot& slot)
{
    // Does nothing for the other stream kinds, whose definition view is null.
    if (slot.definition && !slot.definitionHeader.empty())
        LoadDefinitionHeader(slot, slot.definition->Title());
}

PinStreamSlot TakePinStream(PinStreamSlot& slot)
{
    // The reference count does not change: ownership moves to the returned copy, and its views
    // stay usable until the caller releases info.
    PinStreamSlot taken = slot;
    slot = PinStreamSlot{};
    return taken;
}

} // namespace sl
