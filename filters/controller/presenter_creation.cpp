#include "filters/controller/presenter_creation.h"

#include "platform/hresult_error.h"

namespace sl {

HRESULT CreateOverlayPresenter(PresenterKind kind, HWND window, IOverlayPresenter** presenter)
{
    return GuardHResult([&]() -> HRESULT {
        if (!presenter)
            return E_POINTER;
        *presenter = nullptr;
        switch (kind) {
        case PresenterKind::Vmr7:
        case PresenterKind::Vmr9:
        case PresenterKind::Evr:
            // Not part of this build yet.
            return E_NOTIMPL;
        }
        return E_INVALIDARG;
    });
}

} // namespace sl
