// What the pass-through filter needs of whoever holds its stream objects in
// track lists (the subtitle controller): to be told that a renewed
// connection replaced a stream object.
#pragma once

#include "pictures/subtitle_provider.h"

namespace sl {

class IGraphStreamOwner {
public:
    // newStream takes oldStream's place in the first (second) track; both
    // are borrowed for the call.
    virtual void ReplaceFirstTrackStream(ISubtitleStreamInfo* newStream, ISubtitleStreamInfo* oldStream) = 0;
    virtual void ReplaceSecondTrackStream(ISubtitleStreamInfo* newStream, ISubtitleStreamInfo* oldStream) = 0;

protected:
    ~IGraphStreamOwner() = default;
};

// The owner locks of the pass-through filter's two stream objects. They are
// shared: whoever keeps the stream objects past the filter's life (track
// lists, picture queues) keeps the locks alive with them.
class CStreamLockPair {
public:
    CStreamLockPair()
    {
        InitializeCriticalSection(&first);
        InitializeCriticalSection(&second);
    }
    ~CStreamLockPair()
    {
        DeleteCriticalSection(&second);
        DeleteCriticalSection(&first);
    }
    CStreamLockPair(const CStreamLockPair&) = delete;
    CStreamLockPair& operator=(const CStreamLockPair&) = delete;

    CRITICAL_SECTION first;
    CRITICAL_SECTION second;
};

} // namespace sl
