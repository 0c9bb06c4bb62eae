#include "convert/graph/stage_factories.h"

namespace sl {

// Each row names the builder operation of its stage; null until the stage
// exists, which refuses the pairs that need it.
const GraphStageFactories g_graphStageFactories = {
    /* rgb32ToFamily7 */ nullptr,
    /* rgb32ToFamily8 */ nullptr,
    /* family7ToRgb32 */ nullptr,
    /* family8ToRgb32 */ nullptr,
    /* family7FloatToRgba */ nullptr,
    /* family8FloatToRgba */ nullptr,
    /* family7To8 */ nullptr,
    /* family8To7 */ nullptr,
    /* scale */ nullptr,
};

} // namespace sl
