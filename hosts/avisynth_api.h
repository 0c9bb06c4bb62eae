// The AviSynth 2.0 and 2.5 plug-in interface, declared here from its public
// description: the objects a frame server and a plug-in exchange, laid out
// as the host's compiler (32-bit Microsoft C++) lays them out.
//
// Two things of that compiler's object model differ from GCC's and are
// spelled out by hand, so that neither side depends on how this compiler
// would treat them:
// - a virtual destructor takes one table slot there (a deleting destructor
//   called with a flags word; bit 0 means "free the memory"), two under
//   GCC. The slot is declared as the plain virtual DeletingDestructor and
//   the interfaces have no C++ virtual destructor.
// - a member function that returns an object by value (a frame or a value
//   holder) takes a hidden pointer to the caller's result right after
//   `this`, and returns that pointer. Those functions are declared with the
//   result pointer as their first parameter.
// The host's smart pointers (its frame, clip and value holders) are inline
// code of the host's header, i.e. plug-in code: here they are plain records
// whose references avisynth_values.h counts by hand.
//
// Every member function is __stdcall (`this` on the stack) except the
// variadic ones, which are __cdecl. tests/hosts/test_avisynth_layout.cpp pins
// every offset, size and table slot used here.
#pragma once

#include <windows.h>

#include <cstdint>

namespace sl::avs {

struct VideoFrame;
struct ScriptEnvironment;

// A script value: type 'v' (none), 'c' clip, 'b' bool, 'i' int, 'f' float,
// 's' string or 'a' array of arraySize values.
struct AvsValue {
    int16_t type;
    int16_t arraySize;
    union {
        void* clip; // the host's or a plug-in's clip object (refCount at offset 4)
        bool boolean;
        int32_t integer;
        float floatingPoint;
        const char* string;
        const AvsValue* array;
    };
};

// The pixel store behind one or more frames.
struct VideoFrameBuffer {
    uint8_t* data;
    int32_t dataSize;
    volatile LONG sequenceNumber; // raised by every write access, so the host's caches see the change
    volatile LONG refCount;       // frames that use this buffer
};

// One frame: a window onto a buffer. Plane fields after height exist in 2.5
// frames only.
struct VideoFrame {
    volatile LONG refCount;
    VideoFrameBuffer* buffer;
    int32_t offset; // of the first row of the first plane, from buffer->data
    int32_t pitch;
    int32_t rowSize; // bytes of pixels in one row
    int32_t height;
    int32_t offsetU;
    int32_t offsetV;
    int32_t pitchUV;
};

// The host's function a plug-in registers: args is one array value holding
// the call's arguments in the order of the parameter-type string.
using ApplyFunction = AvsValue*(__cdecl*)(AvsValue* result, AvsValue args, void* userData, ScriptEnvironment* env);

// The script environment; the slots up to MakeWritable are the same in both
// interface versions.
struct ScriptEnvironment {
    virtual void* __stdcall DeletingDestructor(unsigned flags) = 0;                 // slot 0
    virtual long __stdcall GetCPUFlags() = 0;                                        // 1
    virtual char* __stdcall SaveString(const char* text, int length) = 0;            // 2
    virtual char* __cdecl Sprintf(const char* format, ...) = 0;                      // 3
    virtual char* __stdcall VSprintf(const char* format, void* arguments) = 0;       // 4
    // Does not return: the host's exception ends the script call. Nothing of
    // the plug-in's may be alive in the frames it discards.
    virtual void __cdecl ThrowError(const char* format, ...) = 0;                     // 5
    virtual void __stdcall AddFunction(const char* name, const char* parameters, ApplyFunction apply,
                                       void* userData) = 0;                          // 6
    virtual bool __stdcall FunctionExists(const char* name) = 0;                     // 7
    // argNames: one name (or null) per value of the array args.
    virtual AvsValue* __stdcall Invoke(AvsValue* result, const char* name, AvsValue args,
                                       const char** argNames) = 0;                   // 8
    virtual AvsValue* __stdcall GetVar(AvsValue* result, const char* name) = 0;      // 9
    virtual bool __stdcall SetVar(const char* name, const AvsValue* value) = 0;      // 10
    virtual bool __stdcall SetGlobalVar(const char* name, const AvsValue* value) = 0; // 11
    virtual void __stdcall PushContext(int level) = 0;                               // 12
    virtual void __stdcall PopContext() = 0;                                         // 13
    virtual VideoFrame** __stdcall NewVideoFrame(VideoFrame** result, const void* videoInfo, int align) = 0; // 14
    // *frame is a frame reference; it may be replaced by a writable copy.
    virtual bool __stdcall MakeWritable(VideoFrame** frame) = 0;                     // 15

protected:
    ~ScriptEnvironment() = default;
};

using PluginInitFunction = const char*(__stdcall*)(ScriptEnvironment* env);

} // namespace sl::avs

