/*
 * Plays the script host for plug-ins of two AviSynth interface versions, 20 and 25, so that tests
 * can load the DLL and call its functions without the real program. The environment records what a
 * plug-in registers, and Call runs one of those functions behind a jump point, so that ThrowError
 * ends it and becomes a failed outcome. Source clips take their frames from a shared store, which
 * surrounds the pixels with known byte values that CheckFrame later compares. The helpers at the
 * end call a plug-in's clip by its slot in the function table, which differs between the versions.
 */
#include "tests/hosts/avisynth_test_host.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "hosts/avisynth_values.h"

namespace sltest {

namespace {

// Bytes before the first plane and between planes, so that a plug-in that
// ignores the offsets writes where it is seen.
constexpr int kLeadingBytes = 32;
constexpr int kPlaneGapBytes = 16;

// Works for an alignment that is not a power of two as well, but needs a positive one: 2600 with
// 64 gives 2663 / 64 = 41, times 64 = 2624.
int RoundUp(int value, int alignment) { return (value + alignment - 1) / alignment * alignment; }

// The offset counts from the start of the buffer. The bytes between rowSize and pitch are padding
// that a plug-in must leave alone.
struct PlaneSpan {
    int offset;
    int pitch;
    int rowSize;
    int rows;
};

// The planes of a frame of geometry: the first, then (planar) the one at
// offsetU and the one at offsetV.
std::vector<PlaneSpan> PlanesOf(const FrameGeometry& g)
{
    const int rowSize = g.width * g.bytesPerPixel;
    const int pitch = RoundUp(rowSize, g.alignment);
    std::vector<PlaneSpan> planes = {{kLeadingBytes, pitch, rowSize, g.height}};
    if (g.planar) {
        const int chromaRow = g.width / 2;
        const int chromaPitch = RoundUp(chromaRow, g.alignment / 2);
        // For a planar frame of 100 by 10, one byte per pixel and alignment 16, the first plane
        // has pitch 112 and ends at 32 + 1120 = 1152. The chroma planes have pitch 56 and five
        // rows, so they start at 1168 and at 1168 + 280 + 16 = 1464.
        const int first = kLeadingBytes + pitch * g.height + kPlaneGapBytes;
        const int second = first + chromaPitch * (g.height / 2) + kPlaneGapBytes;
        // Plane 1 is U, plane 2 is V; where each lies follows the layout.
        planes.push_back({g.uFirst ? first : second, chromaPitch, chromaRow, g.height / 2});
        planes.push_back({g.uFirst ? second : first, chromaPitch, chromaRow, g.height / 2});
    }
    return planes;
}

// Takes the furthest end of the planes, so the order of U and V does not matter, and adds a gap
// behind the last one.
size_t PixelBytesOf(const FrameGeometry& g)
{
    size_t end = 0;
    for (const PlaneSpan& p : PlanesOf(g))
        end = std::max(end, size_t(p.offset) + size_t(p.pitch) * p.rows);
    return end + kPlaneGapBytes;
}

// The jump point needs a function of its own that is still running when ThrowError jumps:
// __builtin_longjmp must not be called from the function that called __builtin_setjmp, and
// inlining could merge them. The first pass gets zero and makes the call; a jump comes back with
// one and returns false.
__attribute__((noinline)) bool CallGuarded(avs::ApplyFunction apply, avs::AvsValue* result, avs::AvsValue args,
                                           void* userData, avs::ScriptEnvironment* env, void** jump)
{
    if (__builtin_setjmp(jump))
        return false;
    apply(result, args, userData, env);
    return true;
}

std::string Format(const char* format, va_list args)
{
    // Longer messages are cut to 2047 characters; vsnprintf still writes the terminator.
    char text[2048];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
}

} // namespace

avs::VideoFrame* CTestFrameStore::Make(const FrameGeometry& geometry)
{
    // The frame will point to the buffer and the buffer to the memory of this same entry, so
    // m_frames must not move its entries when it grows.
    TestFrame& f = m_frames.emplace_back();
    const size_t bytes = PixelBytesOf(geometry);
    // Everything is first filled with the guard value, then the frame's own bytes with padding,
    // then the pixels with the fill value. This lets CheckFrame tell a write past the buffer from
    // one between rows or planes.
    f.memory.assign(bytes + kGuardBytes, kGuard);
    std::fill(f.memory.begin(), f.memory.begin() + bytes, kPadding);
    const std::vector<PlaneSpan> planes = PlanesOf(geometry);
    for (const PlaneSpan& p : planes)
        for (int row = 0; row < p.rows; ++row)
            std::fill_n(f.memory.begin() + p.offset + row * p.pitch, p.rowSize, kFill);
    f.buffer.data = f.memory.data();
    // The size leaves out the guard bytes, so a plug-in that respects it never reaches them.
    f.buffer.dataSize = int32_t(bytes);
    f.buffer.refCount = 1;
    f.frame.refCount = 1;
    f.frame.buffer = &f.buffer;
    f.frame.offset = planes[0].offset;
    f.frame.pitch = planes[0].pitch;
    f.frame.rowSize = planes[0].rowSize;
    f.frame.height = planes[0].rows;
    if (geometry.planar) {
        f.frame.offsetU = planes[1].offset;
        f.frame.offsetV = planes[2].offset;
        f.frame.pitchUV = planes[1].pitch;
    }
    return &f.frame;
}

avs::VideoFrame* CTestFrameStore::Copy(const avs::VideoFrame* frame)
{
    TestFrame& f = m_frames.emplace_back();
    // Reads the guard bytes behind dataSize as well, so the source frame must come from this
    // store. Damage already done to them is carried into the copy.
    f.memory.assign(frame->buffer->data, frame->buffer->data + frame->buffer->dataSize + kGuardBytes);
    f.buffer = *frame->buffer;
    // The records were copied whole, so their pointers and counts still describe the source;
    // without these resets the copy would write into the original's memory.
    f.buffer.data = f.memory.data();
    f.buffer.refCount = 1;
    f.frame = *frame;
    f.frame.refCount = 1;
    f.frame.buffer = &f.buffer;
    return &f.frame;
}

// Released frames stay in the store with a count of zero, so a test can find references that were
// not given back by counting the rest.
size_t CTestFrameStore::Live() const
{
    return size_t(std::count_if(m_frames.begin(), m_frames.end(), [](const TestFrame& f) { return f.frame.refCount > 0; }));
}

// Needs the geometry the frame was made with, since the plane positions are worked out again from
// it. A pixel that a plug-in overwrites with the fill value itself counts as untouched.
FrameCheck CheckFrame(const avs::VideoFrame* frame, const FrameGeometry& geometry)
{
    FrameCheck check;
    const uint8_t* memory = frame->buffer->data;
    const size_t bytes = PixelBytesOf(geometry);
    std::vector<bool> isPixel(bytes, false);
    const std::vector<PlaneSpan> planes = PlanesOf(geometry);
    for (size_t plane = 0; plane < planes.size(); ++plane) {
        const PlaneSpan& p = planes[plane];
        for (int row = 0; row < p.rows; ++row) {
            const uint8_t* line = memory + p.offset + row * p.pitch;
            for (int x = 0; x < p.rowSize; ++x) {
                isPixel[size_t(p.offset + row * p.pitch + x)] = true;
                if (line[x] == CTestFrameStore::kFill)
                    continue;
                check.touched = true;
                // Touched rows are recorded for the first plane only. Writes to rows 3 to 5 give 3
                // and 5, and -1 as the first row means that plane was left alone.
                if (plane == 0) {
                    if (check.firstTouchedRow < 0)
                        check.firstTouchedRow = row;
                    check.lastTouchedRow = row;
                }
            }
        }
    }
    for (size_t k = 0; k < bytes; ++k)
        if (!isPixel[k] && memory[k] != CTestFrameStore::kPadding)
            check.paddingIntact = false;
    for (size_t k = bytes; k < bytes + CTestFrameStore::kGuardBytes; ++k)
        if (memory[k] != CTestFrameStore::kGuard)
            check.guardsIntact = false;
    return check;
}

// Joins the rows without their padding. Plane 1 is U and plane 2 is V whichever comes first in
// memory; asking a packed frame for either throws from at().
std::vector<uint8_t> PlaneBytes(const avs::VideoFrame* frame, const FrameGeometry& geometry, int plane)
{
    const PlaneSpan p = PlanesOf(geometry).at(size_t(plane));
    std::vector<uint8_t> bytes;
    for (int row = 0; row < p.rows; ++row) {
        const uint8_t* line = frame->buffer->data + p.offset + row * p.pitch;
        bytes.insert(bytes.end(), line, line + p.rowSize);
    }
    return bytes;
}

namespace {

// The video information both versions' records share.
template <class VideoInfoT>
void FillVideoInfo(VideoInfoT& vi, const SourceClipInfo& info)
{
    vi.width = info.geometry.width;
    vi.height = info.geometry.height;
    vi.fpsNumerator = info.fpsNumerator;
    vi.fpsDenominator = info.fpsDenominator;
    vi.numFrames = info.numFrames;
    // The two versions declare this field with different types, hence the cast to whatever the
    // record uses.
    vi.pixelType = static_cast<decltype(vi.pixelType)>(info.pixelType);
}

} // namespace

avs::VideoFrame** CTestSourceCore::Serve(avs::VideoFrame** result)
{
    ++framesServed;
    *result = m_store.Make(m_info.geometry);
    return result;
}

CTestSourceClip20::CTestSourceClip20(CTestFrameStore& store, const SourceClipInfo& info) : CTestSourceCore(store, info)
{
    FillVideoInfo(m_vi, info);
}

CTestSourceClip25::CTestSourceClip25(CTestFrameStore& store, const SourceClipInfo& info) : CTestSourceCore(store, info)
{
    FillVideoInfo(m_vi, info);
}

CTestScriptEnvironment::~CTestScriptEnvironment() = default;

// A negative length means the text ends at its zero byte. The plug-in keeps the returned pointer,
// so m_strings must not move its entries: short strings are stored inside the object itself.
char* CTestScriptEnvironment::SaveString(const char* text, int length)
{
    if (!text)
        return nullptr;
    std::string& saved = m_strings.emplace_back(length < 0 ? std::string(text) : std::string(text, size_t(length)));
    return saved.data();
}

char* CTestScriptEnvironment::Sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = Format(format, args);
    va_end(args);
    return SaveString(text.c_str(), -1);
}

