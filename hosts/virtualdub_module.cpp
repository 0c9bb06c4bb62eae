// The two VirtualDub filter definitions and the procedures the host calls
// through them. The host allocates each instance's data (one pointer: the
// filter object) and hands it back in every call; every procedure catches
// everything, as nothing may unwind into the host.
#include "hosts/virtualdub_module.h"

#include <cstring>
#include <new>

#include "hosts/virtualdub_subtitle_filter.h"
#include "platform/hresult_error.h"
#include "platform/wide_string.h"

namespace sl {

namespace {

using vd::CScriptValue;
using vd::FilterActivation;
using vd::FilterFunctions;

// A conservative size for the host's buffer of the filter-list text, which
// stringProc is given without a length.
constexpr int kStringProcBytes = 128;

// Views the host's instance data as one pointer to the filter object and returns it by reference,
// so callers can read or replace it. Neither fa nor filterData is checked here: every caller must
// have tested both. The reference is writable even through a const activation, as the const covers
// the record and not the memory filterData points to.
CVirtualDubSubtitleFilter*& Slot(const FilterActivation* fa)
{
    return *static_cast<CVirtualDubSubtitleFilter**>(fa->filterData);
}

// The checked way to the object: null for a missing activation or missing instance data, and also
// when the slot is empty after a deinit or a failed reload. Callers therefore need only one null
// test.
CVirtualDubSubtitleFilter* ObjectOf(const FilterActivation* fa)
{
    return fa && fa->filterData ? Slot(fa) : nullptr;
}

// Puts object (or null) into the instance, destroying what was there.
void Replace(const FilterActivation* fa, CVirtualDubSubtitleFilter* object)
{
    // The slot changes before the delete, so it never points at an object whose destructor is
    // running.
    CVirtualDubSubtitleFilter* old = Slot(fa);
    Slot(fa) = object;
    delete old;
}

// A script string is a pointer to the text pointer, so both levels are tested, and the type first
// because the union holds a pointer only for Str. Anything else gives an empty path, the same one
// a fresh instance starts with.
std::wstring ScriptPath(const CScriptValue& value)
{
    if (value.type != CScriptValue::Str || !value.u.s || !*value.u.s)
        return L"";
    return CodePageToWide(*value.u.s, CP_ACP);
}

// Shared body of the two init procedures: builds an Object in the slot and returns 0, or 1 on
// failure. Whatever the slot held is overwritten, not deleted, since the memory is new from the
// host and holds no object yet.
template <class Object, class... Args>
int InitWith(FilterActivation* fa, Args... args)
{
    return GuardValue<int>(1, [&] {
        if (!fa || !fa->filterData)
            return 1;
        // Emptied first: if the constructor or the allocation throws, later calls find null
        // instead of leftover bytes taken for a pointer.
        Slot(fa) = nullptr;
        Slot(fa) = new Object(args...);
        return 0;
    });
}

int __cdecl InitBitmap(FilterActivation* fa, const FilterFunctions*)
{
    return InitWith<CVirtualDubBitmapSubtitleFilter>(fa, std::wstring());
}

int __cdecl InitText(FilterActivation* fa, const FilterFunctions*)
{
    return InitWith<CVirtualDubTextSubtitleFilter>(fa, std::wstring(), int(DEFAULT_CHARSET));
}

void __cdecl Deinit(FilterActivation* fa, const FilterFunctions*)
{
    GuardValue<int>(0, [&] {
        // Cleared, so that a second deinit or a later script call finds
        // nothing to delete again.
        if (fa && fa->filterData)
            Replace(fa, nullptr);
        return 0;
    });
}

int __cdecl RunProc(const FilterActivation* fa, const FilterFunctions*)
{
    return GuardValue<int>(1, [&] {
        CVirtualDubSubtitleFilter* object = ObjectOf(fa);
        return object ? object->Run(*fa) : 1;
    });
}

// Without an object the answer is 1, which differs from kFilterParamInPlace (0), so the host is
// not told that the filter draws in place.
long __cdecl ParamProc(FilterActivation* fa, const FilterFunctions*)
{
    return GuardValue<long>(1, [&] {
        CVirtualDubSubtitleFilter* object = ObjectOf(fa);
        return object ? object->Param(*fa) : 1L;
    });
}

int __cdecl ConfigProc(FilterActivation* fa, const FilterFunctions*, HWND parent)
{
    return GuardValue<int>(1, [&] {
        CVirtualDubSubtitleFilter* object = ObjectOf(fa);
        return object ? object->Config(*fa, parent) : 1;
    });
}

void __cdecl StringProc2(const FilterActivation* fa, const FilterFunctions*, char* buffer, int length)
{
    GuardValue<int>(0, [&] {
        if (CVirtualDubSubtitleFilter* object = ObjectOf(fa))
            object->String(buffer, length);
        return 0;
    });
}

// The older form of the call, with no length: it passes kStringProcBytes (128) as the limit and
// relies on the guard inside StringProc2.
void __cdecl StringProc(const FilterActivation* fa, const FilterFunctions* ff, char* buffer)
{
    StringProc2(fa, ff, buffer, kStringProcBytes);
}

bool __cdecl ScriptStringProc(FilterActivation* fa, const FilterFunctions*, char* buffer, int length)
{
    return GuardValue<bool>(false, [&] {
        CVirtualDubSubtitleFilter* object = ObjectOf(fa);
        return object ? object->ScriptString(buffer, length) : false;
    });
}

// The host copies an instance's data when it clones the filter: each copy
// needs its own object, or the two would delete one object twice.
void __cdecl CopyProc(FilterActivation* fa, const FilterFunctions*, void* dst)
{
    GuardValue<int>(0, [&] {
        if (!dst)
            return 0;
        auto& copy = *static_cast<CVirtualDubSubtitleFilter**>(dst);
        // Emptied before cloning, so that a source without an object, or a Clone that throws,
        // leaves the copy empty instead of sharing the source's pointer.
        copy = nullptr;
        if (CVirtualDubSubtitleFilter* object = ObjectOf(fa))
            copy = object->Clone();
        return 0;
    });
}

// Shared body of the script functions: swaps the instance's object for a new one built from the
// script's arguments. The interpreter passes the instance's FilterActivation as an untyped
// pointer.
template <class Object, class... Args>
void ReloadWith(void* activation, Args... args)
{
    GuardValue<int>(0, [&] {
        auto* fa = static_cast<FilterActivation*>(activation);
        if (!fa || !fa->filterData)
            return 0;
        Replace(fa, nullptr); // the old object's worker stops first
        // Replace has already emptied the slot, so a failed allocation or a throwing constructor
        // leaves null there; RunProc then returns 1 until a later script call succeeds.
        Slot(fa) = new (std::nothrow) Object(args...);
        return 0;
    });
}

void __cdecl ScriptConfigBitmap(void*, void* activation, CScriptValue* argv, int argc)
{
    if (!argv || argc < 1)
        return;
    ReloadWith<CVirtualDubBitmapSubtitleFilter>(activation, ScriptPath(argv[0]));
}

void __cdecl ScriptConfigText(void*, void* activation, CScriptValue* argv, int argc)
{
    if (!argv || argc < 2)
        return;
    // The integer is read only when the value's type is Int; another type falls back to
    // DEFAULT_CHARSET, as in InitText.
    int charset = argv[1].type == CScriptValue::Int ? argv[1].u.i : int(DEFAULT_CHARSET);
    ReloadWith<CVirtualDubTextSubtitleFilter>(activation, ScriptPath(argv[0]), charset);
}

const vd::ScriptFunctionDef kBitmapScriptFunctions[] = {
    {ScriptConfigBitmap, kVirtualDubScriptFunction, "0s"},
    {nullptr, nullptr, nullptr},
};
const vd::ScriptFunctionDef kTextScriptFunctions[] = {
    {ScriptConfigText, kVirtualDubScriptFunction, "0si"},
    {nullptr, nullptr, nullptr},
};

vd::CScriptObject g_bitmapScriptObject = {nullptr, kBitmapScriptFunctions, nullptr};
vd::CScriptObject g_textScriptObject = {nullptr, kTextScriptFunctions, nullptr};

// Fills the fields both filters share; the procedures left out stay null from the zero
// initialisation. Only the name, description, init procedure and script object differ, because
// after init every call goes through the object's virtual or common interface.
vd::FilterDefinition MakeDefinition(const char* name, const char* desc, vd::FilterInitProc init,
                                    vd::CScriptObject* script)
{
    vd::FilterDefinition d = {};
    d.name = name;
    d.desc = desc;
    d.maker = "Sublayer";
    // One pointer, 4 bytes in a 32-bit host: exactly what Slot reads and writes.
    d.instDataSize = sizeof(CVirtualDubSubtitleFilter*);
    d.initProc = init;
    d.deinitProc = Deinit;
    d.runProc = RunProc;
    d.paramProc = ParamProc;
    d.configProc = ConfigProc;
    d.stringProc = StringProc;
    d.scriptObject = script;
    d.scriptStringProc = ScriptStringProc;
    d.stringProc2 = StringProc2;
    d.copyProc = CopyProc;
    return d;
}

vd::FilterDefinition g_bitmapDefinition =
    MakeDefinition("Sublayer DVD subtitles", "Draws a DVD subtitle index file over the video, reloading it when it "
                                             "changes.",
                   InitBitmap, &g_bitmapScriptObject);
vd::FilterDefinition g_textDefinition =
    MakeDefinition("Sublayer text subtitles", "Draws a text subtitle file over the video, reloading it when it "
                                              "changes.",
                   InitText, &g_textScriptObject);

// What addFilter returned for each definition, kept for removeFilter at unload; null while not
// registered.
vd::FilterDefinition* g_bitmapHandle = nullptr;
vd::FilterDefinition* g_textHandle = nullptr;

} // namespace

} // namespace sl

