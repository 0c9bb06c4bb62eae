// The VirtualDub filters as the host reaches them: a test host of our own
// loads the built DLL, registers its filters through the module entry points
// and drives every procedure through the records declared in
// hosts/virtualdub_api.h (real VirtualDub is not available here).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/virtualdub_module.h"
#include "tests/hosts/host_test_script.h"
#include "platform/wide_string.h"
#include "tests/support/test_paths.h"

namespace {

using namespace sl::vd;

// Loads the built DLL, plays the host side of its filter interface and checks what the procedures
// return, write and draw. VirtualDubHost takes the definitions the DLL registers; FilterInstance
// then calls through one of them with its own activation record, instance data and frame. A test
// therefore constructs the host, calls Register and only then builds instances, which must not be
// used once the host is gone. The callbacks find the host through one static pointer, so one host
// can be live at a time. Known fill bytes in frames and text buffers show where a procedure wrote.
constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardBytes = 256;

// The host side of registration: definitions are copied into the host's own
// records, as the real host does, and a limit makes it refuse the next one.
struct VirtualDubHost {
    HMODULE dll = nullptr;
    VirtualdubFilterModuleInit2Fn init2 = nullptr;
    VirtualdubFilterModuleDeinitFn deinit = nullptr;
    FilterModule module = {};
    FilterFunctions functions = {};
    // AddFilter hands out pointers to these records, so each has its own allocation: growing the
    // vector must not move a definition whose handle was already given out.
    std::vector<std::unique_ptr<FilterDefinition>> registered;
    std::vector<std::string> removed;
    // Definitions taken before AddFilter answers null. The default lies well above the two the DLL
    // registers; a test lowers it to 1 and 0 to force a refusal.
    size_t acceptLimit = 100;
    int lastSize = 0;

    // The callbacks are static and receive no pointer to this object, so they look it up here. The
    // constructor sets it before registration can happen; a second host built meanwhile would
    // receive the first one's callbacks.
    static VirtualDubHost*& Current()
    {
        static VirtualDubHost* host = nullptr;
        return host;
    }
    // Records the size even when the definition is refused. Null means refusal; otherwise the
    // handle is the address of the host's copy, not of the DLL's record, and RemoveFilter gets
    // that handle back.
    static FilterDefinition* __cdecl AddFilter(FilterModule*, FilterDefinition* definition, int size)
    {
        VirtualDubHost& host = *Current();
        host.lastSize = size;
        if (host.registered.size() >= host.acceptLimit || size != int(sizeof(FilterDefinition)))
            return nullptr;
        host.registered.push_back(std::make_unique<FilterDefinition>(*definition));
        return host.registered.back().get();
    }
    static void __cdecl RemoveFilter(FilterDefinition* handle) { Current()->removed.push_back(handle->name); }

    VirtualDubHost()
    {
        Current() = this;
        dll = LoadLibraryW(SL_TEST_DLL_PATH);
        init2 = reinterpret_cast<VirtualdubFilterModuleInit2Fn>(
            reinterpret_cast<void*>(GetProcAddress(dll, "VirtualdubFilterModuleInit2")));
        deinit = reinterpret_cast<VirtualdubFilterModuleDeinitFn>(
            reinterpret_cast<void*>(GetProcAddress(dll, "VirtualdubFilterModuleDeinit")));
        functions.addFilter = AddFilter;
        functions.removeFilter = RemoveFilter;
    }
    // The copied definitions still hold procedure addresses inside the DLL, so every call through
    // them, Deinit included, has to come before this.
    ~VirtualDubHost()
    {
        if (dll)
            FreeLibrary(dll);
        Current() = nullptr;
    }
    // Locals stand in for results the caller does not want, so the DLL gets valid addresses either
    // way. Its 0 for success becomes true.
    bool Register(int* version = nullptr, int* compatible = nullptr)
    {
        int v = 0, c = 0;
        int result = init2(&module, &functions, version ? version : &v, compatible ? compatible : &c);
        return result == 0;
    }
    const FilterDefinition& Definition(size_t index) const { return *registered.at(index); }
};

// One filter instance with a 32-bit bottom-up frame (guard bytes after it).
struct FilterInstance {
    // Refers to the host's own copy, so clearing host.registered would leave it dangling.
    const FilterDefinition& definition;
    const FilterFunctions& functions;
    std::vector<uint8_t> data;
    std::vector<uint8_t> pixels;
    VFBitmap src = {};
    VFBitmap dst = {};
    FilterStateInfo state = {};
    FilterActivation fa = {};

