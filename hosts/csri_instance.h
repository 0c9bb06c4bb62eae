// One open CSRI script: the styled-text provider that draws it, its owner
// lock, and the frame format the host asked for.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "pictures/picture_buffer.h"

namespace sl {

class CStyledTextStream;
class CMemoryPicture;

struct CsriInstance {
    CsriInstance();
    ~CsriInstance();
    CsriInstance(const CsriInstance&) = delete;
    CsriInstance& operator=(const CsriInstance&) = delete;

    // The provider's owner lock. It lives on the heap beside the instance and
    // outlives the provider, which is released first.
    std::unique_ptr<CRITICAL_SECTION> lock;
    // Held by one reference, released in the destructor.
    CStyledTextStream* provider = nullptr;

    int32_t width = 0;
    int32_t height = 0;
    RECT frameRect = {};
    uint32_t pixelFormat = 0; // 0 until a format is accepted

    // For the layouts the provider cannot draw into directly: a 32-bit
    // picture of the instance size, drawn and then blended into the host's
    // frame. Made on first use for the accepted format.
    CMemoryPicture* staging = nullptr;
};

} // namespace sl
