// A Direct3D 9 presenter for the video-pass tests: its resizer and colour
// settings can be set, a known frame can be written into the video surface,
// and the back buffer read back after a paint.
#pragma once

#include "presenters/d3d9/d3d9_presenter.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace presentertest {

class CPassTestPresenter : public sl::CD3D9Presenter {
public:
    CPassTestPresenter(HWND window, HRESULT* result, std::wstring* error)
        : CD3D9Presenter(window, result, false, error)
    {
    }
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }

    using CD3D9Presenter::AllocSurfaces;
    using CD3D9Presenter::ColourPassRoute;
    using CD3D9Presenter::Device;
    using CD3D9Presenter::ResizerRoute;
    using CD3D9Presenter::SetNativeVideoSize;
    bool TexturePathUsed() const { return m_path == TexturePath; }
    void SetResizer(int setting) { m_resizer = setting; }
    // As if the device ran pixel shaders of this version.
    void SetPixelShaderVersion(DWORD version) { m_pixelShaderVersion = version; }
    void ManageColours(bool manage, bool halfFloat)
    {
        m_colourManagement = manage;
        m_halfFloatProcessing = halfFloat;
    }

    // Writes width x height X8R8G8B8 pixels (row by row) into the frame to
    // show, as a renderer would.
    HRESULT ShowPixels(int width, int height, const std::vector<uint32_t>& pixels);
    // The back buffer after the last present (the swap effect copies).
    std::vector<uint32_t> ReadBackBuffer(int* width);
};

} // namespace presentertest
