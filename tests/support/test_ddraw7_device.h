// A real DirectDraw 7 object with a Direct3D 7 device for tests that draw
// (under Xvfb here): a hidden window, the normal cooperative level, an
// off-screen render target and a HAL device on it, and read-backs of
// 32-bit surfaces.
#pragma once

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace sltest {

// DirectDrawCreateEx from ddraw.dll, loaded at run time as the presenter
// loads it; null when the library or the procedure is missing.
using DirectDrawCreateExProc = HRESULT(WINAPI*)(GUID*, void**, REFIID, IUnknown*);
DirectDrawCreateExProc LoadDirectDrawCreateEx();

// The pixels of a 32-bit surface, row by row (0xAARRGGBB as stored); empty
// when it cannot be locked.
std::vector<uint32_t> ReadSurfacePixels7(IDirectDrawSurface7* surface, int* width = nullptr,
                                         int* height = nullptr);

// An off-screen surface of width x height in 32-bit RGB in video memory on
// directDraw, with one reference for the caller, or null.
IDirectDrawSurface7* CreatePlainSurface7(IDirectDraw7* directDraw, int width, int height);

// Writes one 32-bit value into rows top to bottom - 1 (all rows by default)
// of a 32-bit surface through the processor.
bool FillSurface7(IDirectDrawSurface7* surface, uint32_t value, int top = 0, int bottom = INT_MAX);

class CTestDDraw7Device {
public:
    // A render target of width x height in the display's format.
    CTestDDraw7Device(int width, int height);
    ~CTestDDraw7Device();
    CTestDDraw7Device(const CTestDDraw7Device&) = delete;
    CTestDDraw7Device& operator=(const CTestDDraw7Device&) = delete;

    // Null when no device could be made; the creation result says why.
    IDirect3DDevice7* Device() const { return m_device; }
    IDirectDraw7* DirectDraw() const { return m_directDraw; }
    IDirectDrawSurface7* RenderTarget() const { return m_target; }
    HWND Window() const { return m_window; }
    HRESULT CreationResult() const { return m_result; }

    // The render target's pixels (0x00RRGGBB in the low 24 bits).
    std::vector<uint32_t> ReadRenderTarget() { return ReadSurfacePixels7(m_target); }

private:
    HWND m_window = nullptr;
    IDirectDraw7* m_directDraw = nullptr;
    IDirect3D7* m_d3d = nullptr;
    IDirectDrawSurface7* m_target = nullptr;
    IDirect3DDevice7* m_device = nullptr;
    HRESULT m_result = E_FAIL;
};

} // namespace sltest
