// CSubtitleSinkFilter: terminates the pass-through filter's output in the
// player's graph and drops every sample it receives.
#pragma once

#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_input_pin.h"

#include <memory>

namespace sl {

// {C3E85B12-7F4A-4D1E-8A69-2B5D0E7C9F41}
inline constexpr CLSID CLSID_SubtitleSinkFilter = {
    0xc3e85b12, 0x7f4a, 0x4d1e, {0x8a, 0x69, 0x2b, 0x5d, 0x0e, 0x7c, 0x9f, 0x41}};

class CSubtitleSinkInputPin : public CBaseInputPin {
public:
    static constexpr wchar_t kPinName[] = L"Subtitle sink";

    CSubtitleSinkInputPin(CBaseFilter* filter, CRITICAL_SECTION* lock);

    // Subtitle and text streams, timed script commands, and the bitmap
    // subtitle subtypes under any major type.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // After the base checks the sample is dropped.
    STDMETHODIMP Receive(IMediaSample* sample) override;
};

class CSubtitleSinkFilter : public CBaseFilter {
public:
    static constexpr wchar_t kFilterName[] = L"Subtitle sink";

    // Create with new; the caller holds the first reference. hr is left
    // alone (nothing here fails).
    explicit CSubtitleSinkFilter(HRESULT* hr);

    int GetPinCount() override { return m_pin ? 1 : 0; }
    CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

private:
    ~CSubtitleSinkFilter() override;

    CRITICAL_SECTION m_lock;
    std::unique_ptr<CSubtitleSinkInputPin> m_pin;
};

} // namespace sl
