#include "presenters/presenter_settings.h"

#include <algorithm>

namespace sl {

std::atomic<bool> g_floatVolumeTexturesFilterable{false};
std::atomic<bool> g_tenBitTexturesFilterable{false};

const PresenterSettings& GetPresenterSettings()
{
    // Built on first use, which comes before any presenter exists; C++
    // guards the construction against two first uses at once.
    static const PresenterSettings settings;
    return settings;
}

int EvrSampleCount(const PresenterSettings& settings)
{
    return std::clamp(settings.bufferCount, kMinimumEvrSamples, kMaximumEvrSamples);
}

} // namespace sl
