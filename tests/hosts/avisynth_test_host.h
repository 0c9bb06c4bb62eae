// A frame server of our own for the AviSynth plug-in tests (real AviSynth is
// not available here): a script environment, source clips and frames with
// guard bytes, built on the records of hosts/avisynth_api.h. Everything the
// host would call on a plug-in's clip goes through TableCall, the way the
// host's compiler calls it (slot of the table, `this` first on the stack,
// then the result pointer), not through our own declaration.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/avisynth_api.h"

namespace sltest {

namespace avs = sl::avs;
namespace avs20 = sl::avs20;
namespace avs25 = sl::avs25;

// Calls table slot `slot` of object as the host's compiler does.
template <class Result, class... Args>
Result TableCall(void* object, int slot, Args... args)
{
    using Function = Result(__stdcall*)(void*, Args...);
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Function>(table[slot])(object, args...);
}

// The clip's reference count, at offset 4 behind its table pointer.
inline volatile LONG& ClipRefCount(void* clip)
{
    return *reinterpret_cast<volatile LONG*>(static_cast<uint8_t*>(clip) + 4);
}

// Frames of one geometry. Pixels are filled with kFill, row padding and
// the bytes behind the planes with kPadding, and kGuardBytes guard bytes
// follow the buffer.
struct FrameGeometry {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4; // of the first plane
    bool planar = false;   // 4:2:0 with the V plane first unless uFirst
    bool uFirst = false;
    int alignment = 64;    // row pitch is rounded up to this
};

struct TestFrame {
    std::vector<uint8_t> memory;
    avs::VideoFrameBuffer buffer = {};
    avs::VideoFrame frame = {};
};

class CTestFrameStore {
public:
    static constexpr uint8_t kFill = 0x40;
    static constexpr uint8_t kPadding = 0x5A;
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr size_t kGuardBytes = 256;

    // A new frame with one reference (the caller's).
    avs::VideoFrame* Make(const FrameGeometry& geometry);
    // A writable copy of frame (one reference); frame keeps its references.
    avs::VideoFrame* Copy(const avs::VideoFrame* frame);
    size_t Count() const { return m_frames.size(); }
    // Frames with references left.
    size_t Live() const;

private:
    std::deque<TestFrame> m_frames;
};

// What a test reads back from a frame.
struct FrameCheck {
    bool touched = false;        // a pixel byte differs from the fill
    bool paddingIntact = true;   // row padding and plane gaps unchanged
    bool guardsIntact = true;
    int firstTouchedRow = -1;    // in memory order, of the first plane
    int lastTouchedRow = -1;
};
FrameCheck CheckFrame(const avs::VideoFrame* frame, const FrameGeometry& geometry);
// The bytes of one plane's pixels (0 first, 1 at offsetU, 2 at offsetV), row
// padding left out.
std::vector<uint8_t> PlaneBytes(const avs::VideoFrame* frame, const FrameGeometry& geometry, int plane);

// A source clip of either interface version; its frames come from the
// store. The test holds it; the last reference only marks it destroyed.
struct SourceClipInfo {
    FrameGeometry geometry;
    int32_t pixelType = 0;
    uint32_t fpsNumerator = 25;
    uint32_t fpsDenominator = 1;
    int numFrames = 1000;
};

// What both versions' source clips share.
class CTestSourceCore {
public:
    CTestSourceCore(CTestFrameStore& store, const SourceClipInfo& info) : m_store(store), m_info(info) {}
    virtual ~CTestSourceCore() = default;
    // A new frame of the clip's geometry into *result, counted as served.
    avs::VideoFrame** Serve(avs::VideoFrame** result);
    const SourceClipInfo& Info() const { return m_info; }
    bool destroyed = false;
    int framesServed = 0;

protected:
    CTestFrameStore& m_store;
    SourceClipInfo m_info;
};

class CTestSourceClip20 final : public avs20::Clip, public CTestSourceCore {
public:
    CTestSourceClip20(CTestFrameStore& store, const SourceClipInfo& info);
    avs::VideoFrame** __stdcall GetFrame(avs::VideoFrame** result, int, avs::ScriptEnvironment*) override
    {
        return Serve(result);
    }
    bool __stdcall GetParity(int n) override { return n % 2 == 1; }
    void __stdcall GetAudio(void*, int, int, avs::ScriptEnvironment*) override { ++audioCalls; }
    const avs20::VideoInfo* __stdcall GetVideoInfo() override { return &m_vi; }
    void* __stdcall DeletingDestructor(unsigned) override
    {
        destroyed = true;
        return this;
    }
    int audioCalls = 0;

private:
    avs20::VideoInfo m_vi = {};
};

class CTestSourceClip25 : public avs25::Clip, public CTestSourceCore {
public:
    CTestSourceClip25(CTestFrameStore& store, const SourceClipInfo& info);
    int __stdcall GetVersion() override { return 3; }
    avs::VideoFrame** __stdcall GetFrame(avs::VideoFrame** result, int, avs::ScriptEnvironment*) override
    {
        return Serve(result);
    }
    bool __stdcall GetParity(int n) override { return n % 2 == 1; }
    void __stdcall GetAudio(void*, int64_t start, int64_t count, avs::ScriptEnvironment*) override
    {
        ++audioCalls;
        lastAudioStart = start;
        lastAudioCount = count;
    }
    int __stdcall SetCacheHints(int, int) override { return 0; }
    const avs25::VideoInfo* __stdcall GetVideoInfo() override { return &m_vi; }
    void* __stdcall DeletingDestructor(unsigned) override
    {
        destroyed = true;
        return this;
    }
    int audioCalls = 0;
    int64_t lastAudioStart = 0;
    int64_t lastAudioCount = 0;

private:
    avs25::VideoInfo m_vi = {};
};

// One registered script function.
struct RegisteredFunction {
    std::string name;
    std::string parameters;
    avs::ApplyFunction apply = nullptr;
    void* userData = nullptr;
};

// A call of the host's clip maker, as the plug-in made it.
struct MakerCall {
    std::string name;
    std::vector<std::string> argNames;
    std::vector<avs::AvsValue> values;
};

// The outcome of a script call: the value, or the text given to ThrowError.
struct CallOutcome {
    avs::AvsValue value = {};
    bool failed = false;
    std::string error;
};

class CTestScriptEnvironment final : public avs::ScriptEnvironment {
public:
    // version 20 or 25: the interface whose clips the clip maker makes.
    explicit CTestScriptEnvironment(int version) : m_version(version) {}
    ~CTestScriptEnvironment();

