/*
 * Loads the built DLL once, creates objects through its exported class factory without COM's
 * registry lookup, and counts the pixels that differ between two frames.
 */
#include "tests/tools/play_test_overlay.h"

#include "filters/subtitle_overlay_filter.h"

#include <algorithm>
#include <cstring>

namespace sltest {

namespace {
using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
} // namespace

HMODULE BuiltSublayerDll()
{
    static HMODULE dll = LoadLibraryW(SL_TEST_DLL_PATH);
    return dll;
}

HRESULT CreateFromBuiltDll(REFCLSID clsid, REFIID iid, void** object)
{
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(BuiltSublayerDll(), "DllGetClassObject")));
    // A DLL without the export gives E_FAIL, and *object is left untouched.
    if (!getClassObject)
        return E_FAIL;
    IClassFactory* factory = nullptr;
    HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr))
        return hr;
    // The factory is needed only for this call, so its reference is dropped whether or not the
    // instance was made.
    hr = factory->CreateInstance(nullptr, iid, object);
    factory->Release();
    return hr;
}

HRESULT CreateBuiltOverlay(IBaseFilter** filter)
{
    return CreateFromBuiltDll(sl::CLSID_SubtitleOverlayFilter, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

size_t ChangedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    size_t common = std::min(a.size(), b.size()) / 4;
    // Pixels beyond the shorter frame count as changed from the start: frames of 12 and 10 pixels
    // begin at 2.
    size_t changed = (std::max(a.size(), b.size()) / 4) - common;
    // Three of the four bytes are compared, so a difference in the fourth byte alone does not
    // count.
    for (size_t i = 0; i < common; ++i)
        changed += std::memcmp(&a[i * 4], &b[i * 4], 3) != 0 ? 1 : 0;
    return changed;
}

} // namespace sltest