    // Instance data starts as 0xCC bytes rather than zeros, so initProc or copyProc has to fill it
    // without relying on cleared memory. The activation record holds addresses of this object's
    // own members; a copied FilterInstance would still point into the old one.
    FilterInstance(const VirtualDubHost& host, size_t index)
        : definition(host.Definition(index)), functions(host.functions),
          data(size_t(definition.instDataSize), uint8_t(0xCC))
    {
        fa.filter = const_cast<FilterDefinition*>(&definition);
        fa.filterData = data.data();
        fa.src = &src;
        fa.dst = &dst;
        fa.pfsi = &state;
        SetFrame(320, 180);
    }
    // At 320 x 180 this gives 230400 picture bytes of 0x40 and then 256 guard bytes of 0xA5.
    // src.data is set after assign, which may reallocate. Rows are packed, hence a modulo of 0;
    // dst is left as it was.
    void SetFrame(int width, int height)
    {
        pixels.assign(size_t(width) * height * 4 + kGuardBytes, kGuardByte);
        std::fill(pixels.begin(), pixels.end() - kGuardBytes, uint8_t(0x40));
        src.data = reinterpret_cast<uint32_t*>(pixels.data());
        src.depth = 32;
        src.w = width;
        src.h = height;
        src.pitch = width * 4;
        src.modulo = 0;
        src.size = width * height * 4;
        src.offset = 0;
    }
    bool Touched() const
    {
        return std::any_of(pixels.begin(), pixels.end() - kGuardBytes, [](uint8_t b) { return b != 0x40; });
    }
    bool GuardsIntact() const
    {
        return std::all_of(pixels.end() - kGuardBytes, pixels.end(), [](uint8_t b) { return b == kGuardByte; });
    }
    int Init() { return definition.initProc(&fa, &functions); }
    void Deinit() { definition.deinitProc(&fa, &functions); }
    int RunAt(int ms)
    {
        state.sourceFrameMs = ms;
        return definition.runProc(&fa, &functions);
    }
    // The filled buffer has no terminator, so strnlen bounds the read: a procedure that writes
    // nothing yields 512 'x' characters, which the deinit test relies on.
    std::string String()
    {
        char buffer[512];
        std::memset(buffer, 'x', sizeof buffer);
        definition.stringProc(&fa, &functions, buffer);
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    }
    // The buffer is 16 bytes longer than the procedure is told, and those bytes must stay 'x'. A
    // failed call returns an empty string; ok tells it apart from a success.
    std::string ScriptString(int length = 512, bool* ok = nullptr)
    {
        std::vector<char> buffer(size_t(length) + 16, 'x');
        bool written = definition.scriptStringProc(&fa, &functions, buffer.data(), length);
        if (ok)
            *ok = written;
        EXPECT_TRUE(std::all_of(buffer.begin() + length, buffer.end(), [](char c) { return c == 'x'; }));
        return written ? std::string(buffer.data()) : std::string();
    }
    // Calls the filter's script function as the host's interpreter would.
    void CallScript(const std::string& path, int charset)
    {
        std::string text = path;
        // The string argument is passed as the address of a char pointer, so both the copy and
        // this pointer have to live until the call returns.
        char* handle = text.data();
        CScriptValue argv[2] = {};
        argv[0].type = CScriptValue::Str;
        argv[0].u.s = &handle;
        argv[1].type = CScriptValue::Int;
        argv[1].u.i = charset;
        const ScriptFunctionDef& f = definition.scriptObject->functions[0];
        // Both arguments are filled in, but the count follows the argument list: 2 for "0si", 1
        // for the bitmap filter's "0s", where the charset goes unannounced.
        f.function(nullptr, &fa, argv, std::string(f.argList) == "0si" ? 2 : 1);
    }
};

// Positions in host.registered, so they depend on the order in which the DLL adds its filters; the
// registration test tells the two apart by their argument lists.
constexpr size_t kBitmapFilter = 0;
constexpr size_t kTextFilter = 1;

std::string Script(const char* start, const char* end) { return sltest::ScriptWithCue(start, end, "Subtitle"); }

std::string Narrow(const std::wstring& path) { return sl::WideToCodePage(path, CP_ACP); }

TEST(VirtualDubFilters, RegistersBothFiltersWithEveryProcedure)
{
    VirtualDubHost host;
    ASSERT_NE(host.init2, nullptr);
    ASSERT_NE(host.deinit, nullptr);
    int version = 0, compatible = 0;
    ASSERT_TRUE(host.Register(&version, &compatible));
    EXPECT_EQ(version, 8);
    EXPECT_EQ(compatible, 4);
    EXPECT_EQ(host.lastSize, 88);
    ASSERT_EQ(host.registered.size(), 2u);
    for (const auto& d : host.registered) {
        EXPECT_NE(d->name, nullptr);
        EXPECT_NE(d->desc, nullptr);
        EXPECT_EQ(d->instDataSize, int(sizeof(void*)));
        EXPECT_TRUE(d->initProc && d->deinitProc && d->runProc && d->paramProc && d->configProc && d->stringProc &&
                    d->scriptStringProc && d->stringProc2 && d->copyProc)
            << d->name;
        ASSERT_NE(d->scriptObject, nullptr);
        ASSERT_NE(d->scriptObject->functions[0].function, nullptr);
        EXPECT_EQ(d->scriptObject->functions[1].function, nullptr); // the list's end
    }
    EXPECT_STREQ(host.Definition(kBitmapFilter).scriptObject->functions[0].argList, "0s");
    EXPECT_STREQ(host.Definition(kTextFilter).scriptObject->functions[0].argList, "0si");
    host.deinit(&host.module, &host.functions);
    ASSERT_EQ(host.removed.size(), 2u);
    // Removal runs in reverse order of registration.
    EXPECT_EQ(host.removed[0], host.Definition(kTextFilter).name);
    EXPECT_EQ(host.removed[1], host.Definition(kBitmapFilter).name);
}

TEST(VirtualDubFilters, RefusedSecondFilterFailsAndKeepsTheFirst)
{
    VirtualDubHost host;
    // The first filter is accepted and the second refused, so Register fails with one record kept.
    // The limit of 0 below refuses the very first.
    host.acceptLimit = 1;
    EXPECT_FALSE(host.Register());
    EXPECT_EQ(host.registered.size(), 1u);
    host.acceptLimit = 0;
    host.registered.clear();
    EXPECT_FALSE(host.Register());
    EXPECT_TRUE(host.registered.empty());
}

TEST(VirtualDubFilters, FilterWithoutFileShowsSoAndDrawsNothing)
{
    VirtualDubHost host;
    ASSERT_TRUE(host.Register());
    for (size_t index : {kBitmapFilter, kTextFilter}) {
        FilterInstance filter(host, index);
        ASSERT_EQ(filter.Init(), 0);
        EXPECT_EQ(filter.String(), " (no subtitle file)");
        EXPECT_EQ(filter.ScriptString(), index == kTextFilter ? "Config(\"\", 1)" : "Config(\"\")");
        EXPECT_EQ(filter.RunAt(2000), 0);
        EXPECT_FALSE(filter.Touched());
        // 1288 is 320 * 4 plus 8 bytes of row padding. dst starts as all zeros, so these nonzero
        // values can only match if paramProc carries the layout over from src.
        filter.src.pitch = 1288;
        filter.src.modulo = 8;
        filter.src.offset = 16;
        EXPECT_EQ(filter.definition.paramProc(&filter.fa, &filter.functions), 0);
        EXPECT_EQ(filter.dst.pitch, 1288);
        EXPECT_EQ(filter.dst.modulo, 8);
        EXPECT_EQ(filter.dst.offset, 16);
        EXPECT_EQ(filter.definition.configProc(&filter.fa, &filter.functions, nullptr), 1);
        filter.Deinit();
    }
}

TEST(VirtualDubFilters, TextFilterDrawsItsFileAtTheFrameTime)
{
    VirtualDubHost host;
    ASSERT_TRUE(host.Register());
    sltest::CScratchFolder folder;
    // The cue starts at 1.23 s: a frame at 1230 ms shows it, one at 1220 ms
    // does not, so the milliseconds reach the renderer as 100-ns units.
    std::wstring path = folder.Write(L"cue.ass", Script("0:00:01.23", "0:00:05.00"));
    FilterInstance filter(host, kTextFilter);
    ASSERT_EQ(filter.Init(), 0);
    filter.CallScript(Narrow(path), 0);
    std::string expectedPath;
    // The script call doubles each backslash, so a\b is expected as a\\b there, while stringProc
    // shows the path unescaped.
    for (char c : Narrow(path)) {
        if (c == '\\')
            expectedPath += '\\';
        expectedPath += c;
    }
    EXPECT_EQ(filter.String(), " (" + Narrow(path) + ", charset 0)");
    EXPECT_EQ(filter.ScriptString(), "Config(\"" + expectedPath + "\", 0)");

    EXPECT_EQ(filter.RunAt(1220), 0);
    EXPECT_FALSE(filter.Touched());
    EXPECT_EQ(filter.RunAt(1230), 0);
    EXPECT_TRUE(filter.Touched());
    EXPECT_TRUE(filter.GuardsIntact());
    // A new source of another size, smaller and larger.
    for (auto size : {std::pair{64, 36}, std::pair{640, 480}}) {
        // The size changes between runs with no new Init. Drawing still laid out for 320 x 180
        // would run past the 9216 bytes of the 64 x 36 frame into the guard bytes.
        filter.SetFrame(size.first, size.second);
        EXPECT_EQ(filter.RunAt(2000), 0);
        EXPECT_TRUE(filter.Touched()) << size.first;
        EXPECT_TRUE(filter.GuardsIntact()) << size.first;
    }
    filter.Deinit();
}

TEST(VirtualDubFilters, CopiedInstancesOwnTheirObjects)
{
    VirtualDubHost host;
    ASSERT_TRUE(host.Register());
    sltest::CScratchFolder folder;
    std::wstring path = folder.Write(L"cue.ass", Script("0:00:01.00", "0:00:05.00"));
    FilterInstance original(host, kTextFilter);
    ASSERT_EQ(original.Init(), 0);
    original.CallScript(Narrow(path), 1);
    FilterInstance copy(host, kTextFilter);
    // The copy never gets an Init call: copyProc alone turns its 0xCC bytes into a working
    // instance.
    original.definition.copyProc(&original.fa, &original.functions, copy.data.data());
    // Equal bytes would mean both instances share one object, which original.Deinit() below would
    // take away from the copy. Untouched 0xCC bytes would differ too, so the script text is
    // compared as well.
    EXPECT_NE(std::memcmp(original.data.data(), copy.data.data(), copy.data.size()), 0);
    EXPECT_EQ(copy.ScriptString(), original.ScriptString());
    original.Deinit();
    EXPECT_EQ(copy.RunAt(2000), 0);
    EXPECT_TRUE(copy.Touched());
    copy.Deinit();
}

TEST(VirtualDubFilters, DeinitTwiceAndProceduresAfterIt)
{
    VirtualDubHost host;
    ASSERT_TRUE(host.Register());
    FilterInstance filter(host, kBitmapFilter);
    ASSERT_EQ(filter.Init(), 0);
    filter.Deinit();
    filter.Deinit();
    // Without an object the procedures answer 1 where a run normally gives 0, and the text
    // procedures leave the buffer alone.
    EXPECT_EQ(filter.RunAt(1000), 1);
    EXPECT_EQ(filter.definition.paramProc(&filter.fa, &filter.functions), 1);
    EXPECT_EQ(filter.definition.configProc(&filter.fa, &filter.functions, nullptr), 1);
    EXPECT_EQ(filter.String(), std::string(512, 'x'));
    bool ok = true;
    filter.ScriptString(512, &ok);
    EXPECT_FALSE(ok);
    // The script function makes a new object after deinit.
    sltest::CScratchFolder folder;
    filter.CallScript(Narrow(folder.File(L"missing.idx")), 0);
    EXPECT_EQ(filter.String(), " (no subtitle file)");
    filter.Deinit();
}

TEST(VirtualDubFilters, TextsStayInsideTheHostsBuffers)
{
    VirtualDubHost host;
    ASSERT_TRUE(host.Register());
    sltest::CScratchFolder folder;
    // The name alone is longer than the 128 bytes allowed for the display text, so stringProc has
    // to cut it.
    std::wstring longName(200, L'n');
    std::wstring path = folder.Write(longName + L".ass", Script("0:00:01.00", "0:00:05.00"));
    FilterInstance filter(host, kTextFilter);
    ASSERT_EQ(filter.Init(), 0);
    filter.CallScript(Narrow(path), 1);
    std::string shown = filter.String();
    EXPECT_LT(shown.size(), 128u);
    EXPECT_EQ(shown.substr(0, 2), " (");

    char small[12];
    std::memset(small, 'x', sizeof small);
    // Told 8 bytes of 12, the procedure may write 7 characters and a terminator; small[8] is the
    // first byte it must not touch.
    filter.definition.stringProc2(&filter.fa, &filter.functions, small, 8);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(small[8], 'x');

    bool ok = true;
    EXPECT_EQ(filter.ScriptString(32, &ok), "");
    EXPECT_FALSE(ok); // a cut script call would not parse
    EXPECT_TRUE(filter.ScriptString(1024, &ok).size() > 200);
    EXPECT_TRUE(ok);
    filter.Deinit();
}

} // namespace
