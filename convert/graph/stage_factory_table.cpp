#include "convert/graph/stage_factories.h"

#include "convert/graph/chroma_scale_stages.h"
#include "convert/graph/matrix_stages.h"

namespace sl {

// Each row names the builder operation of its stage; null until the stage
// exists, which refuses the pairs that need it.
const GraphStageFactories g_graphStageFactories = {
    /* rgb32ToFamily7 */ AddRgb32ToFamily7Stage,
    /* rgb32ToFamily8 */ AddRgb32ToFamily8Stage,
    /* family7ToRgb32 */ AddFamily7ToRgb32Stage,
    /* family8ToRgb32 */ AddFamily8ToRgb32Stage,
    /* family7FloatToRgba */ AddFamily7FloatToRgbaStage,
    /* family8FloatToRgba */ AddFamily8FloatToRgbaStage,
    /* family7To8 */ AddFamily7To8Stage,
    /* family8To7 */ AddFamily8To7Stage,
    /* scale */ AddScale,
};

} // namespace sl
