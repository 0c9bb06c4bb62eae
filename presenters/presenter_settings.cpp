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

SIZE SubtitleTextureSize(int preset, SIZE display)
{
    static const SIZE kPresets[] = {{1024, 768}, {800, 600},   {640, 480},
                                    {512, 384},  {384, 288},   {2560, 1600},
                                    {1920, 1080}, {1320, 900}, {1280, 720}};
    if (preset >= 1 && preset <= 9)
        return kPresets[preset - 1];
    return display;
}

} // namespace sl
