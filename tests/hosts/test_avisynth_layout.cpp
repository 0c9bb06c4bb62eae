// The AviSynth records and tables as the host's compiler lays them out:
// every offset the plug-in reads or writes, the record sizes, and the table
// slot of every environment function it calls.
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/avisynth_api.h"
#include "tests/hosts/avisynth_test_host.h"

namespace {

using namespace sl;

// Pins down the binary interface declared in hosts/avisynth_api.h by comparing what this compiler
// builds with hand-written numbers. The first tests check field offsets, record sizes and pixel
// type constants, and another reads the reference count of two source clips through their raw
// addresses. The last one walks the environment's function table slot by slot and asks a recording
// environment which function was reached. The numbers assume 32-bit pointers. A mismatch here
// means that the plug-in and its host would read the same memory differently.
struct FieldOffset {
    const char* field;
    size_t actual;
    size_t expected;
};

// Builds the label by joining string literals, as in "avs::VideoFrame.pitch", and takes the actual
// offset from offsetof, so only the last argument is written by hand.
#define SL_FIELD(record, field, offset) {#record "." #field, offsetof(record, field), offset}

// The four value members of AvsValue share offset 4 because they overlap; the type tag says which
// one is in use. In avs20::VideoInfo the pixel type takes one byte, 20, with fieldBased right
// behind it at 21, while avs25 gives it four bytes.
const FieldOffset kOffsets[] = {
    SL_FIELD(avs::AvsValue, type, 0),
    SL_FIELD(avs::AvsValue, arraySize, 2),
    SL_FIELD(avs::AvsValue, clip, 4),
    SL_FIELD(avs::AvsValue, integer, 4),
    SL_FIELD(avs::AvsValue, string, 4),
    SL_FIELD(avs::AvsValue, array, 4),
    SL_FIELD(avs::VideoFrameBuffer, data, 0),
    SL_FIELD(avs::VideoFrameBuffer, dataSize, 4),
    SL_FIELD(avs::VideoFrameBuffer, sequenceNumber, 8),
    SL_FIELD(avs::VideoFrameBuffer, refCount, 12),
    SL_FIELD(avs::VideoFrame, refCount, 0),
    SL_FIELD(avs::VideoFrame, buffer, 4),
    SL_FIELD(avs::VideoFrame, offset, 8),
    SL_FIELD(avs::VideoFrame, pitch, 12),
    SL_FIELD(avs::VideoFrame, rowSize, 16),
    SL_FIELD(avs::VideoFrame, height, 20),
    SL_FIELD(avs::VideoFrame, offsetU, 24),
    SL_FIELD(avs::VideoFrame, offsetV, 28),
    SL_FIELD(avs::VideoFrame, pitchUV, 32),
    SL_FIELD(avs20::VideoInfo, width, 0),
    SL_FIELD(avs20::VideoInfo, height, 4),
    SL_FIELD(avs20::VideoInfo, fpsNumerator, 8),
    SL_FIELD(avs20::VideoInfo, fpsDenominator, 12),
    SL_FIELD(avs20::VideoInfo, numFrames, 16),
    SL_FIELD(avs20::VideoInfo, pixelType, 20),
    SL_FIELD(avs20::VideoInfo, fieldBased, 21),
    SL_FIELD(avs20::VideoInfo, audioSamplesPerSecond, 24),
    SL_FIELD(avs20::VideoInfo, numAudioSamples, 28),
    SL_FIELD(avs20::VideoInfo, stereo, 32),
    SL_FIELD(avs20::VideoInfo, sixteenBit, 33),
    SL_FIELD(avs25::VideoInfo, width, 0),
    SL_FIELD(avs25::VideoInfo, height, 4),
    SL_FIELD(avs25::VideoInfo, fpsNumerator, 8),
    SL_FIELD(avs25::VideoInfo, fpsDenominator, 12),
    SL_FIELD(avs25::VideoInfo, numFrames, 16),
    SL_FIELD(avs25::VideoInfo, pixelType, 20),
    SL_FIELD(avs25::VideoInfo, audioSamplesPerSecond, 24),
    SL_FIELD(avs25::VideoInfo, sampleType, 28),
    SL_FIELD(avs25::VideoInfo, numAudioSamples, 32),
    SL_FIELD(avs25::VideoInfo, numChannels, 40),
    SL_FIELD(avs25::VideoInfo, imageType, 44),
};

TEST(AviSynthLayout, FieldsSitWhereTheHostPutsThem)
{
    // A failed EXPECT does not end the loop, so one run lists each wrong offset by name.
    for (const FieldOffset& f : kOffsets)
        EXPECT_EQ(f.actual, f.expected) << f.field;
    // Sizes catch what offsets miss: a field added behind the last listed one, or different
    // padding at the end. For instance, the last listed field of avs20::VideoInfo sits at 33, yet
    // the record fills 36 bytes.
    EXPECT_EQ(sizeof(avs::AvsValue), 8u);
    EXPECT_EQ(sizeof(avs::VideoFrameBuffer), 16u);
    EXPECT_EQ(sizeof(avs::VideoFrame), 36u);
    EXPECT_EQ(sizeof(avs20::VideoInfo), 36u);
    EXPECT_EQ(sizeof(avs25::VideoInfo), 48u);
}

TEST(AviSynthLayout, PixelTypesAreTheHostsValues)
{
    // Compared as unsigned because the planar values have the top bit set and would be negative as
    // signed 32-bit numbers.
    EXPECT_EQ(uint32_t(avs25::kPixelBgr24), 0x50000001u);
    EXPECT_EQ(uint32_t(avs25::kPixelBgr32), 0x50000002u);
    EXPECT_EQ(uint32_t(avs25::kPixelYuy2), 0x60000004u);
    EXPECT_EQ(uint32_t(avs25::kPixelYv12), 0xA0000008u);
    EXPECT_EQ(uint32_t(avs25::kPixelI420), 0xA0000010u);
}

// The clip's reference count follows its table pointer, in both versions.
TEST(AviSynthLayout, ClipReferenceCountFollowsTheTable)
{
    // Declared before the clips, which keep a reference to it, so that it is destroyed after them.
    sltest::CTestFrameStore store;
    sltest::CTestSourceClip20 clip20(store, {});
    sltest::CTestSourceClip25 clip25(store, {});
    // Two different values, so that a read from the wrong clip cannot pass.
    clip20.refCount = 0x1234;
    clip25.refCount = 0x5678;
    // The cast picks the clip base before the pointer becomes void*. The test clips have a second
    // base with a table of its own, and the count must be found behind the clip's table.
    EXPECT_EQ(sltest::ClipRefCount(static_cast<avs20::Clip*>(&clip20)), 0x1234);
    EXPECT_EQ(sltest::ClipRefCount(static_cast<avs25::Clip*>(&clip25)), 0x5678);
}

// An environment whose every function records its slot: calling slot k as
// the host's compiler would must land in the function declared there.
struct SlotRecorder final : avs::ScriptEnvironment {
    std::vector<int> hits;
    // The comma operator records the slot and then yields the return value. Nothing is destroyed
    // here, so the environment can still take the calls to the later slots.
    void* __stdcall DeletingDestructor(unsigned) override { return Hit(0), nullptr; }
    long __stdcall GetCPUFlags() override { return Hit(1), 0; }
    char* __stdcall SaveString(const char*, int) override { return Hit(2), nullptr; }
    char* __cdecl Sprintf(const char*, ...) override { return Hit(3), nullptr; }
    char* __stdcall VSprintf(const char*, void*) override { return Hit(4), nullptr; }
    void __cdecl ThrowError(const char*, ...) override { Hit(5); }
    void __stdcall AddFunction(const char*, const char*, avs::ApplyFunction, void*) override { Hit(6); }
    bool __stdcall FunctionExists(const char*) override { return Hit(7), false; }
    avs::AvsValue* __stdcall Invoke(avs::AvsValue* r, const char*, avs::AvsValue, const char**) override { return Hit(8), r; }
    avs::AvsValue* __stdcall GetVar(avs::AvsValue* r, const char*) override { return Hit(9), r; }
    bool __stdcall SetVar(const char*, const avs::AvsValue*) override { return Hit(10), false; }
    bool __stdcall SetGlobalVar(const char*, const avs::AvsValue*) override { return Hit(11), false; }
    void __stdcall PushContext(int) override { Hit(12); }
    void __stdcall PopContext() override { Hit(13); }
    avs::VideoFrame** __stdcall NewVideoFrame(avs::VideoFrame** r, const void*, int) override { return Hit(14), r; }
    bool __stdcall MakeWritable(avs::VideoFrame**) override { return Hit(15), false; }
    // Not virtual, so it adds no slot to the table under test.
    void Hit(int slot) { hits.push_back(slot); }
};

TEST(AviSynthLayout, EnvironmentFunctionsSitInTheirSlots)
{
    SlotRecorder env;
    // Slots must be called in ascending order from 0, because the size check below expects slot +
    // 1 records after each call.
    for (int slot = 0; slot < 16; ++slot) {
        void** table = *reinterpret_cast<void***>(&env);
        // These two cannot go through TableCall, whose function type is __stdcall.
        if (slot == 3 || slot == 5) // variadic: __cdecl, `this` first on the stack
            reinterpret_cast<void(__cdecl*)(void*, const char*)>(table[slot])(&env, "");
        else if (slot == 8) {
            // Invoke takes its argument value by copy, so the whole 8-byte record goes on the
            // stack between the name and the argument names.
            avs::AvsValue result = {};
            avs::AvsValue args = {};
            sltest::TableCall<avs::AvsValue*>(&env, slot, &result, "", args, static_cast<const char**>(nullptr));
        } else if (slot == 6)
            sltest::TableCall<void>(&env, slot, "", "", static_cast<avs::ApplyFunction>(nullptr),
                                    static_cast<void*>(nullptr));
        else
            sltest::TableCall<void>(&env, slot, static_cast<void*>(nullptr), 0);
        // Exactly one record per call. The ASSERT also stops the test before back() could read an
        // empty list.
        ASSERT_EQ(env.hits.size(), size_t(slot + 1));
        EXPECT_EQ(env.hits.back(), slot);
    }
}

} // namespace
