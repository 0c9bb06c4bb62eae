// A minimal filter on the overlay transform base for tests: it copies each
// input frame, as it arrives, into an output frame of the output size.
#pragma once

#include "filters/overlay_transform_filter.h"
#include "tests/support/dshow_test_filters.h"

namespace sltest {

// {5A1B0D61-7C0E-4F35-9B8A-1E0D5C2B7A20}
extern const CLSID CLSID_TestOverlay;

class CTestOverlayFilter : public sl::COverlayTransformFilter {
public:
    static ComPtr<IBaseFilter> Create(CTestOverlayFilter** self = nullptr);

    // Rows added below the input frame in the output size (0: same size).
    int extraRows = 0;
    HRESULT lastCopyResult = S_OK;
    int framesCopied = 0;

    void AdjustOutputSize(int* width, int* height, int* aspectX, int* aspectY, int* visibleWidth,
                          int* visibleHeight, bool* keepFullSource) override;
    HRESULT TransformSample(IMediaSample* input) override;

private:
    CTestOverlayFilter(HRESULT* result);
};

} // namespace sltest
