/*
 * Builds a window, a Direct3D 9 object and a device in one constructor, and copies drawn surfaces
 * back into a vector. The device needs both of the others, so when either is missing its pointer
 * stays null, and the destructor and the read-back test pointers before they use them. A read-back
 * goes from the render target to a system-memory copy and from there, row by row, to the vector.
 */
#include "tests/support/test_d3d9_device.h"

#include <cstring>

namespace sltest {

CTestD3D9Device::CTestD3D9Device(int width, int height)
{
    // Without WS_VISIBLE the window stays off the screen, and a popup without a border has a
    // client area of exactly width x height.
    m_window = CreateWindowExW(0, L"STATIC", L"d3d9 test", WS_POPUP, 0, 0, width, height,
                               nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // m_result still holds its initial E_FAIL here, so CreationResult reports a failure although
    // CreateDevice was not reached.
    if (!m_window || !m_d3d)
        return;
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferWidth = static_cast<UINT>(width);
    pp.BackBufferHeight = static_cast<UINT>(height);
    pp.BackBufferCount = 1;
    pp.hDeviceWindow = m_window;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    m_result = m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED,
                                   &pp, &m_device);
    if (FAILED(m_result))
        m_device = nullptr;
}

CTestD3D9Device::~CTestD3D9Device()
{
    // Reverse order of creation: the device goes before the object that made it, and the window it
    // presents to goes last.
    if (m_device)
        m_device->Release();
    if (m_d3d)
        m_d3d->Release();
    if (m_window)
        DestroyWindow(m_window);
}

std::vector<uint32_t> ReadSurfacePixels(IDirect3DDevice9* device, IDirect3DSurface9* surface,
                                        int* widthOut, int* heightOut)
{
    std::vector<uint32_t> pixels;
    if (!device || !surface)
        return pixels;
    D3DSURFACE_DESC desc = {};
    surface->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory destination with the size and format of the
    // source, so all three are taken from desc.
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(surface, copy))) {
        D3DLOCKED_RECT locked = {};
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            pixels.resize(size_t(desc.Width) * desc.Height);
            // Pitch may be larger than the row's own bytes, so rows are copied singly: at width 10
            // and pitch 64, row 2 is read from byte 128 and lands at pixels[20]. The factor 4
            // requires a 32-bit format.
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(&pixels[size_t(y) * desc.Width],
                            static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                            desc.Width * 4);
            copy->UnlockRect();
            if (widthOut)
                *widthOut = static_cast<int>(desc.Width);
            if (heightOut)
                *heightOut = static_cast<int>(desc.Height);
        }
    }
    if (copy)
        copy->Release();
    return pixels;
}

std::vector<uint32_t> CTestD3D9Device::ReadRenderTarget(int* widthOut, int* heightOut)
{
    IDirect3DSurface9* target = nullptr;
    // GetRenderTarget adds a reference to the surface, which the Release below gives back.
    if (!m_device || FAILED(m_device->GetRenderTarget(0, &target)))
        return {};
    std::vector<uint32_t> pixels = ReadSurfacePixels(m_device, target, widthOut, heightOut);
    target->Release();
    return pixels;
}

} // namespace sltest
