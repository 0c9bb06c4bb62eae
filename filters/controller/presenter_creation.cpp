#include "filters/controller/presenter_creation.h"

#include "platform/hresult_error.h"
#include "presenters/evr/evr_presenter.h"
#include "presenters/vmr9/vmr9_presenter.h"

namespace sl {

// From presenters/ddraw7/vmr7_presenter.h, whose Direct3D 7 types cannot
// share a file with the Direct3D 9 ones of the other two presenters.
HRESULT CreateVmr7VideoPresenter(HWND window, IOverlayPresenter** out);

HRESULT CreateOverlayPresenter(PresenterKind kind, HWND window, IOverlayPresenter** presenter)
{
    return GuardHResult([&]() -> HRESULT {
        if (!presenter)
            return E_POINTER;
        *presenter = nullptr;
        switch (kind) {
        case PresenterKind::Evr: return CreateEvrVideoPresenter(window, presenter);
        case PresenterKind::Vmr9: return CVmr9VideoPresenter::Create(window, presenter);
        case PresenterKind::Vmr7: return CreateVmr7VideoPresenter(window, presenter);
        }
        return E_INVALIDARG;
    });
}

} // namespace sl
