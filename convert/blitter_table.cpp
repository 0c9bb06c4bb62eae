#include "convert/blitter_table.h"

#include "convert/graph/graph_blit.h"
#include "platform/cpu_features.h"

namespace sl {

void RegisterConverterPairs(BlitterTable& table, std::initializer_list<PixelFormat> sources,
                            std::initializer_list<PixelFormat> destinations, BlitFn converter)
{
    for (PixelFormat source : sources) {
        for (PixelFormat destination : destinations) {
            uint32_t s = static_cast<uint32_t>(source);
            uint32_t d = static_cast<uint32_t>(destination);
            // Same-layout pairs are plane copies in BlitImage, never table entries.
            if (s == d || s >= kPixelFormatCount || d >= kPixelFormatCount)
                continue;
            table.entries[s * kPixelFormatCount + d] = converter;
        }
    }
}

void RegisterFormatConverters(BlitterTable& table)
{
    // The direct kernels, then the conversion graph for the pairs they leave
    // open (the same table as the graph first with the kernels replacing it,
    // except that the row route between two kernels is kept).
    RegisterDirectConverters(table);
    RegisterGraphConverters(table);
}

void FillBlitterTable(BlitterTable& table)
{
    RegisterFormatConverters(table);
    RegisterIntegerRgbConverters(table);
}

BlitterTable BuildPlainBlitterTable()
{
    BlitterTable table;
    FillBlitterTable(table);
    return table;
}

BlitterTable BuildMmxBlitterTable()
{
    BlitterTable table;
    FillBlitterTable(table);
    RegisterMmxRgbConverters(table);
    return table;
}

const BlitterTable& GetBlitterTable()
{
    // Function-local statics are initialised exactly once; a thread that
    // arrives during the build waits for it.
    if (GetCpuFeatures() & kCpuMmx) {
        static const BlitterTable mmxTable = BuildMmxBlitterTable();
        return mmxTable;
    }
    static const BlitterTable plainTable = BuildPlainBlitterTable();
    return plainTable;
}

} // namespace sl
