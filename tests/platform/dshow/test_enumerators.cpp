// Pin and media-type enumerators: Next, Skip, Reset and Clone, the
// references they hold, and going out of step when the list changes.
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_input_pin.h"
#include "tests/support/dshow_test_filters.h"

#include <uuids.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

// Checks the enumerators that the base filter and base pin hand out, using a small filter whose
// pin list can grow in the middle of a test. The filter owns its pins and lends them its critical
// section, and each pin offers a chosen number of media types that differ by position. Adding a
// pin or raising a pin's type version puts enumerators taken earlier out of step until they are
// reset. The tests release every pin and free every media type they are given.
class CCountedPin : public sl::CBaseInputPin {
public:
    CCountedPin(sl::CBaseFilter* filter, CRITICAL_SECTION* lock, const wchar_t* name, int types)
        : CBaseInputPin(filter, lock, name), m_types(types)
    {
    }
    HRESULT CheckMediaType(const sl::CMediaType*) override { return S_OK; }
    HRESULT GetMediaType(int position, sl::CMediaType* type) override
    {
        // A position outside the list leaves the type untouched. The code returned is a success
        // code, so callers have to compare it and cannot rely on FAILED.
        if (position < 0 || position >= m_types)
            return VFW_S_NO_MORE_ITEMS;
        *type = sltest::MakeVideoType(MEDIASUBTYPE_RGB32, 16 * (position + 1), 8, 32, BI_RGB);
        return S_OK;
    }
    int m_types;
};

class CPinListFilter : public sl::CBaseFilter {
public:
    // The base constructor runs before m_lock is initialised and is given only its address.
    // Nothing may enter the section until the body has run.
    CPinListFilter() : CBaseFilter(L"pins", nullptr, &m_lock, GUID_NULL)
    {
        InitializeCriticalSection(&m_lock);
    }
    ~CPinListFilter() override
    {
        // The pins hold a pointer to m_lock, so they have to go first. Left to the member's own
        // destruction, they would go after this body, when the section is already deleted.
        m_pins.clear();
        DeleteCriticalSection(&m_lock);
    }
    void AddPin(const wchar_t* name, int types)
    {
        m_pins.push_back(std::make_unique<CCountedPin>(this, &m_lock, name, types));
        // An enumerator taken before this change answers VFW_E_ENUM_OUT_OF_SYNC from now on.
        IncrementPinVersion();
    }
    int GetPinCount() override { return static_cast<int>(m_pins.size()); }
    // The pointer is lent without a reference added, and a position outside the list gives null.
    sl::CBasePin* GetPin(int n) override
    {
        return n >= 0 && n < GetPinCount() ? m_pins[static_cast<size_t>(n)].get() : nullptr;
    }
    // There is no range check here, unlike in GetPin, so n must name an existing pin.
    CCountedPin* Pin(int n) { return m_pins[static_cast<size_t>(n)].get(); }
    // Release returns the count that is left, so the pair reads it without changing it.
    ULONG References()
    {
        AddRef();
        return Release();
    }

private:
    CRITICAL_SECTION m_lock;
    std::vector<std::unique_ptr<CCountedPin>> m_pins;
};

std::wstring NameOf(IPin* pin)
{
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    // QueryPinInfo hands over the filter with a reference of its own. Kept, it would upset the
    // counts the tests compare. The zeroed structure leaves null here if the call fails.
    if (info.pFilter)
        info.pFilter->Release();
    return info.achName;
}

