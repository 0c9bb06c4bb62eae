// The CSRI functions: a host opens a script from a file or from memory and has
// it drawn into its own frames at any time. Each instance owns one styled-text
// provider and draws straight into the host's 32-bit frames; frames of the
// other accepted layouts are drawn through a 32-bit memory picture and
// blended in by the memory back-end.
#include "hosts/csri_api.h"
#include "hosts/csri_instance.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pictures/memory_picture.h"
#include "pictures/picture_queue.h"
#include "platform/hresult_error.h"
#include "platform/wide_string.h"
#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"

namespace sl {

namespace {

// CSRI gives no video frame rate: frame-numbered files are timed at the
// rate they state themselves, else at the default rate.
double FrameRateOf(const CStyledTextStream& provider)
{
    return provider.fileFrameRate > 0 ? provider.fileFrameRate : kDefaultFrameRate;
}

// The renderer handle is the address of this object; nobody reads it.
char g_csriRenderer;

csri_info g_csriInfo = {
    "sublayer",                       // name
    "text",                           // specific
    "Sublayer styled-text subtitle renderer",
    "The Sublayer developers",
    "Copyright (c) The Sublayer developers",
};

// Names given to the documents the two open functions load.
const wchar_t kFileStreamName[] = L"CSRI file";
const wchar_t kMemoryStreamName[] = L"CSRI memory";

// A time further out than this cannot be held in 100-ns units.
constexpr double kMaxSeconds = 9.2e11;

struct FrameLayout {
    uint32_t code;
    PictureBufferType type;
    int32_t bitsPerPixel;
    bool planar;
};

constexpr FrameLayout kFrameLayouts[] = {
    {CSRI_F_BGR_, PictureBufferArgb32, 32, false},
    {CSRI_F_BGR, PictureBufferRgb24, 24, false},
    {CSRI_F_YUY2, PictureBufferYuy2, 16, false},
    {CSRI_F_YV12, PictureBufferYv12, 12, true},
};

const FrameLayout* FindLayout(uint32_t code)
{
    for (const FrameLayout& layout : kFrameLayouts)
        if (layout.code == code)
            return &layout;
    return nullptr;
}

CsriInstance* OpenWith(bool (*load)(CStyledTextStream&, const void*, size_t), const void* data,
                       size_t size)
{
    auto instance = std::make_unique<CsriInstance>();
    instance->lock = std::make_unique<CRITICAL_SECTION>();
    InitializeCriticalSection(instance->lock.get());
    instance->provider = new CStyledTextStream(instance->lock.get());
    instance->provider->AddRef();
    if (!load(*instance->provider, data, size))
        return nullptr; // the instance's destructor releases what was made
    return instance.release();
}

// Draws the provider at timeRt (100-ns units) into a frame whose layout the provider cannot
// write itself: into the instance's 32-bit picture first, whose drawn area
// the memory back-end converts and blends into target.
void DrawThroughPicture(CsriInstance& instance, const FrameLayout& layout, PictureBuffer& target,
                        int64_t timeRt)
{
    if (!instance.staging) {
        int64_t bytes = int64_t(instance.width) * instance.height * 4;
        if (bytes <= 0 || bytes > 0x7FFFFFFF)
            return;
        PictureBuffer pixels;
        pixels.type = layout.type;
        pixels.width = instance.width;
        pixels.height = instance.height;
        pixels.bitsPerPixel = 32;
        pixels.pitch = instance.width * 4;
        pixels.bits = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
        if (!pixels.bits)
            return;
        instance.staging = new CMemoryPicture(pixels);
        instance.staging->AddRef();
        instance.staging->SetContentSize(instance.width, instance.height, instance.frameRect);
    }
    CMemoryPicture& picture = *instance.staging;
    picture.ClearDirtyArea(kClearPicturePixel);
    PictureBuffer pixels;
    if (FAILED(picture.LockBuffer(&pixels)))
        return;
    RECT drawn = {};
    HRESULT hr = instance.provider->DrawFrame(&pixels, timeRt, FrameRateOf(*instance.provider), &drawn);
    if (hr != S_OK || IsRectEmpty(&drawn)) {
        picture.UnlockBuffer(&drawn);
        return;
    }
    picture.UnlockBuffer(&drawn);
    RECT area = {};
    picture.GetDirtyArea(&area);
    if (!IsRectEmpty(&area))
        picture.BlendTo(&area, &area, &target);
}

bool LoadFromFile(CStyledTextStream& stream, const void* path, size_t)
{
    return LoadFile(stream, static_cast<const wchar_t*>(path), 1, kFileStreamName);
}

bool LoadFromMemoryBlock(CStyledTextStream& stream, const void* data, size_t size)
{
    return LoadFromMemory(stream, data, size, kMemoryStreamName);
}

} // namespace

CsriInstance::CsriInstance() = default;

CsriInstance::~CsriInstance()
{
    if (staging)
        staging->Release();
    if (provider)
        provider->Release();
    if (lock)
        DeleteCriticalSection(lock.get());
}

} // namespace sl

