// One of the subtitle input pin's two stream objects, with typed views of
// the same provider for feeding it, and how it is made for a media type.
#pragma once

#include "filters/pins/subtitle_media_types.h"
#include "pictures/subtitle_provider.h"

#include <windows.h>
#include <dshow.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sl {

class CStyledTextStream;
class CDvdSubtitleStream;
class CBitmapSubtitleStream;
class CDefinitionTextStream;

struct PinStreamSlot {
    ISubtitleStreamInfo* info = nullptr; // owned reference; null while unconnected
    // Borrowed views of info, at most one set.
    CStyledTextStream* text = nullptr;
    CDvdSubtitleStream* dvd = nullptr;
    CBitmapSubtitleStream* bitmap = nullptr;
    CDefinitionTextStream* definition = nullptr;
    // The definition-language codec header, which every new segment loads
    // again before its samples.
    std::vector<uint8_t> definitionHeader;
};

// Loads slot's definition-language stream from its codec header again,
// keeping the stream's title (the caller holds the stream's owner lock).
void ReloadDefinitionHeader(PinStreamSlot& slot);

// Makes the stream object for a connection of type mediaType (of kind) with
// ownerLock as its owner lock. textName: the document name for the text
// major type. S_OK with slot filled; S_FALSE with slot empty for a kind
// that has no stream object here; a failure (E_OUTOFMEMORY) otherwise.
// A codec header the loaders refuse leaves the stream object empty.
HRESULT CreatePinStream(SubtitleSampleKind kind, const AM_MEDIA_TYPE& mediaType, CRITICAL_SECTION* ownerLock,
                        const std::wstring& textName, PinStreamSlot& slot);

// The slot's content with the slot emptied; the caller releases it.
PinStreamSlot TakePinStream(PinStreamSlot& slot);

} // namespace sl
