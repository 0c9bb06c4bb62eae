/*
 * Carries pixels between plain vectors and a Direct3D 9 presenter's surfaces. Writing goes through
 * a temporary system-memory surface to the current video surface; reading fetches the back buffer.
 * ShowPixels reports failure as an HRESULT, ReadBackBuffer as an empty vector.
 */
#include "tests/presenters/pass_test_presenter.h"

#include "tests/support/test_d3d9_device.h"


namespace presentertest {

HRESULT CPassTestPresenter::ShowPixels(int width, int height, const std::vector<uint32_t>& pixels)
{
    IDirect3DSurface9* video = CurrentVideoSurface();
    if (!video || pixels.size() < size_t(width) * height)
        return E_UNEXPECTED;
    D3DSURFACE_DESC desc = {};
    video->GetDesc(&desc);
    // Both formats are 32 bits with the same colour layout, so one packed value serves either.
    if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8)
        return E_NOTIMPL;
    // The same format as the video surface, which UpdateSurface asks for.
    IDirect3DSurface9* staging = nullptr;
    // UpdateSurface copies only from system memory to the default pool, hence the pool chosen
    // here.
    HRESULT hr = Device()->CreateOffscreenPlainSurface(UINT(width), UINT(height), desc.Format,
                                                       D3DPOOL_SYSTEMMEM, &staging, nullptr);
    if (FAILED(hr))
        return hr;
    D3DLOCKED_RECT locked = {};
    hr = staging->LockRect(&locked, nullptr, 0);
    if (SUCCEEDED(hr)) {
        for (int y = 0; y < height; ++y) {
            // Rows are located by Pitch, which may be larger than width * 4.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) +
                                                    ptrdiff_t(y) * locked.Pitch);
            for (int x = 0; x < width; ++x)
                row[x] = 0xFF000000 | pixels[size_t(y) * width + x];
        }
        // The surface must be unlocked before UpdateSurface, which fails on a locked one.
        staging->UnlockRect();
        hr = Device()->UpdateSurface(staging, nullptr, video, nullptr);
    }
    staging->Release();
    return hr;
}

std::vector<uint32_t> CPassTestPresenter::ReadBackBuffer(int* width)
{
    IDirect3DSurface9* back = nullptr;
    // Success adds a reference, released below; one left over would make a later device reset
    // fail. On failure width keeps its value.
    if (FAILED(Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return {};
    std::vector<uint32_t> pixels = sltest::ReadSurfacePixels(Device(), back, width);
    back->Release();
    return pixels;
}

} // namespace presentertest
