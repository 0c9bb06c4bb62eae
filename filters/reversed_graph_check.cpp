#include "filters/reversed_graph_check.h"

#include "common/module_file_info.h"

#include <wrl/client.h>

namespace sl {

namespace {

// The decoders by the names they give themselves in a graph. A module of
// null means every version turns the frames over; otherwise only versions
// whose major part is at most maxMajor do.
struct ReversingDecoder {
    const wchar_t* filterName;
    const wchar_t* module;
    uint32_t maxMajor;
};

// The DivX name really ends in a space.
constexpr ReversingDecoder kReversingDecoders[] = {
    {L"DivX MPEG4 DVD Video Decompressor ", L"divx_c32.ax", 4},
    {L"Microcrap MPEG4 Video Decompressor", nullptr, 0},
    {L"Microsoft MPEG-4 Video Decompressor", L"mpg4ds32.ax", 3},
};

bool HasFilterNamed(IFilterGraph* graph, const wchar_t* name)
{
    Microsoft::WRL::ComPtr<IBaseFilter> filter;
    return SUCCEEDED(graph->FindFilterByName(name, filter.GetAddressOf())) && filter;
}

} // namespace

bool IsReversedGraph(IFilterGraph* graph, FileVersionReader versionOf)
{
    if (!graph)
        return false;
    for (const ReversingDecoder& decoder : kReversingDecoders) {
        if (!HasFilterNamed(graph, decoder.filterName))
            continue;
        if (!decoder.module)
            return true;
        // The major part is the high word of the most significant pair; a
        // module whose version cannot be read counts as an old one.
        uint32_t major = static_cast<uint32_t>(versionOf(decoder.module) >> 48);
        if (major <= decoder.maxMajor)
            return true;
    }
    return false;
}

bool IsReversedGraph(IFilterGraph* graph) { return IsReversedGraph(graph, GetFileVersion64); }

} // namespace sl