// The 2.0 interface.
namespace sl::avs20 {

enum PixelType : uint8_t { PixelUnknown = 0, PixelBgr24 = 0x13, PixelBgr32 = 0x14, PixelYuy2 = 0x22 };

struct VideoInfo {
    int32_t width;
    int32_t height;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
    int32_t numFrames;
    uint8_t pixelType; // PixelType; its low three bits are the bytes per pixel
    bool fieldBased;
    int32_t audioSamplesPerSecond;
    int32_t numAudioSamples;
    bool stereo;
    bool sixteenBit;
};

// A clip. refCount is counted by the holders' inline code; at 0 the holder
// calls DeletingDestructor(1).
struct Clip {
    virtual avs::VideoFrame** __stdcall GetFrame(avs::VideoFrame** result, int n, avs::ScriptEnvironment* env) = 0; // 0
    virtual bool __stdcall GetParity(int n) = 0;                                                              // 1
    virtual void __stdcall GetAudio(void* buffer, int start, int count, avs::ScriptEnvironment* env) = 0;     // 2
    virtual const VideoInfo* __stdcall GetVideoInfo() = 0;                                                    // 3
    virtual void* __stdcall DeletingDestructor(unsigned flags) = 0;                                          // 4

    volatile LONG refCount = 0;

protected:
    ~Clip() = default;
};

} // namespace sl::avs20

// The 2.5 interface.
namespace sl::avs25 {

// Colour-space bits of the pixel type.
constexpr int32_t kCsBgr = 1 << 28;
constexpr int32_t kCsYuv = 1 << 29;
constexpr int32_t kCsInterleaved = 1 << 30;
constexpr int32_t kCsPlanar = int32_t(1u << 31);

constexpr int32_t kPixelBgr24 = (1 << 0) | kCsBgr | kCsInterleaved;
constexpr int32_t kPixelBgr32 = (1 << 1) | kCsBgr | kCsInterleaved;
constexpr int32_t kPixelYuy2 = (1 << 2) | kCsYuv | kCsInterleaved;
constexpr int32_t kPixelYv12 = (1 << 3) | kCsYuv | kCsPlanar;
constexpr int32_t kPixelI420 = (1 << 4) | kCsYuv | kCsPlanar;

// The interface version this plug-in's clips report.
constexpr int kInterfaceVersion = 3;

struct VideoInfo {
    int32_t width;
    int32_t height;
    uint32_t fpsNumerator;
    uint32_t fpsDenominator;
    int32_t numFrames;
    int32_t pixelType;
    int32_t audioSamplesPerSecond;
    int32_t sampleType;
    int64_t numAudioSamples;
    int32_t numChannels;
    int32_t imageType;
};

struct Clip {
    virtual int __stdcall GetVersion() = 0;                                                                   // 0
    virtual avs::VideoFrame** __stdcall GetFrame(avs::VideoFrame** result, int n, avs::ScriptEnvironment* env) = 0; // 1
    virtual bool __stdcall GetParity(int n) = 0;                                                              // 2
    virtual void __stdcall GetAudio(void* buffer, int64_t start, int64_t count, avs::ScriptEnvironment* env) = 0; // 3
    // void in 2.5 hosts, int in later ones: an int in EAX satisfies both.
    virtual int __stdcall SetCacheHints(int hints, int frameRange) = 0;                                      // 4
    virtual const VideoInfo* __stdcall GetVideoInfo() = 0;                                                    // 5
    virtual void* __stdcall DeletingDestructor(unsigned flags) = 0;                                          // 6

    volatile LONG refCount = 0;

protected:
    ~Clip() = default;
};

} // namespace sl::avs25
