/*
 * Picks the queue class from the configured length and hands the finished queue out only if its
 * constructor reported success.
 */
#include "presenters/subtitle_queue_factory.h"

#include "pictures/on_demand_queue.h"
#include "pictures/prerender_queue.h"

#include <new>

namespace sl {

HRESULT CreateSubtitleQueue(const PresenterSettings& settings, IPictureAllocator* allocator,
                            InterfaceRef<IPictureQueue>* out)
{
    out->reset();
    HRESULT hr = E_FAIL;
    CPictureQueue* queue = nullptr;
    if (settings.subtitleQueueLength > 0)
        queue = new (std::nothrow) CPrerenderQueue(settings.subtitleQueueLength,
                                                   !settings.animateSubtitles, allocator, &hr);
    else
        queue = new (std::nothrow) COnDemandQueue(allocator, &hr);
    if (!queue)
        return E_OUTOFMEMORY;
    // The reference is taken before hr is tested, so that on failure made's destructor releases
    // the half-built queue instead of leaking it.
    queue->NonDelegatingAddRef();
    InterfaceRef<IPictureQueue> made(static_cast<IPictureQueue*>(queue));
    if (FAILED(hr))
        return hr;
    *out = std::move(made);
    return S_OK;
}

} // namespace sl
