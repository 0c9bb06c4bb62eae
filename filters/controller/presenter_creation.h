// The one place that knows how each of the three video presenters is built
// for a window: the subtitle controller and the DLL's presenter classes
// both create them through here.
#pragma once

#include "presenters/overlay_presenter.h"

#include <windows.h>

namespace sl {

enum class PresenterKind { Vmr7, Vmr9, Evr };

// Builds the presenter of kind for window. *presenter gets one reference,
// or null with the failure: the presenter's own (its constructor's result
// included, after the half-built presenter was released), E_POINTER for a
// null out, E_INVALIDARG for an unknown kind.
HRESULT CreateOverlayPresenter(PresenterKind kind, HWND window, IOverlayPresenter** presenter);

} // namespace sl
