/*
 * Asks an application's object for the subtitle time or the frame duration through two separate
 * interfaces, so an object may offer only one. Both public functions go through AskSource and fall
 * back to the caller's value.
 */
#include "filters/overlay_time_source.h"

#include <wrl/client.h>

namespace sl {

// {C5E6A1D2-3B4F-4A8E-9C71-2D5F0B6E8A21}
const IID IID_ISubtitleTimeSource = {
    0xc5e6a1d2, 0x3b4f, 0x4a8e, {0x9c, 0x71, 0x2d, 0x5f, 0x0b, 0x6e, 0x8a, 0x21}};
// {C5E6A1D2-3B4F-4A8E-9C71-2D5F0B6E8A22}
const IID IID_ISubtitleFrameDurationSource = {
    0xc5e6a1d2, 0x3b4f, 0x4a8e, {0x9c, 0x71, 0x2d, 0x5f, 0x0b, 0x6e, 0x8a, 0x22}};

namespace {

// query receives the interface and a place for the value. The interface is released on return, so
// nothing of the source is kept between calls.
template <class Interface, class Query>
REFERENCE_TIME AskSource(IUnknown* source, REFIID iid, Query query, REFERENCE_TIME fallbackRt)
{
    Microsoft::WRL::ComPtr<Interface> asked;
    if (!source || FAILED(source->QueryInterface(iid, reinterpret_cast<void**>(asked.GetAddressOf()))) ||
        !asked)
        return fallbackRt;
    REFERENCE_TIME value = 0;
    // Whatever a failing query wrote to value is dropped.
    return SUCCEEDED(query(asked.Get(), &value)) ? value : fallbackRt;
}

} // namespace

REFERENCE_TIME TimeSourceTime(IUnknown* source, REFERENCE_TIME fallbackRt)
{
    return AskSource<ISubtitleTimeSource>(
        source, IID_ISubtitleTimeSource,
        [](ISubtitleTimeSource* s, REFERENCE_TIME* v) { return s->GetTime(v); }, fallbackRt);
}

REFERENCE_TIME TimeSourceFrameDuration(IUnknown* source, REFERENCE_TIME fallbackRt)
{
    return AskSource<ISubtitleFrameDurationSource>(
        source, IID_ISubtitleFrameDurationSource,
        [](ISubtitleFrameDurationSource* s, REFERENCE_TIME* v) { return s->GetFrameDuration(v); },
        fallbackRt);
}

} // namespace sl
