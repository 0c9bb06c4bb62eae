// The VirtualDub video filter interface (filter module version 8), declared
// here from its public description: the records the host and a filter
// module exchange, laid out as the host's compiler lays them out (32-bit,
// natural alignment, every procedure __cdecl). Only what Sublayer's two
// filters use is named; the rest of each record is kept as padding so that
// the offsets hold. tests/hosts/test_virtualdub_layout.cpp pins every one.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace sl::vd {

struct FilterDefinition;
struct FilterActivation;
struct FilterFunctions;
struct FilterModule;
struct CScriptObject;
struct CScriptValue;

// The module record the host keeps per loaded module; opaque to filters.
struct FilterModule {
    FilterModule* next;
    FilterModule* prev;
    HINSTANCE module;
    void* initProc;
    void* deinitProc;
};

// A frame buffer. The host's bitmap class has a table of virtual functions
// first, which a filter never calls.
struct VFBitmap {
    void* hostTable;
    uint32_t* data; // the bottom row of a bottom-up 32-bit frame
    uint32_t* palette;
    int32_t depth;
    int32_t w;
    int32_t h;
    int32_t pitch;  // bytes from one row to the next in memory
    int32_t modulo; // pitch minus the bytes of a row's pixels
    int32_t size;
    int32_t offset;
    uint32_t flags;
    HDC hdc;
};

struct FilterStateInfo {
    int32_t currentFrame;
    int32_t microsecsPerFrame;
    int32_t currentSourceFrame;
    int32_t microsecsPerSourceFrame;
    int32_t sourceFrameMs; // the source frame's time in milliseconds
    int32_t destFrameMs;
};

struct FilterActivation {
    FilterDefinition* filter;
    void* filterData; // the instance data: inst_data_size bytes
    VFBitmap* dst;    // references in the host's declaration
    VFBitmap* src;
    VFBitmap* reserved0;
    VFBitmap* last;
    uint32_t x1, y1, x2, y2;
    FilterStateInfo* pfsi;
    void* ifp;
    void* ifp2;
};

using AddFilterProc = FilterDefinition* (__cdecl*)(FilterModule* module, FilterDefinition* definition, int size);
using RemoveFilterProc = void(__cdecl*)(FilterDefinition* handle);

struct FilterFunctions {
    AddFilterProc addFilter;
    RemoveFilterProc removeFilter;
    void* isFpuEnabled;
    void* isMmxEnabled;
    void* initVTables;
    void* exceptOutOfMemory;
    void* except;
    void* getCpuFlags;
    void* getHostVersionInfo;
};

using FilterInitProc = int(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterDeinitProc = void(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterRunProc = int(__cdecl*)(const FilterActivation* fa, const FilterFunctions* ff);
using FilterParamProc = long(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterConfigProc = int(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff, HWND parent);
using FilterStringProc = void(__cdecl*)(const FilterActivation* fa, const FilterFunctions* ff, char* buffer);
using FilterStartProc = int(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterEndProc = int(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff);
using FilterScriptStringProc = bool(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff, char* buffer,
                                              int length);
using FilterStringProc2 = void(__cdecl*)(const FilterActivation* fa, const FilterFunctions* ff, char* buffer,
                                         int length);
using FilterSerializeProc = long(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff, char* buffer,
                                           int length);
using FilterDeserializeProc = void(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff, const char* buffer,
                                             int length);
// Fills the new instance data at dst when the host clones an instance.
using FilterCopyProc = void(__cdecl*)(FilterActivation* fa, const FilterFunctions* ff, void* dst);

// paramProc's answer: the filter draws into the source buffer in place.
constexpr long kFilterParamInPlace = 0;

// 22 pointer-sized fields: the size given to addFilter.
struct FilterDefinition {
    FilterDefinition* next;
    FilterDefinition* prev;
    FilterModule* module;
    const char* name;
    const char* desc;
    const char* maker;
    void* privateData;
    int instDataSize;
    FilterInitProc initProc;
    FilterDeinitProc deinitProc;
    FilterRunProc runProc;
    FilterParamProc paramProc;
    FilterConfigProc configProc;
    FilterStringProc stringProc;
    FilterStartProc startProc;
    FilterEndProc endProc;
    CScriptObject* scriptObject;
    FilterScriptStringProc scriptStringProc;
    FilterStringProc2 stringProc2;
    FilterSerializeProc serializeProc;
    FilterDeserializeProc deserializeProc;
    FilterCopyProc copyProc;
};

// A script value; strings are handles (a pointer to the text pointer).
struct CScriptValue {
    enum Type : int32_t { Void, Int, PInt, Str, Array, Object, FunctionName, Function, VarLv, Long, Double };
    Type type;
    CScriptObject* thisPtr;
    union {
        int32_t i;
        char** s;
        int64_t l;
        double d;
    } u;
    void* lpVoid;
};

// A script function of a filter: its object pointer is the instance's
// FilterActivation.
using ScriptVoidFunction = void(__cdecl*)(void* interpreter, void* activation, CScriptValue* argv, int argc);

struct ScriptFunctionDef {
    ScriptVoidFunction function;
    const char* name;
    // The return type then the argument types: "0s" returns nothing and
    // takes a string, "0si" a string and an integer.
    const char* argList;
};

struct CScriptObject {
    void* lookup;
    const ScriptFunctionDef* functions; // ends with a row of nulls
    void* objects;
};

// The host's filter interface versions this module is built for.
constexpr int kFilterModuleVersion = 8;
constexpr int kFilterModuleCompatibleVersion = 4;

} // namespace sl::vd
