/*
 * Copies, frees and compares media types, whose format block and pUnk need deep handling.
 * CopyMediaType and FreeMediaType do the ownership work, and CMediaType builds on them so that its
 * destructor releases what it holds. Set reports a failed copy as an HRESULT, while the
 * constructors and assignments turn it into std::bad_alloc.
 */
#include "platform/dshow/media_type.h"

#include <cstring>
#include <new>

namespace sl {

void FreeMediaType(AM_MEDIA_TYPE* mediaType)
{
    if (!mediaType)
        return;
    if (mediaType->pbFormat)
        CoTaskMemFree(mediaType->pbFormat);
    mediaType->pbFormat = nullptr;
    mediaType->cbFormat = 0;
    if (mediaType->pUnk)
        mediaType->pUnk->Release();
    mediaType->pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* mediaType)
{
    if (!mediaType)
        return;
    FreeMediaType(mediaType);
    CoTaskMemFree(mediaType);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (!target || !source)
        return E_POINTER;
    if (target == source)
        return S_OK;
    *target = *source;
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // Zeroing also wipes the pUnk copied above, which has had no AddRef yet; a later
            // FreeMediaType would otherwise release a reference never taken.
            std::memset(target, 0, sizeof(*target));
            return E_OUTOFMEMORY;
        }
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source)
{
    if (!source)
        return nullptr;
    auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!copy)
        return nullptr;
    if (FAILED(CopyMediaType(copy, source))) {
        CoTaskMemFree(copy);
        return nullptr;
    }
    return copy;
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {}

// The base must be zeroed first, because Set calls Clear, which would otherwise free garbage
// pointers.
CMediaType::CMediaType(const AM_MEDIA_TYPE& source) : AM_MEDIA_TYPE{}
{
    if (FAILED(Set(source)))
        throw std::bad_alloc();
}

// The cast selects the AM_MEDIA_TYPE constructor; without it this constructor would delegate to
// itself. The assignment operator below uses the same cast.
CMediaType::CMediaType(const CMediaType& source) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(source)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& source)
{
    if (FAILED(Set(source)))
        throw std::bad_alloc();
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& source)
{
    return *this = static_cast<const AM_MEDIA_TYPE&>(source);
}

CMediaType::~CMediaType() { FreeMediaType(this); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& source)
{
    if (&source == this)
        return S_OK;
    // Copy first: source may be owned by a record that this one holds.
    AM_MEDIA_TYPE copy;
    HRESULT hr = CopyMediaType(&copy, &source);
    Clear();
    if (FAILED(hr))
        return hr;
    // A plain struct assignment hands the block and the pUnk reference over to this object. The
    // local record has no destructor, so nothing is freed twice.
    static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    return S_OK;
}

void CMediaType::Clear()
{
    FreeMediaType(this);
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
}

BYTE* CMediaType::AllocFormatBuffer(ULONG size)
{
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
    if (size == 0)
        return nullptr;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (!pbFormat)
        return nullptr;
    std::memset(pbFormat, 0, size);
    cbFormat = size;
    return pbFormat;
}

// data must not point into the current format block, since AllocFormatBuffer frees that before the
// copy. A size of 0 just removes the format and succeeds.
bool CMediaType::SetFormat(const void* data, ULONG size)
{
    BYTE* block = AllocFormatBuffer(size);
    if (size != 0 && !block)
        return false;
    if (size != 0)
        std::memcpy(block, data, size);
    return true;
}

bool CMediaType::IsPartiallySpecified() const
{
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(subtype, GUID_NULL) ||
           IsEqualGUID(formattype, GUID_NULL);
}

namespace {

bool FormatsEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    if (!IsEqualGUID(a.formattype, b.formattype) || a.cbFormat != b.cbFormat)
        return false;
    if (a.cbFormat == 0)
        return true;
    return a.pbFormat && b.pbFormat && std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

} // namespace

// The format block counts only when partial names a format type. A partial type with just a major
// type matches every subtype and format of it, but one that names a format type and has no block
// rejects a candidate that carries one.
bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& partial) const
{
    if (!IsEqualGUID(partial.majortype, GUID_NULL) && !IsEqualGUID(partial.majortype, majortype))
        return false;
    if (!IsEqualGUID(partial.subtype, GUID_NULL) && !IsEqualGUID(partial.subtype, subtype))
        return false;
    if (!IsEqualGUID(partial.formattype, GUID_NULL) && !FormatsEqual(*this, partial))
        return false;
    return true;
}

// Sample size, the flags and pUnk are not compared, so types that differ only there count as
// equal.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    return IsEqualGUID(a.majortype, b.majortype) && IsEqualGUID(a.subtype, b.subtype) && FormatsEqual(a, b);
}

} // namespace sl
