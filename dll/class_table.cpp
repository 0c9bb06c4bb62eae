#include "dll/class_table.h"

#include "filters/controller/presenter_creation.h"
#include "filters/controller/subtitle_controller.h"
#include "filters/pins/subtitle_media_types.h"
#include "filters/subtitle_overlay_filter.h"
#include "platform/hresult_error.h"

#include <uuids.h>

#include <iterator>

namespace sl {

// {10937E93-4B05-4181-B5F8-FD29F3C379FB}
const CLSID CLSID_Vmr7PresenterClass = {
    0x10937e93, 0x4b05, 0x4181, {0xb5, 0xf8, 0xfd, 0x29, 0xf3, 0xc3, 0x79, 0xfb}};
// {99FAD414-3F84-4420-AC33-BC849157FE3D}
const CLSID CLSID_Vmr9PresenterClass = {
    0x99fad414, 0x3f84, 0x4420, {0xac, 0x33, 0xbc, 0x84, 0x91, 0x57, 0xfe, 0x3d}};
// {B74C72ED-79EE-4CD0-9B51-3297B74536EF}
const CLSID CLSID_EvrPresenterClass = {
    0xb74c72ed, 0x79ee, 0x4cd0, {0x9b, 0x51, 0x32, 0x97, 0xb7, 0x45, 0x36, 0xef}};

namespace {

// A presenter class yields the renderer filter the new presenter serves,
// which keeps the presenter alive; the presenter is built for the desktop
// window until the host gives the renderer its own.
IUnknown* CreatePresenterRenderer(PresenterKind kind, HRESULT* result)
{
    IOverlayPresenter* presenter = nullptr;
    HRESULT hr = CreateOverlayPresenter(kind, GetDesktopWindow(), &presenter);
    if (FAILED(hr) || !presenter) {
        // The presenter's own error text is not the host's concern here.
        *result = E_UNEXPECTED;
        return nullptr;
    }
    IUnknown* renderer = nullptr;
    hr = presenter->CreateRenderer(&renderer);
    presenter->Release();
    if (FAILED(hr) || !renderer) {
        if (renderer)
            renderer->Release();
        *result = E_UNEXPECTED;
        return nullptr;
    }
    // The renderer comes with the reference CreateRenderer gave the caller.
    *result = S_OK;
    return renderer;
}

IUnknown* CreateVmr7PresenterInstance(IUnknown*, HRESULT* result)
{
    return CreatePresenterRenderer(PresenterKind::Vmr7, result);
}
IUnknown* CreateVmr9PresenterInstance(IUnknown*, HRESULT* result)
{
    return CreatePresenterRenderer(PresenterKind::Vmr9, result);
}
IUnknown* CreateEvrPresenterInstance(IUnknown*, HRESULT* result)
{
    return CreatePresenterRenderer(PresenterKind::Evr, result);
}

// The non-delegating unknown of a CUnknown object, with one reference: what
// an aggregating caller holds, and what a plain caller queries.
IUnknown* WithOneReference(CUnknown* object)
{
    object->NonDelegatingAddRef();
    return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(object));
}

IUnknown* CreateOverlayFilterInstance(IUnknown* outer, HRESULT* result)
{
    *result = S_OK;
    return WithOneReference(new CSubtitleOverlayFilter(outer, result));
}

IUnknown* CreateSubtitleControllerInstance(IUnknown*, HRESULT* result)
{
    *result = S_OK;
    return WithOneReference(new CSubtitleController(result));
}

// The overlay filter's pins as the filter mapper records them: video in,
// video out, and subtitle pins of either subtitle major type.
const REGPINTYPES kVideoTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_NULL}};
const REGPINTYPES kSubtitleTypes[] = {{&MEDIATYPE_Text, &MEDIASUBTYPE_NULL},
                                      {&MEDIATYPE_Subtitle, &MEDIASUBTYPE_NULL}};
const REGFILTERPINS2 kOverlayPins[] = {
    {0, 1, 1, kVideoTypes, 0, nullptr, &GUID_NULL},
    {REG_PINFLAG_B_OUTPUT, 1, 1, kVideoTypes, 0, nullptr, &GUID_NULL},
    {REG_PINFLAG_B_ZERO | REG_PINFLAG_B_MANY, 0, static_cast<UINT>(std::size(kSubtitleTypes)), kSubtitleTypes, 0,
     nullptr, &GUID_NULL},
};
// Players insert the overlay filter themselves: with a higher merit every
// video graph of the system would get it.
REGFILTER2 MakeOverlayRegistration()
{
    REGFILTER2 record{};
    record.dwVersion = 2;
    record.dwMerit = MERIT_DO_NOT_USE;
    record.cPins2 = static_cast<ULONG>(std::size(kOverlayPins));
    record.rgPins2 = kOverlayPins;
    return record;
}
const REGFILTER2 kOverlayRegistration = MakeOverlayRegistration();

const ClassEntry kClasses[] = {
    {L"Sublayer VMR-7 presenter", &CLSID_Vmr7PresenterClass, CreateVmr7PresenterInstance, false, nullptr},
    {L"Sublayer VMR-9 presenter", &CLSID_Vmr9PresenterClass, CreateVmr9PresenterInstance, false, nullptr},
    {L"Sublayer EVR presenter", &CLSID_EvrPresenterClass, CreateEvrPresenterInstance, false, nullptr},
    {L"Sublayer subtitle overlay", &CLSID_SubtitleOverlayFilter, CreateOverlayFilterInstance, true,
     &kOverlayRegistration},
    {L"Sublayer subtitle controller", &CLSID_SubtitleController, CreateSubtitleControllerInstance, false, nullptr},
};

} // namespace

const ClassEntry* GetClassTable(size_t* count)
{
    *count = std::size(kClasses);
    return kClasses;
}

} // namespace sl
