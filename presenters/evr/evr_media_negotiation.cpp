// The EVR presenter's output type: what it asks the mixer for, and the
// surfaces and samples it makes for the type it got.
#include "presenters/evr/evr_media_types.h"
#include "presenters/evr/evr_presenter.h"

#include "platform/hresult_error.h"
#include "platform/lock_scope.h"
#include "presenters/presenter_settings.h"

#include <evcode.h>
#include <mfapi.h>
#include <mferror.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace sl {

namespace {

// A mixer that keeps offering types is not asked beyond this many.
constexpr DWORD kMaximumOfferedTypes = 256;
// MFNominalRange_16_235 when the setting asks for studio range, else
// MFNominalRange_0_255.
constexpr int kStudioRangeSetting = 1;

// Takes apart a Media Foundation attribute that holds two 32-bit values. Frame sizes keep the
// width in the high half and pixel aspects the horizontal part, so 0x0000078000000438 gives 1920
// and 1080.
void SplitPacked(UINT64 packed, UINT32* high, UINT32* low)
{
    *high = UINT32(packed >> 32);
    *low = UINT32(packed);
}

UINT64 Pack(UINT32 high, UINT32 low)
{
    // Widened before the shift, because shifting a 32-bit value by 32 bits is undefined.
    return (UINT64(high) << 32) | low;
}

std::wstring DescribeSubtype(const GUID& subtype, UINT32 width, UINT32 height)
{
    wchar_t text[96];
    const uint32_t code = uint32_t(subtype.Data1);
    // A FourCC fills the 32 bits with characters, low byte first, while the plain Direct3D format
    // numbers stay small. So 0x3231564E reads "Video NV12 1920x1080" and 22 reads "Video D3DFMT 22
    // 1920x1080".
    const bool fourCc = code > 0xFF;
    if (fourCc) {
        swprintf(text, 96, L"Video %c%c%c%c %ux%u", wchar_t(code & 0xFF), wchar_t((code >> 8) & 0xFF),
                 wchar_t((code >> 16) & 0xFF), wchar_t(code >> 24), unsigned(width), unsigned(height));
    } else {
        swprintf(text, 96, L"Video D3DFMT %u %ux%u", unsigned(code), unsigned(width), unsigned(height));
    }
    return text;
}

} // namespace

