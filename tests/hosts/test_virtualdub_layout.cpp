// The VirtualDub records as the host lays them out: every offset the
// filters read or write, and the sizes the host checks or steps by.
#include <cstddef>

#include <gtest/gtest.h>

#include "hosts/virtualdub_api.h"

namespace {

using namespace sl::vd;

// Compares the compiled layout of the records shared with the host against fixed numbers, so a
// reordered, resized or repacked field fails here. SL_FIELD builds one FieldOffset per checked
// field, and the first test walks that table; the second checks whole sizes and two script type
// tags. The numbers hold for a build with 4-byte pointers.
struct FieldOffset {
    const char* field;
    size_t actual;
    size_t expected;
};

// Takes the label and the real offset from the same two names, so they cannot drift apart:
// FilterDefinition and name give "FilterDefinition.name" and offsetof(FilterDefinition, name),
// next to the expected 12.
#define SL_FIELD(record, field, offset) {#record "." #field, offsetof(record, field), offset}

// Gaps between listed offsets are space the table does not name: in FilterActivation, src at 12 is
// followed by last at 20, so the 4 bytes at 16 go unlisted.
const FieldOffset kOffsets[] = {
    SL_FIELD(FilterDefinition, next, 0),
    SL_FIELD(FilterDefinition, prev, 4),
    SL_FIELD(FilterDefinition, module, 8),
    SL_FIELD(FilterDefinition, name, 12),
    SL_FIELD(FilterDefinition, desc, 16),
    SL_FIELD(FilterDefinition, maker, 20),
    SL_FIELD(FilterDefinition, privateData, 24),
    SL_FIELD(FilterDefinition, instDataSize, 28),
    SL_FIELD(FilterDefinition, initProc, 32),
    SL_FIELD(FilterDefinition, deinitProc, 36),
    SL_FIELD(FilterDefinition, runProc, 40),
    SL_FIELD(FilterDefinition, paramProc, 44),
    SL_FIELD(FilterDefinition, configProc, 48),
    SL_FIELD(FilterDefinition, stringProc, 52),
    SL_FIELD(FilterDefinition, startProc, 56),
    SL_FIELD(FilterDefinition, endProc, 60),
    SL_FIELD(FilterDefinition, scriptObject, 64),
    SL_FIELD(FilterDefinition, scriptStringProc, 68),
    SL_FIELD(FilterDefinition, stringProc2, 72),
    SL_FIELD(FilterDefinition, serializeProc, 76),
    SL_FIELD(FilterDefinition, deserializeProc, 80),
    SL_FIELD(FilterDefinition, copyProc, 84),
    SL_FIELD(FilterActivation, filter, 0),
    SL_FIELD(FilterActivation, filterData, 4),
    SL_FIELD(FilterActivation, dst, 8),
    SL_FIELD(FilterActivation, src, 12),
    SL_FIELD(FilterActivation, last, 20),
    SL_FIELD(FilterActivation, x1, 24),
    SL_FIELD(FilterActivation, pfsi, 40),
    SL_FIELD(FilterActivation, ifp, 44),
    SL_FIELD(VFBitmap, data, 4),
    SL_FIELD(VFBitmap, palette, 8),
    SL_FIELD(VFBitmap, depth, 12),
    SL_FIELD(VFBitmap, w, 16),
    SL_FIELD(VFBitmap, h, 20),
    SL_FIELD(VFBitmap, pitch, 24),
    SL_FIELD(VFBitmap, modulo, 28),
    SL_FIELD(VFBitmap, size, 32),
    SL_FIELD(VFBitmap, offset, 36),
    SL_FIELD(VFBitmap, flags, 40),
    SL_FIELD(VFBitmap, hdc, 44),
    SL_FIELD(FilterStateInfo, currentFrame, 0),
    SL_FIELD(FilterStateInfo, sourceFrameMs, 16),
    SL_FIELD(FilterStateInfo, destFrameMs, 20),
    SL_FIELD(FilterFunctions, addFilter, 0),
    SL_FIELD(FilterFunctions, removeFilter, 4),
    SL_FIELD(FilterFunctions, getHostVersionInfo, 32),
    SL_FIELD(CScriptValue, type, 0),
    SL_FIELD(CScriptValue, thisPtr, 4),
    SL_FIELD(CScriptValue, u, 8),
    SL_FIELD(CScriptValue, lpVoid, 16),
    SL_FIELD(ScriptFunctionDef, function, 0),
    SL_FIELD(ScriptFunctionDef, name, 4),
    SL_FIELD(ScriptFunctionDef, argList, 8),
    SL_FIELD(CScriptObject, lookup, 0),
    SL_FIELD(CScriptObject, functions, 4),
    SL_FIELD(CScriptObject, objects, 8),
};

#undef SL_FIELD

TEST(VirtualDubLayout, FieldOffsets)
{
    // EXPECT_EQ lets the loop go on after a mismatch, so one run names every field that moved.
    for (const FieldOffset& f : kOffsets)
        EXPECT_EQ(f.actual, f.expected) << f.field;
}

TEST(VirtualDubLayout, RecordSizes)
{
    // Sizes catch what offsets cannot, such as a field added at the end: copyProc at 84 plus 4
    // bytes makes 88.
    EXPECT_EQ(sizeof(FilterDefinition), 88u);
    EXPECT_EQ(sizeof(VFBitmap), 48u);
    EXPECT_EQ(sizeof(FilterStateInfo), 24u);
    EXPECT_EQ(sizeof(FilterFunctions), 36u);
    EXPECT_EQ(sizeof(CScriptValue), 24u); // the step between script arguments
    EXPECT_EQ(sizeof(ScriptFunctionDef), 12u);
    EXPECT_EQ(sizeof(CScriptObject), 12u);
    // The tags cross the interface as plain numbers, so renumbering the enumerators would make
    // arguments be read as the wrong type.
    EXPECT_EQ(CScriptValue::Str, 3);
    EXPECT_EQ(CScriptValue::Int, 1);
}

} // namespace