using sl::CsriInstance;

extern "C" {

csri_rend* csri_renderer_default(void) { return &sl::g_csriRenderer; }

csri_info* csri_renderer_info(csri_rend*) { return &sl::g_csriInfo; }

csri_rend* csri_renderer_byname(const char* name, const char* specific)
{
    if (!name || std::strcmp(name, sl::g_csriInfo.name) != 0)
        return nullptr;
    if (specific && std::strcmp(specific, sl::g_csriInfo.specific) != 0)
        return nullptr;
    return &sl::g_csriRenderer;
}

csri_inst* csri_open_file(csri_rend*, const char* fileNameUtf8, csri_openflag*)
{
    return sl::GuardValue<csri_inst*>(nullptr, [&]() -> csri_inst* {
        if (!fileNameUtf8)
            return nullptr;
        int n = MultiByteToWideChar(CP_UTF8, 0, fileNameUtf8, -1, nullptr, 0);
        if (n <= 0)
            return nullptr;
        std::wstring path(size_t(n), L'\0');
        if (MultiByteToWideChar(CP_UTF8, 0, fileNameUtf8, -1, path.data(), n) != n)
            return nullptr;
        path.resize(size_t(n) - 1);
        return sl::OpenWith(sl::LoadFromFile, path.c_str(), 0);
    });
}

csri_inst* csri_open_mem(csri_rend*, const void* data, size_t length, csri_openflag*)
{
    return sl::GuardValue<csri_inst*>(nullptr, [&]() -> csri_inst* {
        if (!data || length == 0)
            return nullptr;
        return sl::OpenWith(sl::LoadFromMemoryBlock, data, length);
    });
}

void csri_close(csri_inst* instance)
{
    sl::GuardHResult([&] { delete static_cast<CsriInstance*>(instance); });
}

int csri_request_fmt(csri_inst* handle, const csri_fmt* format)
{
    auto* instance = static_cast<CsriInstance*>(handle);
    if (!instance || !format || format->width == 0 || format->height == 0)
        return -1;
    // Sizes beyond what a 32-bit picture row can address are refused too.
    if (format->width > 16384 || format->height > 16384)
        return -1;
    if (!sl::FindLayout(format->pixfmt))
        return -1;
    if (instance->staging &&
        (instance->pixelFormat != format->pixfmt || unsigned(instance->width) != format->width ||
         unsigned(instance->height) != format->height)) {
        instance->staging->Release();
        instance->staging = nullptr;
    }
    instance->pixelFormat = format->pixfmt;
    instance->width = int32_t(format->width);
    instance->height = int32_t(format->height);
    instance->frameRect = {0, 0, instance->width, instance->height};
    return 0;
}

void csri_render(csri_inst* handle, csri_frame* frame, double timeSeconds)
{
    sl::GuardHResult([&] {
        auto* instance = static_cast<CsriInstance*>(handle);
        if (!instance || !frame || !std::isfinite(timeSeconds) || std::fabs(timeSeconds) > sl::kMaxSeconds)
            return;
        const sl::FrameLayout* layout = sl::FindLayout(instance->pixelFormat);
        if (!layout || !frame->planes[0])
            return;
        if (layout->planar && (!frame->planes[1] || !frame->planes[2]))
            return;
        sl::PictureBuffer target;
        target.type = layout->type;
        target.width = instance->width;
        target.height = instance->height;
        target.bitsPerPixel = layout->bitsPerPixel;
        target.pitch = int32_t(frame->strides[0]);
        target.bits = frame->planes[0];
        if (layout->planar) {
            target.chromaPitch = int32_t(frame->strides[1]);
            // A YV12 frame holds its planes as Y, V, U; the picture buffer
            // names each chroma plane by what it holds.
            target.bitsV = frame->planes[1];
            target.bitsU = frame->planes[2];
        }
        target.videoRect = instance->frameRect;
        const int64_t timeRt = static_cast<int64_t>(timeSeconds * 10000000.0);

        sl::COwnerLockHold hold(instance->provider);
        if (layout->type == sl::PictureBufferArgb32) {
            RECT drawn = {};
            instance->provider->DrawFrame(&target, timeRt, sl::FrameRateOf(*instance->provider), &drawn);
        } else {
            sl::DrawThroughPicture(*instance, *layout, target, timeRt);
        }
    });
}

} // extern "C"