void CTestScriptEnvironment::ThrowError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The message goes into a member because it has to outlive the jump. m_jump is set by
    // CallGuarded, so this may run only while a Call is in progress.
    m_error = Format(format, args);
    va_end(args);
    // As the host's exception does: the plug-in's frames are discarded.
    __builtin_longjmp(m_jump, 1);
}

void CTestScriptEnvironment::AddFunction(const char* name, const char* parameters, avs::ApplyFunction apply,
                                         void* userData)
{
    m_functions.push_back({name ? name : "", parameters ? parameters : "", apply, userData});
}

bool CTestScriptEnvironment::FunctionExists(const char* name)
{
    return std::any_of(m_functions.begin(), m_functions.end(), [&](const RegisteredFunction& f) { return f.name == name; });
}

avs::AvsValue* CTestScriptEnvironment::Invoke(avs::AvsValue* result, const char* name, avs::AvsValue args,
                                              const char** argNames)
{
    MakerCall call;
    call.name = name ? name : "";
    for (int k = 0; k < args.arraySize; ++k) {
        call.values.push_back(args.array[k]);
        call.argNames.push_back(argNames && argNames[k] ? argNames[k] : "");
    }
    // Recorded before the name is checked, so a test can also see a call that is then refused.
    m_makerCalls.push_back(call);
    if (call.name != "BlankClip")
        ThrowError("there is no function named %s", call.name.c_str());
    SourceClipInfo info;
    info.geometry = {640, 480, 4, false, false, 64};
    info.fpsNumerator = 24;
    std::string pixelType;
    for (size_t k = 0; k < call.values.size(); ++k) {
        const avs::AvsValue& v = call.values[k];
        const std::string& arg = call.argNames[k];
        if (arg == "width" && v.type == 'i')
            info.geometry.width = v.integer;
        else if (arg == "height" && v.type == 'i')
            info.geometry.height = v.integer;
        else if (arg == "length" && v.type == 'i')
            info.numFrames = v.integer;
        else if (arg == "fps" && v.type == 'i')
            info.fpsNumerator = uint32_t(v.integer);
        else if (arg == "fps" && v.type == 'f') {
            // A fractional rate is kept in thousandths: 23.976 becomes 23976 over 1000.
            info.fpsNumerator = uint32_t(std::lround(v.floatingPoint * 1000));
            info.fpsDenominator = 1000;
        } else if (arg == "pixel_type" && v.type == 's')
            pixelType = v.string;
    }
    if (pixelType != "RGB32")
        ThrowError("this host makes RGB32 clips only");
    info.pixelType = m_version == 20 ? int32_t(avs20::PixelBgr32) : avs25::kPixelBgr32;
    void* clip = nullptr;
    if (m_version == 20) {
        auto made = std::make_unique<CTestSourceClip20>(m_store, info);
        // The cast to the interface class comes before the pointer loses its type. The clip has a
        // second base class, so its address as a whole object need not be the one where the
        // plug-in expects the function table.
        clip = static_cast<avs20::Clip*>(made.get());
        m_madeClips.push_back(std::move(made));
    } else {
        auto made = std::make_unique<CTestSourceClip25>(m_store, info);
        clip = static_cast<avs25::Clip*>(made.get());
        m_madeClips.push_back(std::move(made));
    }
    ClipRefCount(clip) = 1; // the returned value's
    *result = avs::VoidValue();
    result->type = 'c';
    result->clip = clip;
    return result;
}