// Makes a new type from one mixer proposal: its attributes are copied, then the ones this
// presenter decides are written over them. out must not be null. The caller owns the type left
// there, and *out stays null on failure.
HRESULT CEvrVideoPresenter::BuildOutputType(IMFMediaType* proposal, IMFMediaType** out)
{
    *out = nullptr;
    if (!proposal || !m_procedures.createVideoMediaType)
        return E_POINTER;
    IMFVideoMediaType* created = nullptr;
    HRESULT hr = E_FAIL;
    if (m_procedures.createVideoTypeFromSubtype) {
        GUID subtype = GUID_NULL;
        if (FAILED(proposal->GetGUID(MF_MT_SUBTYPE, &subtype)))
            return MF_E_INVALIDMEDIATYPE;
        hr = m_procedures.createVideoTypeFromSubtype(&subtype, &created);
    } else {
        // A proposal that does not expose its format leaves this zeroed but for its size; the
        // attributes copied below then describe the type.
        MFVIDEOFORMAT format = {};
        format.dwSize = sizeof format;
        IMFVideoMediaType* proposed = nullptr;
        if (SUCCEEDED(proposal->QueryInterface(__uuidof(IMFVideoMediaType),
                                               reinterpret_cast<void**>(&proposed))) &&
            proposed) {
            if (const MFVIDEOFORMAT* given = proposed->GetVideoFormat())
                format = *given;
            proposed->Release();
        }
        hr = m_procedures.createVideoMediaType(&format, &created);
    }
    if (FAILED(hr) || !created)
        return FAILED(hr) ? hr : E_FAIL;
    InterfaceRef<IMFVideoMediaType> type(created);
    // The proposal's attributes as they are, then what this presenter needs
    // of the frames it presents.
    hr = proposal->CopyAllItems(type.get());
    if (FAILED(hr))
        return hr;
    UINT64 size = 0;
    if (FAILED(proposal->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        return MF_E_INVALIDMEDIATYPE;
    UINT32 width = 0, height = 0;
    SplitPacked(size, &width, &height);
    if (width == 0 || height == 0)
        return MF_E_INVALIDMEDIATYPE;
    type->SetUINT64(MF_MT_FRAME_SIZE, Pack(width, height));
    type->SetUINT32(MF_MT_PAN_SCAN_ENABLED, 0);
    const int range = GetPresenterSettings().device.nominalRange;
    type->SetUINT32(MF_MT_VIDEO_NOMINAL_RANGE,
                    range == kStudioRangeSetting ? MFNominalRange_16_235 : MFNominalRange_0_255);
    m_nominalRangeInUse = range;
    UINT64 pixelAspect = 0;
    UINT32 pixelX = 1, pixelY = 1;
    if (SUCCEEDED(proposal->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &pixelAspect)))
        SplitPacked(pixelAspect, &pixelX, &pixelY);
    // A proposal without a pixel aspect has square pixels.
    if (pixelX == 0 || pixelY == 0)
        pixelX = pixelY = 1;
    type->SetUINT64(MF_MT_PIXEL_ASPECT_RATIO, Pack(pixelX, pixelY));
    // Covers the whole frame from offset zero and replaces any aperture copied from the proposal.
    MFVideoArea aperture = {};
    aperture.Area = SIZE{LONG(width), LONG(height)};
    type->SetBlob(MF_MT_GEOMETRIC_APERTURE, reinterpret_cast<const UINT8*>(&aperture),
                  sizeof aperture);
    *out = type.release();
    return S_OK;
}

// Collects the proposals that pass every check, best rank first, then tries them in turn until
// both the presenter and the mixer take one.
HRESULT CEvrVideoPresenter::NegotiateMixerOutputType()
{
    InterfaceRef<IMFTransform> mixer(Mixer());
    if (!mixer)
        return MF_E_INVALIDREQUEST;
    const bool tenBit = GetPresenterSettings().device.tenBitSurfaces;
    std::vector<std::pair<int, InterfaceRef<IMFMediaType>>> candidates;
    for (DWORD index = 0; index < kMaximumOfferedTypes; ++index) {
        IMFMediaType* offered = nullptr;
        if (FAILED(mixer->GetOutputAvailableType(0, index, &offered)) || !offered)
            break;
        InterfaceRef<IMFMediaType> proposal(offered);
        if (FAILED(CheckMixerOutputType(proposal.get(), tenBit)))
            continue;
        IMFMediaType* built = nullptr;
        if (FAILED(BuildOutputType(proposal.get(), &built)))
            continue;
        InterfaceRef<IMFMediaType> candidate(built);
        // Only asks the mixer whether it would take the type; its current output type is untouched
        // while candidates are gathered.
        if (FAILED(mixer->SetOutputType(0, candidate.get(), MFT_SET_TYPE_TEST_ONLY)))
            continue;
        GUID subtype = GUID_NULL;
        candidate->GetGUID(MF_MT_SUBTYPE, &subtype);
        const int rank = GetSubtypeRank(uint32_t(subtype.Data1), tenBit);
        // After the candidates of the same rank: the mixer's order among
        // equals stands.
        auto at = candidates.begin();
        // Passing equal ranks as well keeps the list sorted downwards. Ranks arriving as 19, 1, 20
        // end up as 20, 19, 1.
        while (at != candidates.end() && at->first >= rank)
            ++at;
        candidates.insert(at, {rank, std::move(candidate)});
    }
    // Returned as it is when no proposal survived; otherwise the loop leaves the result of the
    // last candidate tried.
    HRESULT hr = MF_E_INVALIDMEDIATYPE;
    for (auto& [rank, candidate] : candidates) {
        // The presenter goes first, so the mixer is committed only to a type whose surfaces and
        // samples exist.
        hr = SetMediaType(candidate.get());
        if (SUCCEEDED(hr)) {
            hr = mixer->SetOutputType(0, candidate.get(), 0);
            if (SUCCEEDED(hr))
                return hr;
        }
        // Either step may have failed halfway, so surfaces, samples and the stored type are
        // dropped before the next candidate.
        ClearMediaType();
    }
    return hr;
}

void CEvrVideoPresenter::ClearMediaType()
{
    // Object, mixer, surface: SetMediaType and ResetDevice enter the locks in this same order.
    // Another order on another thread could deadlock.
    CLockScope object(ObjectLock());
    CLockScope mixer(m_mixerLock);
    CLockScope surfaces(SurfaceLock());
    ReleaseSamplePools();
    DeleteSurfaces();
    if (m_outputType)
        m_outputType->Release();
    m_outputType = nullptr;
    m_formatDescription.clear();
}

// Rebuilds surfaces and samples for the type and keeps its own reference to it. The old surfaces
// are gone before the new size is checked, so a caller that gets a failure must call
// ClearMediaType, as the negotiation does.
HRESULT CEvrVideoPresenter::SetMediaType(IMFMediaType* type)
{
    if (!type)
        return E_POINTER;
    CLockScope object(ObjectLock());
    CLockScope mixer(m_mixerLock);
    CLockScope surfaces(SurfaceLock());
    ReleaseSamplePools();
    DeleteSurfaces();
    UINT64 size = 0;
    UINT32 width = 0, height = 0;
    if (SUCCEEDED(type->GetUINT64(MF_MT_FRAME_SIZE, &size)))
        SplitPacked(size, &width, &height);
    // The limit also keeps each side within the 16-bit halves that MAKELPARAM packs for the size
    // event below.
    if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF)
        return MF_E_INVALIDMEDIATYPE;
    SetNativeVideoSize(int(width), int(height));
    UINT64 pixelAspect = 0;
    UINT32 pixelX = 1, pixelY = 1;
    if (SUCCEEDED(type->GetUINT64(MF_MT_PIXEL_ASPECT_RATIO, &pixelAspect)))
        SplitPacked(pixelAspect, &pixelX, &pixelY);
    const SIZE aspect = PictureAspect(width, height, pixelX, pixelY);
    SetAspectRatio(aspect.cx, aspect.cy);
    const HRESULT hr = AllocSurfaces();
    if (FAILED(hr))
        return hr;
    // Referenced before the old type is released, so that setting the type already held does not
    // destroy it.
    type->AddRef();
    if (m_outputType)
        m_outputType->Release();
    m_outputType = type;
    GUID subtype = GUID_NULL;
    type->GetGUID(MF_MT_SUBTYPE, &subtype);
    m_formatDescription = DescribeSubtype(subtype, width, height);
    SendEvent(EC_VIDEO_SIZE_CHANGED, MAKELPARAM(width, height), 0);
    // A failure here leaves the type and surfaces in place; NegotiateMixerOutputType then clears
    // them.
    return CreateSamples();
}

bool STDMETHODCALLTYPE CEvrVideoPresenter::ResetDevice()
{
    return GuardValue(false, [&] {
        CLockScope object(ObjectLock());
        CLockScope mixer(m_mixerLock);
        CLockScope surfaces(SurfaceLock());
        // The samples are built over the surfaces that the base reset replaces, so they have to go
        // first.
        ReleaseSamplePools();
        const bool reset = CD3D9Presenter::ResetDevice();
        // Samples only over surfaces that exist: without a media type there
        // are none yet.
        CreateSamples();
        return reset;
    });
}

void CEvrVideoPresenter::OnDeviceReset()
{
    // Resetting the manager invalidates the device handles opened through it, which tells their
    // holders to open new ones. The token is the one the manager was created with.
    if (m_deviceManager && Device())
        m_deviceManager->ResetDevice(Device(), m_resetToken);
    m_frameRateDue = true;
    SendEvent(EC_DISPLAY_CHANGED, 0, 0);
}

} // namespace sl
