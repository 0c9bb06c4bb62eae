// PresenterSettings: what the presenters are configured with, one
// process-wide record set once by its initialiser before any presenter
// exists and only read afterwards (nothing in the system changes it, so the
// presenters run on the defaults below). Each Direct3D 9 presenter keeps a
// copy of the device part to notice a change between paints.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace sl {

// The settings that shape a Direct3D 9 device's surfaces and presentation,
// compared as one block.
struct PresenterDeviceSettings {
    bool presentImmediately = false; // no wait for the vertical retrace; aim at scanLineTarget
    int scanLineTarget = 0;
    bool spinNearTarget = true;      // poll without sleeping once close to the target line
    bool waitForScanLine = true;     // time the present against the scan line
    bool floatProcessing = false;    // 32-bit float video surfaces when filterable
    bool halfFloatProcessing = false; // 16-bit float video surfaces, when float is off
    bool colourManagement = false;
    int colourManagementParameters[3] = {0, 0, 0};
    bool disableComposition = false; // desktop composition off while a windowed presenter lives
    int flushBeforePresent = 1;      // event query after the scene, polled before the wait
    int flushAfterPresent = 1;       // event query after the present, polled
    int waitForFlush = 0;            // poll a flush query 1 ms apart for up to 50 ms, not once
    bool tenBitOutput = false;
    bool tenBitSurfaces = false;
    bool timeStampCorrection = false; // the EVR presenter rewrites sample times
    int nominalRange = 0;             // the video nominal range asked of the EVR mixer

    bool operator==(const PresenterDeviceSettings&) const = default;
};

// How video surfaces are made (render mode).
enum VideoSurfaceMode : int {
    VideoSurfaceTexture = 1,        // one texture-backed surface
    VideoSurfacePerBufferTexture = 2, // a texture and surface per buffer: the shader path
    // any other value: a plain off-screen surface, drawn by StretchRect
};

// The resize of the video into the back buffer.
enum VideoResizer : int {
    ResizerPoint = 0,
    ResizerBilinear = 1,
    ResizerFirstShader = 2,  // 3 to 5: the second shader resizer with a parameter each
};

struct PresenterSettings {
    // Re-select the adapter at most every 2 s while painting; a different
    // adapter counts as a lost device.
    bool followMonitor = false;
    PresenterDeviceSettings device;
    int renderMode = VideoSurfacePerBufferTexture;
    int resizer = ResizerBilinear;
    bool mixerOptionA = true;  // VMR-9 mixing preferences
    bool mixerOptionB = false;
    int bufferCount = 0;       // EVR samples, clamped to kMinimumEvrSamples..kMaximumEvrSamples
    int subtitleQueueLength = 10; // pictures rendered ahead per track; 0: on demand
    int textureSizePreset = 0;
    bool powerOfTwoTextures = true;
    bool animateSubtitles = false;
    // The display adapter's device identifier GUID as text; empty: the
    // adapter of the window's monitor.
    std::wstring adapter;
};

// The settings every presenter reads.
const PresenterSettings& GetPresenterSettings();

// What the last device creation found its adapter can filter; read when
// surfaces are chosen.
extern std::atomic<bool> g_floatVolumeTexturesFilterable;
extern std::atomic<bool> g_tenBitTexturesFilterable;

constexpr int kMinimumEvrSamples = 4;
constexpr int kMaximumEvrSamples = 60;

// The number of video samples the EVR presenter allocates for the
// configured buffer count.
int EvrSampleCount(const PresenterSettings& settings);

// The subtitle picture size of a texture size preset (1 to 9); any other
// preset gives the display's size.
SIZE SubtitleTextureSize(int preset, SIZE display);

} // namespace sl
