// Test parts for the DirectDraw 7 presenters: a provider of one opaque
// block, the presenter core with its protected parts open, and surface
// helpers for reading what it composed.
#pragma once

#include "pictures/subtitle_provider.h"
#include "presenters/ddraw7/ddraw7_presenter.h"

#include <windows.h>
#include <ddraw.h>

#include <cstdint>
#include <vector>

namespace ddraw7test {

constexpr int64_t kSecond = 10000000;
// Colours the tests draw and look for (0x00RRGGBB), and the subtitle block.
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
constexpr RECT kBlock = {20, 20, 60, 40};

// One segment from 0 to 10 s drawing block in one opaque colour
// (0x00RRGGBB: alpha byte 0 is opaque in the picture convention).
class CBlockProvider : public sl::CSubtitleProvider {
public:
    CBlockProvider(CRITICAL_SECTION* owner, RECT block, uint32_t colour)
        : CSubtitleProvider(owner), m_block(block), m_colour(colour)
    {
    }
    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double) override
    {
        return time < 10 * kSecond ? 1 : 0;
    }
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition, double) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition, double) override
    {
        return 10 * kSecond;
    }
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition) override { return false; }
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer* target, int64_t, double,
                                        RECT* drawnArea) override;
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition, SIZE*, SIZE*,
                                                 POINT*) override
    {
        return E_NOTIMPL;
    }

private:
    RECT m_block;
    uint32_t m_colour;
};

// The presenter core with what tests need reachable.
class CTestDDraw7Presenter : public sl::CDDraw7VideoPresenter {
public:
    CTestDDraw7Presenter(HWND window, HRESULT* result, std::wstring* error)
        : CDDraw7VideoPresenter(window, result, error)
    {
    }
    HRESULT STDMETHODCALLTYPE CreateRenderer(IUnknown**) override { return E_NOTIMPL; }

    using CDDraw7VideoPresenter::AllocSurfaces;
    using CDDraw7VideoPresenter::CaptureSurface;
    using CDDraw7VideoPresenter::DeviceLost;
    using CDDraw7VideoPresenter::DisplaySize;
    using CDDraw7VideoPresenter::MarkDeviceLost;
    using CDDraw7VideoPresenter::RenderTarget;
    using CDDraw7VideoPresenter::SetNativeVideoSize;
    using CDDraw7VideoPresenter::SetRenderer;
    using CDDraw7VideoPresenter::VideoSurface;
};

// The pixel at (x, y) of a 32-bit surface (0x00RRGGBB), or 0xDEADBEEF when
// it cannot be read.
uint32_t PixelAt(IDirectDrawSurface7* surface, int x, int y);

} // namespace ddraw7test
