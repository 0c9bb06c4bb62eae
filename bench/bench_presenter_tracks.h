// The subtitle tracks of the presenter benchmarks: one cue over the whole
// hour, a block near the bottom (the first track) or the top (the second)
// of a 1920 x 1080 frame, redrawn at every frame when animated.
#pragma once

#include "pictures/subtitle_provider.h"
#include "presenters/video_presenter_base.h"

#include <cstdint>
#include <functional>

namespace slbench {

constexpr int64_t kSecond = 10000000;

class CBlockProvider : public sl::CSubtitleProvider {
public:
    CBlockProvider(CRITICAL_SECTION* owner, RECT block, bool animated)
        : sl::CSubtitleProvider(owner), m_block(block), m_animated(animated)
    {
    }
    sl::SubtitlePosition STDMETHODCALLTYPE PositionAtTime(int64_t time, double) override
    {
        return time < 3600 * kSecond ? 1 : 0;
    }
    sl::SubtitlePosition STDMETHODCALLTYPE NextPosition(sl::SubtitlePosition) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStartTime(sl::SubtitlePosition, double) override { return 0; }
    int64_t STDMETHODCALLTYPE SegmentStopTime(sl::SubtitlePosition, double) override
    {
        return 3600 * kSecond;
    }
    bool STDMETHODCALLTYPE IsTimeVarying(sl::SubtitlePosition) override { return m_animated; }
    HRESULT STDMETHODCALLTYPE DrawFrame(sl::PictureBuffer* target, int64_t time, double,
                                        RECT* drawnArea) override
    {
        const uint32_t pixel = 0x00FFFFFFu - uint32_t(time / 10000 % 0x100);
        for (LONG y = m_block.top; y < m_block.bottom; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(target->bits + ptrdiff_t(y) * target->pitch);
            for (LONG x = m_block.left; x < m_block.right; ++x)
                row[x] = pixel;
        }
        *drawnArea = m_block;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPictureGeometry(sl::SubtitlePosition, SIZE*, SIZE*, POINT*) override
    {
        return E_NOTIMPL;
    }

private:
    RECT m_block;
    bool m_animated;
};

// Gives presenter both tracks of blocks (owner: their owner lock), lets
// the render-ahead workers fill their queues while the presentation time
// stands at 1 s, runs measure and takes the tracks away again.
void WithTwoBlockTracks(sl::CVideoPresenterBase* presenter, CRITICAL_SECTION* owner, bool animated,
                        const std::function<void()>& measure);

} // namespace slbench
