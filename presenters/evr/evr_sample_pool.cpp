// The EVR presenter's video samples: each wraps one of the presenter's
// video surfaces and carries the surface's index and the generation of the
// pool it was made for. The free list feeds the mixer; the scheduled list
// holds mixed frames in order until the present thread is done with them.
#include "presenters/evr/evr_presenter.h"

#include "platform/lock_scope.h"
#include "presenters/presenter_settings.h"

#include <evcode.h>
#include <mferror.h>

namespace sl {

namespace {

// Pools smaller than this cannot keep a sample back from the mixer.
constexpr int kSmallPool = 3;

} // namespace

int SamplesKeptFree(int poolSize)
{
    // Taking needs one more free than is kept: 2 free in a normal pool.
    return poolSize >= kSmallPool ? 1 : 0;
}

bool CEvrVideoPresenter::SampleIndex(IMFSample* sample, int* index)
{
    UINT32 value = 0;
    if (!sample || FAILED(sample->GetUINT32(kSampleSurfaceIndex, &value)) ||
        value >= UINT32(kMaximumVideoSurfaces))
        return false;
    *index = int(value);
    return true;
}

bool CEvrVideoPresenter::SampleIsCurrent(IMFSample* sample)
{
    UINT32 generation = 0;
    return sample && SUCCEEDED(sample->GetUINT32(kSamplePoolGeneration, &generation)) &&
           generation == m_poolGeneration.load();
}

HRESULT CEvrVideoPresenter::CreateSamples()
{
    if (!m_procedures.createSampleFromSurface)
        return E_FAIL;
    CLockScope samples(m_sampleLock);
    const uint32_t generation = m_poolGeneration.load();
    int made = 0;
    for (int i = 0; i < kMaximumVideoSurfaces; ++i) {
        IDirect3DSurface9* surface = m_videoSurfaces[i];
        if (!surface)
            continue;
        IMFSample* sample = nullptr;
        const HRESULT hr = m_procedures.createSampleFromSurface(surface, &sample);
        if (FAILED(hr) || !sample)
            return FAILED(hr) ? hr : E_FAIL;
        sample->SetUINT32(kSampleSurfaceIndex, UINT32(i));
        sample->SetUINT32(kSamplePoolGeneration, generation);
        m_freeSamples.push_back(sample);
        ++made;
    }
    m_poolSize = made;
    return made > 0 ? S_OK : S_FALSE;
}

int CEvrVideoPresenter::FreeSampleCount()
{
    CLockScope samples(m_sampleLock);
    return int(m_freeSamples.size());
}

int CEvrVideoPresenter::ScheduledSampleCount()
{
    CLockScope samples(m_sampleLock);
    return int(m_scheduledSamples.size());
}

HRESULT CEvrVideoPresenter::TakeFreeSample(IMFSample** out)
{
    CLockScope samples(m_sampleLock);
    *out = nullptr;
    if (m_freeSamples.size() <= size_t(SamplesKeptFree(m_poolSize)))
        return MF_E_SAMPLEALLOCATOR_EMPTY;
    *out = m_freeSamples.front();
    m_freeSamples.pop_front();
    ++m_outstanding;
    return S_OK;
}

HRESULT CEvrVideoPresenter::TakeScheduledSample(IMFSample** out, int* remaining)
{
    CLockScope samples(m_sampleLock);
    *out = nullptr;
    *remaining = 0;
    if (m_scheduledSamples.empty())
        return MF_E_SAMPLEALLOCATOR_EMPTY;
    *out = m_scheduledSamples.front();
    m_scheduledSamples.pop_front();
    *remaining = int(m_scheduledSamples.size());
    return S_OK;
}

void CEvrVideoPresenter::ReturnSampleToFreeList(IMFSample* sample, bool toTail)
{
    bool complete = false;
    {
        CLockScope samples(m_sampleLock);
        // A sample of a pool that was let go wraps a surface that is gone;
        // it was no longer counted.
        if (!SampleIsCurrent(sample)) {
            sample->Release();
            return;
        }
        if (m_outstanding.load() > 0)
            --m_outstanding;
        if (m_endOfStreamPending.load() && m_outstanding.load() == 0) {
            m_endOfStreamPending = false;
            complete = true;
        }
        if (toTail) {
            m_freeSamples.push_back(sample);
        } else {
            m_freeSamples.push_front(sample);
        }
    }
    if (complete)
        SendEvent(EC_COMPLETE, S_OK, 0);
}

void CEvrVideoPresenter::QueueSampleForPresentation(IMFSample* sample, bool requeue)
{
    CLockScope samples(m_sampleLock);
    if (!SampleIsCurrent(sample)) {
        sample->Release();
        return;
    }
    if (requeue) {
        m_scheduledSamples.push_front(sample);
        return;
    }
    LONGLONG time = 0;
    LONGLONG duration = 0;
    // A sample without a time is presented as it comes; it says nothing
    // about the stream's rate.
    if (SUCCEEDED(sample->GetSampleTime(&time))) {
        if (FAILED(sample->GetSampleDuration(&duration)))
            duration = 0;
        const bool rewrite = GetPresenterSettings().device.timeStampCorrection;
        const ScheduledTime scheduled =
            m_timeline.Schedule(time, duration, m_frameDuration.load(), rewrite);
        if (scheduled.rewritten) {
            sample->SetSampleTime(scheduled.time);
            sample->SetSampleDuration(scheduled.duration);
        }
        if (scheduled.jumped)
            m_pausedStart = false;
    }
    m_scheduledSamples.push_back(sample);
}

void CEvrVideoPresenter::FlushScheduledSamples()
{
    std::deque<IMFSample*> flushed;
    {
        CLockScope object(ObjectLock());
        CLockScope samples(m_sampleLock);
        flushed.swap(m_scheduledSamples);
        m_lastLateness = 0;
        m_pausedStart = false;
    }
    for (IMFSample* sample : flushed)
        ReturnSampleToFreeList(sample, true);
}

void CEvrVideoPresenter::ReleaseSamplePools()
{
    CLockScope object(ObjectLock());
    CLockScope mixer(m_mixerLock);
    FlushScheduledSamples();
    CLockScope samples(m_sampleLock);
    for (IMFSample* sample : m_freeSamples)
        sample->Release();
    for (IMFSample* sample : m_scheduledSamples)
        sample->Release();
    m_freeSamples.clear();
    m_scheduledSamples.clear();
    m_outstanding = 0;
    m_poolSize = 0;
    m_timeline.Reset();
    // Samples still out (the one being presented) are let go when they
    // come back.
    ++m_poolGeneration;
}

} // namespace sl
