// What the host's inline holder classes do, written out for the plain
// records of avisynth_api.h: making values, reading the arguments of a
// script call, and counting clip and frame references.
#pragma once

#include <optional>

#include "hosts/avisynth_api.h"

namespace sl::avs {

AvsValue VoidValue();
AvsValue BoolValue(bool value);
AvsValue StringValue(const char* text);
AvsValue ArrayValue(const AvsValue* values, int count);

// A clip value for clip, taking a new reference on it (the value's own).
template <class ClipT>
AvsValue ClipValue(ClipT* clip)
{
    AvsValue value = VoidValue();
    value.type = 'c';
    value.clip = clip;
    if (clip)
        InterlockedIncrement(&clip->refCount);
    return value;
}

template <class ClipT>
void AddClipRef(ClipT* clip)
{
    if (clip)
        InterlockedIncrement(&clip->refCount);
}

// Drops one reference; the last one destroys the clip through its table.
template <class ClipT>
void ReleaseClip(ClipT* clip)
{
    if (clip && InterlockedDecrement(&clip->refCount) == 0)
        clip->DeletingDestructor(1);
}

// Lets go of what a value returned by the host holds (its clip reference).
template <class ClipT>
void ReleaseValue(AvsValue& value)
{
    if (value.type == 'c')
        ReleaseClip(static_cast<ClipT*>(value.clip));
    value = VoidValue();
}

// The argument at index of a call's argument array; null when the array is
// shorter or the argument was not given.
const AvsValue* ArgumentAt(const AvsValue& args, int index);
// The argument as a clip of the call's interface version; null when absent
// or of another type.
template <class ClipT>
ClipT* ClipArgument(const AvsValue& args, int index)
{
    const AvsValue* value = ArgumentAt(args, index);
    return value && value->type == 'c' ? static_cast<ClipT*>(value->clip) : nullptr;
}
// The text of a string argument; null when absent or not a string.
const char* StringArgument(const AvsValue& args, int index);
std::optional<int> IntArgument(const AvsValue& args, int index);
// An integer or float argument as a number.
std::optional<double> NumberArgument(const AvsValue& args, int index);
std::optional<bool> BoolArgument(const AvsValue& args, int index);

// Drops one frame reference, as the host's frame holder does: the frame's
// last reference also releases its buffer for reuse.
void ReleaseFrame(VideoFrame* frame);
// The first plane's pixels when the frame is writable (the only reference
// to it and to its buffer), else null. Counts as a write for the host's
// caches.
uint8_t* FrameWritePointer(VideoFrame* frame);

} // namespace sl::avs