    void* __stdcall DeletingDestructor(unsigned) override { return this; }
    long __stdcall GetCPUFlags() override { return 0; }
    char* __stdcall SaveString(const char* text, int length) override;
    char* __cdecl Sprintf(const char* format, ...) override;
    char* __stdcall VSprintf(const char*, void*) override { return nullptr; }
    void __cdecl ThrowError(const char* format, ...) override;
    void __stdcall AddFunction(const char* name, const char* parameters, avs::ApplyFunction apply,
                               void* userData) override;
    bool __stdcall FunctionExists(const char* name) override;
    avs::AvsValue* __stdcall Invoke(avs::AvsValue* result, const char* name, avs::AvsValue args,
                                    const char** argNames) override;
    avs::AvsValue* __stdcall GetVar(avs::AvsValue* result, const char* name) override;
    bool __stdcall SetVar(const char* name, const avs::AvsValue* value) override;
    bool __stdcall SetGlobalVar(const char* name, const avs::AvsValue* value) override;
    void __stdcall PushContext(int) override {}
    void __stdcall PopContext() override {}
    avs::VideoFrame** __stdcall NewVideoFrame(avs::VideoFrame** result, const void*, int) override;
    bool __stdcall MakeWritable(avs::VideoFrame** frame) override;

    // Calls the registered function name with parameters (the first one of
    // that name when parameters is null) on args.
    CallOutcome Call(const char* name, const char* parameters, std::vector<avs::AvsValue> args);

    const std::vector<RegisteredFunction>& Functions() const { return m_functions; }
    const std::vector<MakerCall>& MakerCalls() const { return m_makerCalls; }
    // The variable's value; type 'v' when it was never set.
    avs::AvsValue Variable(const std::string& name) const;
    CTestFrameStore& Store() { return m_store; }
    // The clips the clip maker made, in order.
    std::vector<std::unique_ptr<CTestSourceCore>>& MadeClips() { return m_madeClips; }
    int makeWritableCalls = 0;

private:
    int m_version;
    std::vector<RegisteredFunction> m_functions;
    std::vector<MakerCall> m_makerCalls;
    std::map<std::string, avs::AvsValue> m_variables;
    std::deque<std::string> m_strings;
    std::vector<std::unique_ptr<CTestSourceCore>> m_madeClips;
    CTestFrameStore m_store;
    std::string m_error;
    void* m_jump[5] = {};
};

// The built DLL, loaded as a host loads a plug-in.
struct PluginModule {
    PluginModule();
    ~PluginModule();
    HMODULE dll = nullptr;
    avs::PluginInitFunction init20 = nullptr;
    avs::PluginInitFunction init25 = nullptr;
};

// Host-side value handling of a clip value a call returned.
void* ClipOf(const avs::AvsValue& value);
// The host lets go of a plug-in clip: one reference less, the last one
// through the deleting destructor slot of the interface version.
void ReleasePluginClip(void* clip, int version);
// Frame n of a plug-in clip, as the host asks for it.
avs::VideoFrame* PluginFrame(void* clip, int version, int n, avs::ScriptEnvironment* env);
const void* PluginVideoInfo(void* clip, int version);

} // namespace sltest