avs::AvsValue* CTestScriptEnvironment::GetVar(avs::AvsValue* result, const char* name)
{
    *result = Variable(name ? name : "");
    return result;
}

bool CTestScriptEnvironment::SetVar(const char* name, const avs::AvsValue* value)
{
    if (!name || !value)
        return false;
    m_variables[name] = *value;
    return true;
}

bool CTestScriptEnvironment::SetGlobalVar(const char* name, const avs::AvsValue* value) { return SetVar(name, value); }

avs::VideoFrame** CTestScriptEnvironment::NewVideoFrame(avs::VideoFrame** result, const void*, int)
{
    *result = nullptr;
    return result;
}

// False means nothing was done: no frame was given, or both the frame and its buffer have one
// reference. Otherwise the caller's reference moves to a copy. With a count of 2, the old frame
// drops to 1 and the copy starts at 1.
bool CTestScriptEnvironment::MakeWritable(avs::VideoFrame** frame)
{
    ++makeWritableCalls;
    if (!frame || !*frame)
        return false;
    if ((*frame)->refCount == 1 && (*frame)->buffer->refCount == 1)
        return false;
    avs::VideoFrame* copy = m_store.Copy(*frame);
    avs::ReleaseFrame(*frame);
    *frame = copy;
    return true;
}

