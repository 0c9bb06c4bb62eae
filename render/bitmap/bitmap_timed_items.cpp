/*
 * Extracts a sample's start time for the decoders, accepting samples that carry no stop time.
 */
#include "render/bitmap/bitmap_timed_items.h"

#include <vfwmsgs.h>

namespace sl {

int64_t BitmapSampleStart(IMediaSample& sample)
{
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT hr = sample.GetTime(&start, &stop);
    return hr == S_OK || hr == VFW_S_NO_STOP_TIME ? start : kBitmapNoTime;
}

} // namespace sl
