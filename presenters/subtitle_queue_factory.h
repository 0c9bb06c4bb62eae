// The picture queue of one subtitle track as the presenter settings ask
// for it: render-ahead of the configured length (animated only when
// animation is on), or on-demand when the length is 0. Every presenter
// builds its two tracks' queues this way on its own allocator.
#pragma once

#include "pictures/picture_queue.h"
#include "presenters/presenter_settings.h"

namespace sl {

// A new queue on allocator into *out (with one reference); the queue's
// construction result, or E_OUTOFMEMORY. *out is null on failure.
HRESULT CreateSubtitleQueue(const PresenterSettings& settings, IPictureAllocator* allocator,
                            InterfaceRef<IPictureQueue>* out);

} // namespace sl
