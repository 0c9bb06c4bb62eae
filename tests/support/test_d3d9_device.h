// A real Direct3D 9 device for tests that draw (under Xvfb and Mesa here):
// a hidden window and a windowed device on the default adapter with
// software vertex processing, and a read-back of its render target.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace sltest {

// The pixels of a render-target surface of device, row by row (0x00RRGGBB
// in the low 24 bits of 32-bit formats); empty when they cannot be read.
std::vector<uint32_t> ReadSurfacePixels(IDirect3DDevice9* device, IDirect3DSurface9* surface,
                                        int* width = nullptr, int* height = nullptr);

class CTestD3D9Device {
public:
    // A back buffer of width x height, 32-bit X8R8G8B8.
    CTestD3D9Device(int width, int height);
    ~CTestD3D9Device();
    CTestD3D9Device(const CTestD3D9Device&) = delete;
    CTestD3D9Device& operator=(const CTestD3D9Device&) = delete;

    // Null when no device could be made; the creation result says why.
    IDirect3DDevice9* Device() const { return m_device; }
    IDirect3D9* Direct3D() const { return m_d3d; }
    HWND Window() const { return m_window; }
    HRESULT CreationResult() const { return m_result; }

    // The pixels of render target 0, row by row (0x00RRGGBB in the low 24
    // bits); empty when they cannot be read.
    std::vector<uint32_t> ReadRenderTarget(int* width = nullptr, int* height = nullptr);

private:
    HWND m_window = nullptr;
    IDirect3D9* m_d3d = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    HRESULT m_result = E_FAIL;
};

} // namespace sltest