extern "C" int __cdecl VirtualdubFilterModuleInit2(sl::vd::FilterModule* module, const sl::vd::FilterFunctions* ff,
                                                   int* version, int* compatibleVersion)
{
    using namespace sl;
    return GuardValue<int>(1, [&] {
        if (!ff || !ff->addFilter || !version || !compatibleVersion)
            return 1;
        // The size tells the host how much of the record is present: 22 pointer-sized fields, 88
        // bytes in a 32-bit build. The definitions are globals, so they outlive this call.
        g_bitmapHandle = ff->addFilter(module, &g_bitmapDefinition, sizeof(vd::FilterDefinition));
        if (!g_bitmapHandle)
            return 1;
        g_textHandle = ff->addFilter(module, &g_textDefinition, sizeof(vd::FilterDefinition));
        if (!g_textHandle)
            return 1;
        *version = vd::kFilterModuleVersion;
        *compatibleVersion = vd::kFilterModuleCompatibleVersion;
        return 0;
    });
}

// Each handle is tested on its own, since module init may have stopped after registering only the
// first filter.
extern "C" void __cdecl VirtualdubFilterModuleDeinit(sl::vd::FilterModule*, const sl::vd::FilterFunctions* ff)
{
    using namespace sl;
    GuardValue<int>(0, [&] {
        if (!ff || !ff->removeFilter)
            return 0;
        if (g_textHandle)
            ff->removeFilter(g_textHandle);
        if (g_bitmapHandle)
            ff->removeFilter(g_bitmapHandle);
        // Cleared so that a second call removes nothing twice.
        g_textHandle = g_bitmapHandle = nullptr;
        return 0;
    });
}
