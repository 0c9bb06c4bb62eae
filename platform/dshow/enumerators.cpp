/*
 * Implements the COM enumerators for a filter's pins and a pin's media types with one template,
 * CEnumerator, over two small source adapters. The adapter supplies the version, the count and
 * single items, while the template keeps the position and the COM rules. An enumerator remembers
 * the list version it started from, and Next, Skip and Clone refuse to work once the source
 * reports another, until Reset takes over the current one.
 */
#include "platform/dshow/enumerators.h"

#include "platform/com_object.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"
#include "platform/dshow/media_type.h"
#include "platform/hresult_error.h"

#include <new>

namespace sl {

namespace {

// What the shared enumerator needs of its source: the list version, the
// item count and one item with a reference (or copy) for the caller.
struct PinSource {
    using Interface = IEnumPins;
    using Item = IPin*;
    static constexpr const IID* iid = &IID_IEnumPins;
    CBaseFilter* owner;
    IUnknown* Keeper() const { return owner; }
    LONG Version() const { return owner->GetPinVersion(); }
    ULONG Count() const
    {
        int count = owner->GetPinCount();
        return count > 0 ? static_cast<ULONG>(count) : 0;
    }
    bool Fetch(ULONG position, Item* item) const
    {
        CBasePin* pin = owner->GetPin(static_cast<int>(position));
        if (!pin)
            return false;
        // This reference belongs to whoever called Next, who must release the pin.
        pin->AddRef();
        *item = pin;
        return true;
    }
};

struct MediaTypeSource {
    using Interface = IEnumMediaTypes;
    using Item = AM_MEDIA_TYPE*;
    static constexpr const IID* iid = &IID_IEnumMediaTypes;
    CBasePin* owner;
    IUnknown* Keeper() const { return owner; }
    LONG Version() const { return owner->GetMediaTypeVersion(); }
    // The pin has no count to ask for, so positions are probed until GetMediaType returns
    // something other than S_OK. A pin with types at 0 and 1 is asked three times and gives 2. The
    // limit keeps the position within the range of int.
    ULONG Count() const
    {
        ULONG count = 0;
        CMediaType type;
        while (count < 0x7FFFFFFF && owner->GetMediaType(static_cast<int>(count), &type) == S_OK) {
            type.Clear();
            ++count;
        }
        return count;
    }
    bool Fetch(ULONG position, Item* item) const
    {
        CMediaType type;
        if (position > 0x7FFFFFFF || owner->GetMediaType(static_cast<int>(position), &type) != S_OK)
            return false;
        *item = CreateMediaType(&type);
        if (!*item)
            throw std::bad_alloc();
        return true;
    }
};

// Source is copied by value and holds only a raw pointer. The reference that keeps the owner alive
// is taken in the constructor and dropped in the destructor, once per enumerator, clones included.
template <class Source>
class CEnumerator : public CUnknown, public Source::Interface {
public:
    using Item = typename Source::Item;

    CEnumerator(Source source, ULONG position, LONG version)
        : m_source(source), m_position(position), m_version(version)
    {
        m_source.Keeper()->AddRef();
    }
    ~CEnumerator() override { m_source.Keeper()->Release(); }

    SL_DECLARE_IUNKNOWN

    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override
    {
        if (object && IsEqualIID(iid, *Source::iid))
            return GetInterface(static_cast<typename Source::Interface*>(this), object);
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override
    {
        return GuardHResult([&]() -> HRESULT {
            if (fetched)
                *fetched = 0;
            if (!items)
                return E_POINTER;
            // Without a count out-pointer only one item may be asked for.
            if (!fetched && count != 1)
                return E_INVALIDARG;
            if (OutOfSync())
                return VFW_E_ENUM_OUT_OF_SYNC;
            ULONG done = 0;
            // The position advances with each item, so a short read leaves it at the end. With 3
            // items and the position at 2, Next(2) stores one item, sets *fetched to 1, moves to 3
            // and returns S_FALSE.
            while (done < count && m_source.Fetch(m_position, &items[done])) {
                ++done;
                ++m_position;
            }
            if (fetched)
                *fetched = done;
            return done == count ? S_OK : S_FALSE;
        });
    }

    STDMETHODIMP Skip(ULONG count) override
    {
        return GuardHResult([&]() -> HRESULT {
            if (OutOfSync())
                return VFW_E_ENUM_OUT_OF_SYNC;
            ULONG total = m_source.Count();
            // Comparing with the remainder avoids overflow in m_position + count, and the first
            // test keeps the subtraction from wrapping. With 5 items and the position at 3,
            // Skip(2) moves to 5 with S_OK, while Skip(4) stops at 5 with S_FALSE.
            if (m_position >= total || count > total - m_position) {
                m_position = total;
                return S_FALSE;
            }
            m_position += count;
            return S_OK;
        });
    }

    // The only way back into use after the list has changed: it adopts the current version, and
    // the old position is given up because it may no longer mean the same item.
    STDMETHODIMP Reset() override
    {
        m_version = m_source.Version();
        m_position = 0;
        return S_OK;
    }

    STDMETHODIMP Clone(typename Source::Interface** copy) override
    {
        return GuardHResult([&]() -> HRESULT {
            if (!copy)
                return E_POINTER;
            *copy = nullptr;
            if (OutOfSync())
                return VFW_E_ENUM_OUT_OF_SYNC;
            // The clone inherits m_version rather than reading a fresh one, so a list change that
            // happens meanwhile puts it out of sync as well.
            return Create(m_source, m_position, m_version, copy);
        });
    }

    static HRESULT Create(Source source, ULONG position, LONG version, typename Source::Interface** out)
    {
        if (!out)
            return E_POINTER;
        auto* enumerator = new CEnumerator(source, position, version);
        // The caller's reference comes from this query, which also yields the right interface
        // pointer for out.
        return enumerator->NonDelegatingQueryInterface(*Source::iid, reinterpret_cast<void**>(out));
    }

private:
    bool OutOfSync() const { return m_version != m_source.Version(); }

    Source m_source;
    ULONG m_position;
    LONG m_version;
};

} // namespace

HRESULT CreatePinEnumerator(CBaseFilter* filter, IEnumPins** pins)
{
    if (!pins)
        return E_POINTER;
    *pins = nullptr;
    if (!filter)
        return E_POINTER;
    PinSource source{filter};
    return CEnumerator<PinSource>::Create(source, 0, source.Version(), pins);
}

HRESULT CreateMediaTypeEnumerator(CBasePin* pin, IEnumMediaTypes** types)
{
    if (!types)
        return E_POINTER;
    *types = nullptr;
    if (!pin)
        return E_POINTER;
    MediaTypeSource source{pin};
    return CEnumerator<MediaTypeSource>::Create(source, 0, source.Version(), types);
}

} // namespace sl
