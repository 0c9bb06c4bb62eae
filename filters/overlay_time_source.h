// What an application hands the overlay filter as its time source (the
// settings' SetTimeSource): an object that tells the subtitle time when the
// graph's stream time is not the one to show subtitles for, and may also
// tell how long each frame lasts. Both in 100-ns units.
#pragma once

#include <strmif.h>

namespace sl {

extern const IID IID_ISubtitleTimeSource;
extern const IID IID_ISubtitleFrameDurationSource;

struct ISubtitleTimeSource : public IUnknown {
    // The time the current frame's subtitles are shown for.
    virtual HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) = 0;
};

struct ISubtitleFrameDurationSource : public IUnknown {
    // The current frame's duration; a failure leaves the sample's own.
    virtual HRESULT STDMETHODCALLTYPE GetFrameDuration(REFERENCE_TIME* duration) = 0;
};

// source's time, or fallbackRt when source is null, has no time interface
// or its query fails.
REFERENCE_TIME TimeSourceTime(IUnknown* source, REFERENCE_TIME fallbackRt);
// source's frame duration, or fallbackRt likewise.
REFERENCE_TIME TimeSourceFrameDuration(IUnknown* source, REFERENCE_TIME fallbackRt);

} // namespace sl
