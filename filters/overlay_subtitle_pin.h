// COverlaySubtitlePin: an extra subtitle input pin of the subtitle overlay
// filter. A demultiplexer's subtitle stream connected to it becomes one more
// provider in each of the filter's two track lists; disconnecting takes it
// out again. The filter always keeps one of these pins unconnected, so that
// another stream can be connected.
#pragma once

#include "filters/pins/subtitle_sample_pin.h"

namespace sl {

class CSubtitleOverlayFilter;

class COverlaySubtitlePin : public CSubtitleSamplePin {
public:
    // owner: the filter (it owns the pin, whose reference count is the
    // filter's). filterLock: the filter lock. firstLock, secondLock: the
    // owner locks of the pin's two stream objects. index: the pin's place
    // among the extra pins, which makes its id unique.
    COverlaySubtitlePin(CSubtitleOverlayFilter* owner, CRITICAL_SECTION* filterLock, CRITICAL_SECTION* firstLock,
                        CRITICAL_SECTION* secondLock, int index, HRESULT* result);

    // "Subtitle input N": graphs find pins by id, so no two may share one.
    STDMETHODIMP QueryId(LPWSTR* id) override;

protected:
    void OnFirstStreamCreated(ISubtitleStreamInfo* stream) override;
    void OnFirstStreamReleased(ISubtitleStreamInfo* stream) override;
    void OnStreamChanged(int64_t startRt, ISubtitleStreamInfo* first) override;
    void OnSecondStreamCreated(ISubtitleStreamInfo* stream) override;
    void OnSecondStreamReleased(ISubtitleStreamInfo* stream) override;

private:
    CSubtitleOverlayFilter* m_owner;
    int m_index;
};

} // namespace sl