// Without a parameter string the first function registered under the name is taken; with one,
// overloads can be told apart. An unknown name gives a failed outcome and no call.
CallOutcome CTestScriptEnvironment::Call(const char* name, const char* parameters, std::vector<avs::AvsValue> args)
{
    CallOutcome outcome;
    auto f = std::find_if(m_functions.begin(), m_functions.end(), [&](const RegisteredFunction& r) {
        return r.name == name && (!parameters || r.parameters == parameters);
    });
    if (f == m_functions.end()) {
        outcome.failed = true;
        outcome.error = "not registered";
        return outcome;
    }
    m_error.clear();
    outcome.value = avs::VoidValue();
    avs::AvsValue array = avs::ArrayValue(args.data(), int(args.size()));
    if (!CallGuarded(f->apply, &outcome.value, array, f->userData, this, m_jump)) {
        outcome.failed = true;
        outcome.error = m_error;
        // The function may have written part of its result before it was cut short, so the value
        // is reset.
        outcome.value = avs::VoidValue();
    }
    return outcome;
}

avs::AvsValue CTestScriptEnvironment::Variable(const std::string& name) const
{
    auto found = m_variables.find(name);
    return found == m_variables.end() ? avs::VoidValue() : found->second;
}

PluginModule::PluginModule()
{
    dll = LoadLibraryW(SL_TEST_DLL_PATH);
    if (!dll)
        return;
    // A missing export gives a null pointer, so a test can see which interface versions the DLL
    // offers. The step through void* lets the function pointer types be converted without a
    // compiler warning.
    init20 = reinterpret_cast<avs::PluginInitFunction>(reinterpret_cast<void*>(GetProcAddress(dll, "AvisynthPluginInit")));
    init25 = reinterpret_cast<avs::PluginInitFunction>(reinterpret_cast<void*>(GetProcAddress(dll, "AvisynthPluginInit2")));
}

PluginModule::~PluginModule()
{
    if (dll)
        FreeLibrary(dll);
}

void* ClipOf(const avs::AvsValue& value) { return value.type == 'c' ? value.clip : nullptr; }

// Gives back one reference. When the count reaches zero, the destructor is called through the
// table; the argument 1 tells an MSVC-style destructor to free the memory too.
void ReleasePluginClip(void* clip, int version)
{
    if (clip && InterlockedDecrement(&ClipRefCount(clip)) == 0)
        TableCall<void*>(clip, version == 20 ? 4 : 6, 1u);
}

// Passes the address for the result as an explicit first argument, the way these methods return an
// object. The method must return that same address; if it does not, the result is null. The caller
// takes over the frame's reference.
avs::VideoFrame* PluginFrame(void* clip, int version, int n, avs::ScriptEnvironment* env)
{
    avs::VideoFrame* frame = nullptr;
    avs::VideoFrame** returned = TableCall<avs::VideoFrame**>(clip, version == 20 ? 0 : 1, &frame, n, env);
    return returned == &frame ? frame : nullptr;
}

const void* PluginVideoInfo(void* clip, int version) { return TableCall<const void*>(clip, version == 20 ? 3 : 5); }

} // namespace sltest
