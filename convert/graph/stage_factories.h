// The builder operations of the colour-matrix and chroma-scaling stages, as
// one table the route search calls through. An entry that is null (a stage
// not built) makes the route search refuse every pair that needs it.
#pragma once

#include <cstdint>

namespace sl {

class CConversionGraphBuilder;

// Consumes the top entries of the builder's stack and pushes the stage's
// outputs in the stack convention (graph_builder.h); sizes come from the
// inputs' nodes.
using BuilderStageFn = void (*)(CConversionGraphBuilder& builder);
// Resamples the top entry: offsets are the source coordinate of the centre
// of the first output sample (source sample k centred at k + 0.5), steps
// are source samples per output sample. Neutral arguments add nothing.
using ScaleStageFn = void (*)(CConversionGraphBuilder& builder, float hOffset, float hStep, int32_t outWidth,
                              float vOffset, float vStep, int32_t outHeight);

struct GraphStageFactories {
    BuilderStageFn rgb32ToFamily7;     // 32-bit RGB -> three 8-bit BT.601 planes
    BuilderStageFn rgb32ToFamily8;     // the same, BT.709
    BuilderStageFn family7ToRgb32;     // three 8-bit 4:4:4 BT.601 planes -> 32-bit RGB
    BuilderStageFn family8ToRgb32;     // the same, BT.709
    BuilderStageFn family7FloatToRgba; // three float BT.601 planes -> RGBA floats
    BuilderStageFn family8FloatToRgba; // the same, BT.709
    BuilderStageFn family7To8;         // three planes (8-bit or float), BT.601 -> BT.709
    BuilderStageFn family8To7;         // the same, BT.709 -> BT.601
    ScaleStageFn scale;                // horizontal then vertical resampling of one plane
};

// Defined in stage_factory_table.cpp, one row per stage.
extern const GraphStageFactories g_graphStageFactories;

} // namespace sl
