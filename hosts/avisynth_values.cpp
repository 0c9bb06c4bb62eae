/*
 * Builds and reads the host's tagged script values and handles the reference counts of its frames.
 * The makers start from VoidValue and then set the type letter and the matching member. The
 * readers go through ArgumentAt, so a missing argument and one of the wrong type look alike to the
 * caller.
 */
#include "hosts/avisynth_values.h"

namespace sl::avs {

AvsValue VoidValue()
{
    AvsValue value;
    value.type = 'v';
    value.arraySize = 0;
    value.array = nullptr;
    return value;
}

AvsValue BoolValue(bool flag)
{
    AvsValue value = VoidValue();
    value.type = 'b';
    value.boolean = flag;
    return value;
}

// Only the pointer is stored, so text must outlive every use of the value.
AvsValue StringValue(const char* text)
{
    AvsValue value = VoidValue();
    value.type = 's';
    value.string = text;
    return value;
}

// The elements are not copied either, and count has to fit in 16 bits.
AvsValue ArrayValue(const AvsValue* values, int count)
{
    AvsValue value = VoidValue();
    value.type = 'a';
    value.arraySize = int16_t(count);
    value.array = values;
    return value;
}

const AvsValue* ArgumentAt(const AvsValue& args, int index)
{
    if (args.type != 'a' || !args.array || index < 0 || index >= args.arraySize)
        return nullptr;
    const AvsValue* value = &args.array[index];
    // A void entry is an optional argument the script left out.
    return value->type == 'v' ? nullptr : value;
}

const char* StringArgument(const AvsValue& args, int index)
{
    const AvsValue* value = ArgumentAt(args, index);
    return value && value->type == 's' ? value->string : nullptr;
}

std::optional<int> IntArgument(const AvsValue& args, int index)
{
    const AvsValue* value = ArgumentAt(args, index);
    if (!value || value->type != 'i')
        return std::nullopt;
    return value->integer;
}

std::optional<double> NumberArgument(const AvsValue& args, int index)
{
    const AvsValue* value = ArgumentAt(args, index);
    // Scripts may write 25 or 25.0 for a number, so integers are widened here.
    if (value && value->type == 'i')
        return double(value->integer);
    if (value && value->type == 'f')
        return double(value->floatingPoint);
    return std::nullopt;
}

std::optional<bool> BoolArgument(const AvsValue& args, int index)
{
    const AvsValue* value = ArgumentAt(args, index);
    if (!value || value->type != 'b')
        return std::nullopt;
    return value->boolean;
}

void ReleaseFrame(VideoFrame* frame)
{
    if (!frame)
        return;
    // The buffer's count drops first, while this reference still keeps the frame from being
    // reused.
    if (frame->refCount == 1 && frame->buffer)
        InterlockedDecrement(&frame->buffer->refCount);
    InterlockedDecrement(&frame->refCount);
}

uint8_t* FrameWritePointer(VideoFrame* frame)
{
    if (!frame || !frame->buffer || !frame->buffer->data || frame->refCount != 1 || frame->buffer->refCount != 1)
        return nullptr;
    InterlockedIncrement(&frame->buffer->sequenceNumber);
    return frame->buffer->data + frame->offset;
}

} // namespace sl::avs
