// Scaling one plane of the conversion graph, as the route search asks for
// it when chroma moves between sitings: the 2:1, 4:1, 1:2 and 1:4 cases of
// 8-bit planes through the chroma line filters, everything else through the
// general resampling stages.
#pragma once

#include <cstdint>

namespace sl {

class CConversionGraphBuilder;

// Offsets are the input position (input sample k centred at k + 0.5) of the
// centre of output 0; steps are input samples per output sample. Each
// replaces the top entry by the scaled one, or adds nothing when the
// arguments leave the plane as it is. flags: kScaleNoPrefilter
// (resample_stages.h) or 0.
void AddHorizontalScale(CConversionGraphBuilder& builder, float offset, float step, int32_t outWidth, uint32_t flags);
void AddVerticalScale(CConversionGraphBuilder& builder, float offset, float step, int32_t outHeight, uint32_t flags);
// AddHorizontalScale, then AddVerticalScale, both with flags 0.
void AddScale(CConversionGraphBuilder& builder, float hOffset, float hStep, int32_t outWidth, float vOffset,
              float vStep, int32_t outHeight);

} // namespace sl