TEST(DshowEnumerators, PinsNextSkipResetClone)
{
    auto* filter = new CPinListFilter;
    filter->AddRef();
    for (const wchar_t* name : {L"a", L"b", L"c"})
        filter->AddPin(name, 0);
    // The baseline includes the test's own reference, taken above and given back on the last line.
    ULONG base = filter->References();

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.GetAddressOf()), S_OK);
    EXPECT_EQ(filter->References(), base + 1) << "the enumerator keeps the filter";

    IPin* got[4] = {};
    ULONG fetched = 0;
    ASSERT_EQ(pins->Next(2, got, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(NameOf(got[0]), L"a");
    EXPECT_EQ(NameOf(got[1]), L"b");
    got[0]->Release();
    got[1]->Release();

    // The clone is taken at position 2 of 3. The original then runs to the end, which must not
    // move the clone.
    ComPtr<IEnumPins> clone;
    ASSERT_EQ(pins->Clone(clone.GetAddressOf()), S_OK);
    ASSERT_EQ(pins->Next(4, got, &fetched), S_FALSE) << "fewer left than asked";
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(NameOf(got[0]), L"c");
    got[0]->Release();
    EXPECT_EQ(pins->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG) << "a count needs its out-pointer";

    // The clone continues from where the original was when cloned.
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(NameOf(got[0]), L"c");
    got[0]->Release();

    ASSERT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(2), S_OK);
    // Only one pin is left after the first two, so the second Skip falls short.
    EXPECT_EQ(pins->Skip(2), S_FALSE);
    EXPECT_EQ(pins->Next(1, got, nullptr), S_FALSE) << "Skip past the end stops at the end";
    pins->Reset();
    // Skipping exactly to the end still counts as full success; only going beyond it gives
    // S_FALSE.
    EXPECT_EQ(pins->Skip(3), S_OK);

    // Both enumerators have to go before the count can return to its baseline.
    pins.Reset();
    clone.Reset();
    EXPECT_EQ(filter->References(), base);
    filter->Release();
}

TEST(DshowEnumerators, APinListChangeNeedsAReset)
{
    auto* filter = new CPinListFilter;
    filter->AddRef();
    filter->AddPin(L"a", 0);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(pins.GetAddressOf()), S_OK);
    // The list changes while the enumerator is alive, so Next, Skip and Clone must all refuse
    // until the Reset below.
    filter->AddPin(L"b", 0);
    IPin* got = nullptr;
    EXPECT_EQ(pins->Next(1, &got, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
    ComPtr<IEnumPins> clone;
    EXPECT_EQ(pins->Clone(clone.GetAddressOf()), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(clone.Get(), nullptr);
    pins->Reset();
    // Two pins can be skipped only if Reset took in the new list, as there was one pin when the
    // enumerator was made.
    EXPECT_EQ(pins->Skip(2), S_OK);
    pins.Reset();
    filter->Release();
}

TEST(DshowEnumerators, MediaTypesAreCopiesTheCallerFrees)
{
    auto* filter = new CPinListFilter;
    filter->AddRef();
    filter->AddPin(L"in", 3);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(filter->Pin(0)->EnumMediaTypes(types.GetAddressOf()), S_OK);
    AM_MEDIA_TYPE* got[3] = {};
    ULONG fetched = 0;
    ASSERT_EQ(types->Next(3, got, &fetched), S_OK);
    ASSERT_EQ(fetched, 3u);
    for (int i = 0; i < 3; ++i) {
        // The expected type is asked of the pin directly, so a wrong order in the enumerator would
        // show as well as a wrong type.
        sl::CMediaType expected;
        filter->Pin(0)->GetMediaType(i, &expected);
        EXPECT_TRUE(sl::MediaTypesEqual(*got[i], expected)) << i;
        // The caller owns each returned structure, and got[i] must not be used after this.
        sl::DeleteMediaType(got[i]);
    }
    EXPECT_EQ(types->Next(1, got, nullptr), S_FALSE);
    types->Reset();
    EXPECT_EQ(types->Skip(3), S_OK);
    EXPECT_EQ(types->Skip(1), S_FALSE);

    // A pin whose preferred types change tells its enumerators.
    types->Reset();
    filter->Pin(0)->IncrementTypeVersion();
    EXPECT_EQ(types->Next(1, got, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    types.Reset();
    filter->Release();
}

} // namespace
