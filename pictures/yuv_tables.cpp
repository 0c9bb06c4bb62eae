#include "pictures/yuv_tables.h"

namespace sl {

namespace {

YuvColorTables MakeColorTables()
{
    YuvColorTables tables = {};
    for (int i = -256; i < 512; ++i)
        tables.clampStorage[i + 256] = static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
    for (int i = 0; i < 256; ++i) {
        tables.lumaFromR[i] = 16829 * i;
        tables.lumaFromG[i] = 33039 * i;
        tables.lumaFromB[i] = 6416 * i;
        tables.rFromV[i] = 104595 * (i - 128);
        tables.gFromU[i] = 25625 * (i - 128);
        tables.gFromV[i] = 53281 * (i - 128);
        tables.bFromU[i] = 132252 * (i - 128);
    }
    return tables;
}

} // namespace

const YuvColorTables& BuildColorTables()
{
    // A function-local static is initialised exactly once even when several
    // threads arrive together (the compiler guards it).
    static const YuvColorTables tables = MakeColorTables();
    return tables;
}

} // namespace sl
