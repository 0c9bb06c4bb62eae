/*
 * Copies whole alpha-bitmap records in and out under one critical section, so a reader cannot get
 * half of one record and half of another.
 */
#include "presenters/forwarder/alpha_bitmap_record.h"

#include "platform/lock_scope.h"

namespace sl {

CAlphaBitmapStore::CAlphaBitmapStore() { InitializeCriticalSection(&m_lock); }

CAlphaBitmapStore::~CAlphaBitmapStore() { DeleteCriticalSection(&m_lock); }

HRESULT CAlphaBitmapStore::Get(AlphaBitmapRecord* out)
{
    if (!out)
        return E_POINTER;
    CLockScope lock(m_lock);
    *out = m_record;
    return S_OK;
}

HRESULT CAlphaBitmapStore::Set(const AlphaBitmapRecord* in)
{
    if (!in)
        return E_POINTER;
    CLockScope lock(m_lock);
    m_record = *in;
    // Only the stored copy gains the bit; the caller's record is const.
    m_record.flags |= kAlphaBitmapParametersSet;
    return S_OK;
}

} // namespace sl
