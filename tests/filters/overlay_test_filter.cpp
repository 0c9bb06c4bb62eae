/*
 * Passes frames through the overlay base with nothing drawn on them, so tests can look at
 * negotiation, sizing and copying alone. The size hook may add rows to the output; each input
 * sample is then checked against its media type, copied into an output buffer of the resulting
 * size, stamped with the input's times and delivered. Public counters and the last copy result let
 * a test see what happened.
 */
#include "tests/filters/overlay_test_filter.h"

namespace sltest {

const CLSID CLSID_TestOverlay = {
    0x5a1b0d61, 0x7c0e, 0x4f35, {0x9b, 0x8a, 0x1e, 0x0d, 0x5c, 0x2b, 0x7a, 0x20}};

CTestOverlayFilter::CTestOverlayFilter(HRESULT* result)
    : COverlayTransformFilter(L"Test overlay", nullptr, CLSID_TestOverlay, result)
{
}

ComPtr<IBaseFilter> CTestOverlayFilter::Create(CTestOverlayFilter** self)
{
    HRESULT hr = S_OK;
    auto* filter = new CTestOverlayFilter(&hr);
    if (self)
        *self = filter;
    ComPtr<IBaseFilter> result;
    filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(result.GetAddressOf()));
    return result;
}

void CTestOverlayFilter::AdjustOutputSize(int*, int* height, int*, int* aspectY, int*, int*, bool*)
{
    // The aspect is scaled first because it needs the old height. With 36 rows, 4 extra and an
    // aspect of 16:9, the 9 becomes 9 * 40 / 36 = 10, and the height then becomes 40.
    if (extraRows > 0 && *height > 0) {
        *aspectY = *aspectY * (*height + extraRows) / *height;
        *height += extraRows;
    }
}

HRESULT CTestOverlayFilter::TransformSample(IMediaSample* input)
{
    const sl::CMediaType& type = InputPin()->CurrentMediaType();
    BITMAPINFOHEADER header;
    if (!sl::ReadVideoHeader(type, &header))
        return E_FAIL;
    int width = header.biWidth, rows = header.biHeight;
    long stride = sl::FrameStride(type.subtype, width);
    // A sample shorter than its type promises is skipped before its data is touched, since the
    // plane pointers below are computed from the type and not from the sample.
    if (input->GetActualDataLength() < sl::FrameBytes(type.subtype, width, rows))
        return S_FALSE;
    BYTE* data = nullptr;
    input->GetPointer(&data);
    // For a stride of 64 and 32 rows the chroma planes start at 2048 and 2560. The second and
    // third pointers have a meaning for planar types only.
    const BYTE* planes[3] = {data, data + stride * rows, data + stride * rows + (stride / 2) * (rows / 2)};
    // An RGB input is bottom-up: its rows, read top-down, run backwards.
    int height = sl::LayoutKindOf(type.subtype) == sl::VideoLayoutKind::Rgb ? -rows : rows;

    IMediaSample* output = nullptr;
    HRESULT hr = GetOutputBuffer(OutputSize().width, OutputSize().height, &output);
    if (FAILED(hr))
        return hr;
    hr = CopyInputFrame(output, planes, width, height, static_cast<int>(stride), type.subtype);
    lastCopyResult = hr;
    if (SUCCEEDED(hr)) {
        REFERENCE_TIME start = 0, stop = 0;
        if (SUCCEEDED(input->GetTime(&start, &stop)))
            output->SetTime(&start, &stop);
        ++framesCopied;
        hr = OutputPin()->Deliver(output);
    }
    // Reached after a failed copy as well, so the buffer goes back to its allocator either way.
    output->Release();
    return hr;
}

} // namespace sltest
