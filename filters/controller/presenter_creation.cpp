#include "filters/controller/presenter_creation.h"

#include "platform/hresult_error.h"
#include "presenters/evr/evr_presenter.h"
#include "presenters/vmr9/vmr9_presenter.h"

namespace sl {

HRESULT CreateOverlayPresenter(PresenterKind kind, HWND window, IOverlayPresenter** presenter)
{
    return GuardHResult([&]() -> HRESULT {
        if (!presenter)
            return E_POINTER;
        *presenter = nullptr;
        switch (kind) {
        case PresenterKind::Evr: return CreateEvrVideoPresenter(window, presenter);
        case PresenterKind::Vmr9: return CVmr9VideoPresenter::Create(window, presenter);
        case PresenterKind::Vmr7:
            // Not part of this build yet.
            return E_NOTIMPL;
        }
        return E_INVALIDARG;
    });
}

} // namespace sl
