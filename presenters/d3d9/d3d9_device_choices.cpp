/*
 * Picks the adapter and the video surface format for a new device, without keeping any state;
 * VideoSurfaceFormat takes a vendor id such as the one SelectAdapter reports.
 */
#include "presenters/d3d9/d3d9_device_choices.h"

#include <objbase.h>

namespace sl {

UINT SelectAdapter(IDirect3D9* d3d, HWND window, const std::wstring& adapterSetting,
                   DWORD* vendorId)
{
    if (vendorId)
        *vendorId = 0;
    if (!window || !d3d)
        return 0;
    const UINT count = d3d->GetAdapterCount();
    if (count > 1 && !adapterSetting.empty()) {
        for (UINT adapter = 0; adapter < count; ++adapter) {
            D3DADAPTER_IDENTIFIER9 identifier = {};
            if (FAILED(d3d->GetAdapterIdentifier(adapter, 0, &identifier)))
                continue;
            // A GUID as text is 38 characters with its braces, plus the terminator, so 50 is
            // enough. The comparison is exact: a setting without braces or in lower case does not
            // match.
            wchar_t text[50] = {};
            if (StringFromGUID2(identifier.DeviceIdentifier, text, 50) &&
                adapterSetting == text) {
                if (vendorId)
                    *vendorId = identifier.VendorId;
                return adapter;
            }
        }
    }
    const HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    for (UINT adapter = 0; adapter < count; ++adapter) {
        if (d3d->GetAdapterMonitor(adapter) != monitor)
            continue;
        D3DADAPTER_IDENTIFIER9 identifier = {};
        // A failed identifier query leaves the vendor id 0, but the adapter is still the one
        // chosen.
        if (vendorId && SUCCEEDED(d3d->GetAdapterIdentifier(adapter, 0, &identifier)))
            *vendorId = identifier.VendorId;
        return adapter;
    }
    return 0;
}

D3DFORMAT VideoSurfaceFormat(const VideoSurfaceOptions& options, DWORD vendorId)
{
    // The order is the precedence: with both float options on, the 32-bit format wins, and either
    // of them overrides the 10-bit options.
    if (options.floatProcessing)
        return D3DFMT_A32B32G32R32F;
    if (options.halfFloatProcessing)
        return D3DFMT_A16B16G16R16F;
    if (options.tenBitSurfaces || options.tenBitOutput)
        return D3DFMT_A2R10G10B10;
    return vendorId == kVendorWithoutVideoAlpha ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8;
}

} // namespace sl
