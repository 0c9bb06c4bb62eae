// CMediaType: an AM_MEDIA_TYPE that owns its format block and its pUnk, with
// the deep copy and free that every pin and enumerator of the base classes
// uses. The free functions work on plain AM_MEDIA_TYPE records as they cross
// COM boundaries (format blocks and records in CoTaskMem).
#pragma once

#include <windows.h>
#include <dshow.h>

namespace sl {

// Frees the format block and releases pUnk of mediaType, leaving the record
// with no format (the GUIDs are kept). Null does nothing.
void FreeMediaType(AM_MEDIA_TYPE* mediaType);

// FreeMediaType, then CoTaskMemFree of the record itself (for records that
// enumerators and IPin::ConnectionMediaType callers receive).
void DeleteMediaType(AM_MEDIA_TYPE* mediaType);

// Deep copy of source into target, which must hold no format of its own (it
// is overwritten). A source that claims a format size without a block is
// copied as having none. E_POINTER for a null argument, E_OUTOFMEMORY when the
// block cannot be allocated (target is then zeroed).
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

// A deep copy in a new CoTaskMem record, or null (null source, no memory).
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    // Deep copies; they throw std::bad_alloc when the block cannot be had.
    CMediaType(const AM_MEDIA_TYPE& source);
    CMediaType(const CMediaType& source);
    CMediaType& operator=(const AM_MEDIA_TYPE& source);
    CMediaType& operator=(const CMediaType& source);
    ~CMediaType();

    // Deep copy without throwing: S_OK or E_OUTOFMEMORY (this is then empty).
    HRESULT Set(const AM_MEDIA_TYPE& source);
    // Frees the format and zeroes every field.
    void Clear();

    // Replaces the format block by size zeroed bytes and returns it (null
    // when size is 0 or memory is short; the type then has no format).
    BYTE* AllocFormatBuffer(ULONG size);
    // Replaces the format block by a copy of size bytes of data.
    bool SetFormat(const void* data, ULONG size);

    bool IsValid() const { return !IsEqualGUID(majortype, GUID_NULL); }
    // A major type, subtype or format type of GUID_NULL is a wildcard.
    bool IsPartiallySpecified() const;
    // True when every field this type specifies equals the one of partial
    // where partial specifies it, format blocks compared byte for byte.
    bool MatchesPartial(const AM_MEDIA_TYPE& partial) const;
};

// Whether two media types are the same type: GUIDs, then the format blocks.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

} // namespace sl
