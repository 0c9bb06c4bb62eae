// The AviSynth entry points and the handlers of their script functions.
//
// A handler's failure ends the script call through the host's ThrowError,
// which raises the host's exception and discards our frames without running
// their destructors. So each handler runs its work in a guarded builder
// that has returned (and freed everything) before ThrowError is called with
// a message in a plain buffer of the handler's frame.
#include "hosts/avisynth_plugin.h"

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "hosts/avisynth_subtitle_filter.h"
#include "hosts/avisynth_values.h"
#include "platform/wide_string.h"

namespace sl {

namespace {

using avs::AvsValue;
using avs::ScriptEnvironment;

constexpr size_t kMessageBytes = 1024;

constexpr char kNoClipMessage[] = "Sublayer: the first argument must be a clip";
constexpr char kOutOfMemoryMessage[] = "Sublayer: out of memory";
constexpr char kFailedMessage[] = "Sublayer: the subtitle filter could not be made";
constexpr char kDvdLoadFormat[] = "SublayerDvd: cannot load the DVD subtitle file \"%s\"";
constexpr char kTextLoadFormat[] = "Sublayer: cannot load the subtitle file \"%s\"";
constexpr char kTextNoFileMessage[] = "SublayerText: no subtitle file given";
constexpr char kMaskNoFileMessage[] = "SublayerMask: no subtitle file given";
constexpr char kMaskNoRateMessage[] = "SublayerMask: give the frame rate (fps) or a timecode file";

// The host function that makes the mask's source clip, its argument names
// (positions 1 to 4 of the mask call, then the pixel type) and the pixel
// type: 32-bit RGB, which the mask filters write as straight alpha.
constexpr char kClipMaker[] = "BlankClip";
const char* const kClipMakerNames[] = {"width", "height", "fps", "length", "pixel_type"};
constexpr char kMaskPixelType[] = "RGB32";

constexpr int kDefaultCharset = DEFAULT_CHARSET;

// A handler's outcome: an error message for the host, or none.
struct CallMessage {
    char text[kMessageBytes];
    bool failed;
};

void Fail(CallMessage& message, const char* text)
{
    std::snprintf(message.text, sizeof message.text, "%s", text);
    message.failed = true;
}

void FailWithPath(CallMessage& message, const char* format, const char* path)
{
    std::snprintf(message.text, sizeof message.text, format, path ? path : "");
    message.failed = true;
}

// An ANSI path from the script; a missing one is empty.
std::wstring WidePath(const char* path) { return path ? CodePageToWide(path, CP_ACP) : std::wstring(); }

// Hands a loaded filter to the host as the call's clip value; a filter
// whose file did not load is destroyed and the call fails.
template <class Filter>
void Deliver(std::unique_ptr<Filter> filter, AvsValue* result, CallMessage& message, const char* format,
             const char* path)
{
    if (!filter->HasSubtitles()) {
        FailWithPath(message, format, path);
        return;
    }
    *result = avs::ClipValue(filter.release());
}

// Holds the reference of a clip value the host returned, for one call.
template <class ClipT>
class CClipValueHold {
public:
    explicit CClipValueHold(const AvsValue& value) : m_value(value) {}
    ~CClipValueHold() { avs::ReleaseValue<ClipT>(m_value); }
    CClipValueHold(const CClipValueHold&) = delete;
    CClipValueHold& operator=(const CClipValueHold&) = delete;
    ClipT* Clip() const { return m_value.type == 'c' ? static_cast<ClipT*>(m_value.clip) : nullptr; }

private:
    AvsValue m_value;
};

// The mask's source clip: the host's clip maker called with arguments 1 to
// 4 of the call and the mask pixel type. The host keeps nothing of ours
// alive across this call, which may end in its exception.
AvsValue MakeMaskSource(const AvsValue& args, ScriptEnvironment* env)
{
    AvsValue values[5];
    for (int k = 0; k < 4; ++k) {
        const AvsValue* given = avs::ArgumentAt(args, k + 1);
        values[k] = given ? *given : avs::VoidValue();
    }
    values[4] = avs::StringValue(kMaskPixelType);
    AvsValue made = avs::VoidValue();
    env->Invoke(&made, kClipMaker, avs::ArrayValue(values, 5), const_cast<const char**>(kClipMakerNames));
    return made;
}

void MarkMaskMade(ScriptEnvironment* env)
{
    AvsValue flag = avs::BoolValue(true);
    env->SetVar(env->SaveString(kAviSynthMaskVariable, -1), &flag);
}

std::unique_ptr<CTimecodeFile> TimecodesArgument(const AvsValue& args, int index)
{
    const char* path = avs::StringArgument(args, index);
    return path ? OpenTimecodeFile(path) : nullptr;
}

// Builders: one per script function.

void BuildDvd20(AvsValue* result, const AvsValue& args, ScriptEnvironment*, CallMessage& message)
{
    auto* clip = avs::ClipArgument<avs20::Clip>(args, 0);
    if (!clip)
        return Fail(message, kNoClipMessage);
    const char* path = avs::StringArgument(args, 1);
    Deliver(std::make_unique<CAviSynthBitmapSubtitleFilter>(clip, WidePath(path)), result, message, kDvdLoadFormat,
            path);
}

// SublayerText(clip, file [, charset [, fps]]): the three 2.0 overloads.
void BuildText20(AvsValue* result, const AvsValue& args, ScriptEnvironment*, CallMessage& message)
{
    auto* clip = avs::ClipArgument<avs20::Clip>(args, 0);
    if (!clip)
        return Fail(message, kNoClipMessage);
    const char* path = avs::StringArgument(args, 1);
    int charset = avs::IntArgument(args, 2).value_or(kDefaultCharset);
    float fps = float(avs::NumberArgument(args, 3).value_or(0.0));
    Deliver(std::make_unique<CAviSynthTextSubtitleFilter>(clip, WidePath(path), charset, fps, AviSynthOutput::Blend),
            result, message, kTextLoadFormat, path);
}

void BuildMask20(AvsValue* result, const AvsValue& args, ScriptEnvironment* env, CallMessage& message)
{
    CClipValueHold<avs20::Clip> source(MakeMaskSource(args, env));
    if (!source.Clip())
        return Fail(message, kFailedMessage);
    MarkMaskMade(env);
    const char* path = avs::StringArgument(args, 0);
    Deliver(std::make_unique<CAviSynthTextSubtitleFilter>(source.Clip(), WidePath(path), kDefaultCharset, 0.0f,
                                                          AviSynthOutput::StraightAlpha),
            result, message, kTextLoadFormat, path);
}

void BuildDvd25(AvsValue* result, const AvsValue& args, ScriptEnvironment*, CallMessage& message)
{
    auto* clip = avs::ClipArgument<avs25::Clip>(args, 0);
    if (!clip)
        return Fail(message, kNoClipMessage);
    const char* path = avs::StringArgument(args, 1);
    Deliver(std::make_unique<CAviSynth25BitmapSubtitleFilter>(clip, WidePath(path)), result, message, kDvdLoadFormat,
            path);
}

void BuildText25(AvsValue* result, const AvsValue& args, ScriptEnvironment*, CallMessage& message)
{
    auto* clip = avs::ClipArgument<avs25::Clip>(args, 0);
    if (!clip)
        return Fail(message, kNoClipMessage);
    const char* path = avs::StringArgument(args, 1);
    if (!path)
        return Fail(message, kTextNoFileMessage);
    int charset = avs::IntArgument(args, 2).value_or(kDefaultCharset);
    float fps = float(avs::NumberArgument(args, 3).value_or(0.0));
    Deliver(std::make_unique<CAviSynth25TextSubtitleFilter>(clip, WidePath(path), charset, fps,
                                                            TimecodesArgument(args, 4), AviSynthOutput::Blend),
            result, message, kTextLoadFormat, path);
}

void BuildSwapChroma25(AvsValue*, const AvsValue& args, ScriptEnvironment*, CallMessage&)
{
    SetSwapChromaPlanes(avs::BoolArgument(args, 0).value_or(false));
}

void BuildMask25(AvsValue* result, const AvsValue& args, ScriptEnvironment* env, CallMessage& message)
{
    const char* path = avs::StringArgument(args, 0);
    if (!path)
        return Fail(message, kMaskNoFileMessage);
    if (!avs::ArgumentAt(args, 3) && !avs::ArgumentAt(args, 6))
        return Fail(message, kMaskNoRateMessage);
    CClipValueHold<avs25::Clip> source(MakeMaskSource(args, env));
    if (!source.Clip())
        return Fail(message, kFailedMessage);
    MarkMaskMade(env);
    int charset = avs::IntArgument(args, 5).value_or(kDefaultCharset);
    float fps = float(avs::NumberArgument(args, 3).value_or(0.0));
    Deliver(std::make_unique<CAviSynth25TextSubtitleFilter>(source.Clip(), WidePath(path), charset, fps,
                                                            TimecodesArgument(args, 6),
                                                            AviSynthOutput::StraightAlpha),
            result, message, kTextLoadFormat, path);
}

using Builder = void (*)(AvsValue* result, const AvsValue& args, ScriptEnvironment* env, CallMessage& message);

// Runs a builder; anything it throws becomes the call's message. Kept out
// of line so that the handler's own frame holds nothing but plain data.
__attribute__((noinline)) void RunBuilder(Builder build, AvsValue* result, const AvsValue& args,
                                          ScriptEnvironment* env, CallMessage& message) noexcept
{
    try {
        build(result, args, env, message);
    } catch (const std::bad_alloc&) {
        Fail(message, kOutOfMemoryMessage);
    } catch (...) {
        Fail(message, kFailedMessage);
    }
}

template <Builder build>
AvsValue* __cdecl Apply(AvsValue* result, AvsValue args, void*, ScriptEnvironment* env)
{
    CallMessage message;
    message.text[0] = '\0';
    message.failed = false;
    *result = avs::VoidValue();
    RunBuilder(build, result, args, env, message);
    if (message.failed)
        env->ThrowError("%s", message.text);
    return result;
}

struct ScriptFunction {
    const char* name;
    const char* parameters;
    avs::ApplyFunction apply;
};

const ScriptFunction kFunctions20[] = {
    {"SublayerDvd", "cs", Apply<BuildDvd20>},
    {"SublayerText", "cs", Apply<BuildText20>},
    {"SublayerText", "csi", Apply<BuildText20>},
    {"SublayerText", "csif", Apply<BuildText20>},
    {"SublayerMask", "siifi", Apply<BuildMask20>},
};

const ScriptFunction kFunctions25[] = {
    {"SublayerDvd", "cs", Apply<BuildDvd25>},
    {"SublayerText", "c[file]s[charset]i[fps]f[timecodes]s", Apply<BuildText25>},
    {"SublayerSwapUV", "b", Apply<BuildSwapChroma25>},
    {"SublayerMask", "[file]s[width]i[height]i[fps]f[length]i[charset]i[timecodes]s", Apply<BuildMask25>},
};

template <size_t N>
const char* RegisterFunctions(ScriptEnvironment* env, const ScriptFunction (&functions)[N])
{
    if (!env)
        return nullptr;
    for (const ScriptFunction& f : functions)
        env->AddFunction(f.name, f.parameters, f.apply, nullptr);
    AvsValue flag = avs::BoolValue(false);
    env->SetVar(env->SaveString(kAviSynthMaskVariable, -1), &flag);
    return nullptr;
}

} // namespace

} // namespace sl

extern "C" const char* __stdcall AvisynthPluginInit(sl::avs::ScriptEnvironment* env)
{
    return sl::RegisterFunctions(env, sl::kFunctions20);
}

extern "C" const char* __stdcall AvisynthPluginInit2(sl::avs::ScriptEnvironment* env)
{
    return sl::RegisterFunctions(env, sl::kFunctions25);
}
