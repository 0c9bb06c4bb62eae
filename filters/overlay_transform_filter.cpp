/*
 * Negotiates media types, sizes and buffers for a video filter with one input and one output pin.
 * The input type comes first: SetMediaType takes the input and output sizes from it, GetMediaType
 * builds the offered output types from those sizes and the type table, CheckTransform tests a
 * pair, and DecideBufferSize sizes the samples from the agreed output type. Derived classes can
 * alter the result through AdjustOutputSize, IsInterlacedOutput and GetMediaTypeTable.
 */
#include "filters/overlay_transform_filter.h"

#include "common/filter_graph_helpers.h"
#include "common/media_type_helpers.h"
#include "filters/overlay_peer_classes.h"
#include "platform/hresult_error.h"
#include "platform/lock_scope.h"

#include <dvdmedia.h>

#include <new>
#include <numeric>

namespace sl {

namespace {

// Upstream walks stop here, so that a graph with a loop cannot hang them.
constexpr int kMaxUpstreamFilters = 64;

// Divides both terms by their greatest common divisor: 1920:1080 has 120 and becomes 16:9. A term
// of zero or less leaves the pair unchanged, which also keeps the divisor from being zero.
void ReduceAspect(int* x, int* y)
{
    if (*x <= 0 || *y <= 0)
        return;
    int divisor = std::gcd(*x, *y);
    *x /= divisor;
    *y /= divisor;
}

// Pels-per-metre fields carry the aspect as products; huge terms saturate.
LONG SaturatedProduct(int a, int b)
{
    // The multiplication is done in 64 bits, since 100000 x 100000 would overflow an int before it
    // could be clamped. A negative product becomes 0.
    long long product = static_cast<long long>(a) * b;
    return product > 0x7FFFFFFF ? 0x7FFFFFFF : product < 0 ? 0 : static_cast<LONG>(product);
}

// Follows the connections upstream from start and compares each filter's class id; start itself is
// not compared. The walk ends with false at the first filter that has no upstream pin.
bool HasUpstreamFilter(IBaseFilter* start, REFCLSID classId)
{
    Microsoft::WRL::ComPtr<IBaseFilter> filter = start;
    for (int i = 0; i < kMaxUpstreamFilters && filter; ++i) {
        Microsoft::WRL::ComPtr<IPin> upstream = GetUpstreamPin(filter.Get());
        if (!upstream)
            return false;
        filter = GetPinOwner(upstream.Get());
        if (IsEqualCLSID(GetFilterClsid(filter.Get()), classId))
            return true;
    }
    return false;
}

} // namespace

COverlayTransformFilter::COverlayTransformFilter(const wchar_t* name, IUnknown* outer, REFCLSID classId,
                                                 HRESULT* result)
    : CTransformFilter(name, outer, classId)
{
    HRESULT hr = S_OK;
    // Ends with both pins or neither: the output pin is made only once the input pin exists, and a
    // failure there deletes the input pin again. GetPin therefore never sees half a filter.
    m_input = new (std::nothrow) COverlayTransformInputPin(this, &hr);
    if (m_input) {
        m_output = new (std::nothrow) COverlayTransformOutputPin(this, &hr);
        if (!m_output) {
            delete m_input;
            m_input = nullptr;
        }
    }
    if (result)
        *result = m_input && m_output ? S_OK : E_OUTOFMEMORY;
}

COverlayTransformFilter::~COverlayTransformFilter() = default;

CBasePin* COverlayTransformFilter::GetPin(int n)
{
    if (n == 0)
        return m_input;
    if (n == 1)
        return m_output;
    return nullptr;
}

// Empty here, so the values that callers fill in beforehand stand: the output has the input's size
// and aspect.
void COverlayTransformFilter::AdjustOutputSize(int*, int*, int*, int*, int*, int*, bool*) {}

bool COverlayTransformFilter::IsInterlacedOutput() { return false; }

void COverlayTransformFilter::GetMediaTypeTable(int* count, const OverlayMediaTypeEntry** table)
{
    *count = g_overlayMediaTypeCount;
    *table = g_overlayMediaTypes;
}

HRESULT COverlayTransformFilter::CheckInputType(const CMediaType* type)
{
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video) || !IsOverlayInputSubtype(type->subtype))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A top-down input is refused; the size is bounded before anything is
    // sized from it.
    BITMAPINFOHEADER header;
    if (!ReadVideoHeader(*type, &header) || header.biHeight <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT COverlayTransformFilter::CheckTransform(const CMediaType* input, const CMediaType* output)
{
    if (CheckInputType(input) != S_OK || !IsEqualGUID(output->majortype, MEDIATYPE_Video))
        return VFW_E_TYPE_NOT_ACCEPTED;
    BITMAPINFOHEADER header;
    if (!ReadVideoHeader(*output, &header))
        return VFW_E_TYPE_NOT_ACCEPTED;
    VideoLayoutKind to = LayoutKindOf(output->subtype);
    // YUV frames run top-down whatever the sign says; only RGB may be either.
    if (to != VideoLayoutKind::Rgb && header.biHeight < 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // Conversion runs one way. Planar 4:2:0 can become any known layout, and YUY2 can stay as it
    // is or become RGB but not planar.
    switch (LayoutKindOf(input->subtype)) {
    case VideoLayoutKind::Planar420: return to != VideoLayoutKind::None ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    case VideoLayoutKind::Yuy2:
        return to == VideoLayoutKind::Yuy2 || to == VideoLayoutKind::Rgb ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    case VideoLayoutKind::Rgb:
        // RGB frames are copied, not converted: the layouts must agree.
        return to == VideoLayoutKind::Rgb && RgbFormatOf(input->subtype) == RgbFormatOf(output->subtype)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    case VideoLayoutKind::None: break;
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT COverlayTransformFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties)
{
    if (!m_input->IsConnected())
        return E_UNEXPECTED;
    const CMediaType& type = m_output->CurrentMediaType();
    BITMAPINFOHEADER header;
    if (!ReadVideoHeader(type, &header))
        return E_FAIL;
    // A type proposed downstream may leave the image size 0.
    long rows = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    long bytes = FrameBytes(type.subtype, header.biWidth, rows);
    // The larger of the computed size and the type's own image size is used, so a type that asks
    // for padding gets it. A negative computed size becomes huge in the unsigned comparison, stays
    // as it is, and is refused below.
    if (header.biSizeImage > static_cast<DWORD>(bytes))
        bytes = static_cast<long>(header.biSizeImage);
    if (bytes <= 0)
        return E_FAIL;
    properties->cBuffers = m_outputBufferCount;
    properties->cbBuffer = bytes;
    properties->cbAlign = 1;
    properties->cbPrefix = 0;
    ALLOCATOR_PROPERTIES granted{};
    HRESULT hr = allocator->SetProperties(properties, &granted);
    if (FAILED(hr))
        return hr;
    // An allocator may succeed and still grant less than was asked, so the granted count and size
    // are checked as well.
    return granted.cBuffers < properties->cBuffers || granted.cbBuffer < properties->cbBuffer ? E_FAIL : S_OK;
}

// Each table entry takes two positions, the even one with a VideoInfo2 block and the odd one with
// a VideoInfo block: position 3 is entry 1 as VideoInfo. When only VideoInfo2 is wanted, positions
// are doubled, so 3 becomes 6 and gives entry 3 as VideoInfo2.
HRESULT COverlayTransformFilter::GetMediaType(int position, CMediaType* type)
{
    if (!m_input->IsConnected())
        return E_UNEXPECTED;
    const CMediaType& input = m_input->CurrentMediaType();
    bool onlyVideoInfo2 =
        IsEqualGUID(input.formattype, FORMAT_VideoInfo2) || HasUpstreamFilter(this, kVideoInfo2UpstreamClass);
    if (position < 0)
        return E_INVALIDARG;
    if (onlyVideoInfo2) {
        // The largest position let through doubles to 0x7FFFFFFE, which still fits an int.
        if (position > 0x3FFFFFFF)
            return VFW_S_NO_MORE_ITEMS;
        position *= 2;
    }
    int count = 0;
    const OverlayMediaTypeEntry* table = nullptr;
    GetMediaTypeTable(&count, &table);
    if (position / 2 >= count)
        return VFW_S_NO_MORE_ITEMS;
    const OverlayMediaTypeEntry& entry = table[position / 2];

    int width = m_inputSize.width, height = m_inputSize.height;
    int aspectX = m_inputSize.aspectX, aspectY = m_inputSize.aspectY;
    int visibleWidth = -1, visibleHeight = -1;
    bool keepFullSource = false;
    // The hook works on local copies, so enumerating types changes none of the filter's state. The
    // aspect is reduced after it, as the hook may have changed the terms.
    AdjustOutputSize(&width, &height, &aspectX, &aspectY, &visibleWidth, &visibleHeight, &keepFullSource);
    ReduceAspect(&aspectX, &aspectY);
    long imageBytes = FrameBytes(*entry.subtype, width, height);
    if (imageBytes <= 0)
        return VFW_S_NO_MORE_ITEMS;

    type->Clear();
    type->majortype = MEDIATYPE_Video;
    type->subtype = *entry.subtype;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = static_cast<ULONG>(imageBytes);
    BITMAPINFOHEADER* header;
    REFERENCE_TIME* avgTimePerFrame;
    DWORD *bitRate, *bitErrorRate;
    if (position % 2 == 1) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!info)
            return E_OUTOFMEMORY;
        type->formattype = FORMAT_VideoInfo;
        // VideoInfo has no aspect fields, so the shape is carried by the pixel densities. A
        // 720x576 frame at 16:9 gets 720 x 9 = 6480 and 576 x 16 = 9216, and 9216 / 6480 is the
        // width of a pixel relative to its height.
        info->bmiHeader.biXPelsPerMeter = SaturatedProduct(width, aspectY);
        info->bmiHeader.biYPelsPerMeter = SaturatedProduct(height, aspectX);
        header = &info->bmiHeader;
        avgTimePerFrame = &info->AvgTimePerFrame;
        bitRate = &info->dwBitRate;
        bitErrorRate = &info->dwBitErrorRate;
    } else {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        if (!info)
            return E_OUTOFMEMORY;
        type->formattype = FORMAT_VideoInfo2;
        info->dwPictAspectRatioX = static_cast<DWORD>(aspectX);
        info->dwPictAspectRatioY = static_cast<DWORD>(aspectY);
        if (IsInterlacedOutput())
            info->dwInterlaceFlags = AMINTERLACE_IsInterlaced | AMINTERLACE_DisplayModeBobOrWeave;
        header = &info->bmiHeader;
        avgTimePerFrame = &info->AvgTimePerFrame;
        bitRate = &info->dwBitRate;
        bitErrorRate = &info->dwBitErrorRate;
    }
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = entry.planes;
    header->biBitCount = entry.bitCount;
    header->biCompression = entry.compression;
    header->biSizeImage = static_cast<DWORD>(imageBytes);

    // Bit rates and frame time as the input has them (both blocks start with
    // the same rectangles and these three fields).
    if (input.pbFormat && input.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* source = reinterpret_cast<const VIDEOINFOHEADER*>(input.pbFormat);
        *bitRate = source->dwBitRate;
        *bitErrorRate = source->dwBitErrorRate;
        *avgTimePerFrame = source->AvgTimePerFrame;
    }
    AddColorMasksFromTemplate(type);
    return S_OK;
}

HRESULT COverlayTransformFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* type)
{
    VideoSize size;
    GetDisplayAspectRatio(type, &size.width, &size.height, &size.aspectX, &size.aspectY);
    // Setting the input type recomputes the output size from scratch, starting from the input's
    // size, so nothing of an earlier connection remains in it.
    if (direction == PINDIR_INPUT) {
        m_inputSize = size;
        m_outputSize = size;
        int visibleWidth = -1, visibleHeight = -1;
        bool keepFullSource = false;
        AdjustOutputSize(&m_outputSize.width, &m_outputSize.height, &m_outputSize.aspectX,
                         &m_outputSize.aspectY, &visibleWidth, &visibleHeight, &keepFullSource);
        ReduceAspect(&m_outputSize.aspectX, &m_outputSize.aspectY);
    } else if (size == m_outputSize) {
        // An output type is recorded only when its size and aspect equal the computed output; a
        // differing one changes no state and is not treated as an error.
        m_announcedSize = size;
    }
    return S_OK;
}

void COverlayTransformFilter::SetPendingInputType(const CMediaType& type)
{
    // The type is stored under the filter lock so that a reader holding that lock sees it whole.
    CLockScope lock(m_filterLock);
    m_pendingInputType = type;
}

} // namespace sl
