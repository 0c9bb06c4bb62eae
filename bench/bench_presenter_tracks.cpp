#include "bench/bench_presenter_tracks.h"

namespace slbench {

void WithTwoBlockTracks(sl::CVideoPresenterBase* presenter, CRITICAL_SECTION* owner, bool animated,
                        const std::function<void()>& measure)
{
    auto* first = new CBlockProvider(owner, {560, 900, 1360, 1020}, animated);
    auto* second = new CBlockProvider(owner, {560, 60, 1360, 180}, animated);
    first->NonDelegatingAddRef();
    second->NonDelegatingAddRef();
    presenter->SetSubtitleProvider(first);
    presenter->SetSecondarySubtitleProvider(second);
    // Pictures of the display's size take a while to make on a software
    // rasterizer: give the workers a second.
    for (int i = 0; i < 100; ++i) {
        presenter->SetPresentationTime(kSecond);
        Sleep(10);
    }
    measure();
    presenter->DetachProviderLocks();
    presenter->SetSubtitleProvider(nullptr);
    presenter->SetSecondarySubtitleProvider(nullptr);
    first->NonDelegatingRelease();
    second->NonDelegatingRelease();
}

} // namespace slbench
