// The choices a Direct3D 9 presenter makes when it creates its device: the
// adapter, the format of the video surfaces and the size of the subtitle
// pictures.
#pragma once

#include "presenters/presenter_settings.h"

#include <windows.h>
#include <d3d9.h>

#include <string>

namespace sl {

// The adapter to create the device on: the one whose device identifier
// GUID, as text, equals adapterSetting (when more than one adapter exists
// and the setting is not empty), else the adapter of the window's monitor,
// else 0. *vendorId receives the chosen adapter's PCI vendor id (0 when
// unknown).
UINT SelectAdapter(IDirect3D9* d3d, HWND window, const std::wstring& adapterSetting,
                   DWORD* vendorId);

struct VideoSurfaceOptions {
    bool floatProcessing = false;
    bool halfFloatProcessing = false;
    bool tenBitSurfaces = false;
    bool tenBitOutput = false;
};

// The PCI vendor id of adapters whose drivers mishandle alpha in video
// surfaces, which therefore get X8R8G8B8.
constexpr DWORD kVendorWithoutVideoAlpha = 0x1002;

D3DFORMAT VideoSurfaceFormat(const VideoSurfaceOptions& options, DWORD vendorId);

} // namespace sl
