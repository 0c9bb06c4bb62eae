// CWatchedSubtitleFile: the subtitle content of one file drawn into a host's
// frames, with a worker thread that watches the file's folder and rereads the
// content when the file is written. The frame-server and VirtualDub filters
// build on it through one of the loaders (subtitle_file_loaders.h), which
// reach it as a virtual base so that a filter object holds one watched file.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "pictures/picture_buffer.h"
#include "platform/dshow/worker_thread.h"

namespace sl {

struct IPictureQueue;
struct ISubtitleProvider;

class CWatchedSubtitleFile : public CAMThread {
public:
    // Starts the worker; nothing is loaded yet.
    CWatchedSubtitleFile();
    // Stops the worker, then releases the content and the queue.
    ~CWatchedSubtitleFile() override;

    std::wstring GetWatchedPath();
    // The worker watches the new path from its next one-second time-out on.
    void SetWatchedPath(const std::wstring& path);

    // Frames per second that the frame-server functions use instead of the
    // clip's rate when above 0.
    float FrameRateOverride() const { return m_frameRateOverride; }
    void SetFrameRateOverride(float fps) { m_frameRateOverride = fps; }

    // Draws the content at timeRt (100-ns units) over frame, in place. RGB
    // frames (types 0 to 3) come from hosts bottom-up: their height is made
    // negative. False when nothing is loaded, the frame has no pixels or an
    // unknown layout, or no subtitle covers the time.
    bool RenderToFrame(PictureBuffer* frame, int64_t timeRt);

protected:
    // Replaces the content with provider (a new reference is taken; null
    // clears it). Under the content lock, so the worker never reloads a
    // provider that is being let go.
    void ReplaceContent(ISubtitleProvider* provider);
    bool HasContent();
    // The owner lock of every provider the loaders make.
    CRITICAL_SECTION* ContentLock() { return &m_contentLock; }

private:
    DWORD ThreadProc() final;
    bool RenderLocked(PictureBuffer& frame, int64_t timeRt);
    bool EnsureQueue(const PictureBuffer& frame);
    void ReleaseQueue();
    void ReloadContent();

    CRITICAL_SECTION m_pathLock; // guards m_watchedPath alone
    std::wstring m_watchedPath;
    std::atomic<float> m_frameRateOverride{0.0f};

    // Held around every render and every reload, and handed to the
    // providers as their owner lock: a reload never runs beside a render.
    CRITICAL_SECTION m_contentLock;
    IPictureQueue* m_queue = nullptr;          // owned reference
    ISubtitleProvider* m_content = nullptr;    // owned reference
    ISubtitleProvider* m_queuedContent = nullptr; // identity only, no reference
    // The layout and size the queue's pictures were made for: a frame of
    // another layout or size gets a new allocator and queue.
    int32_t m_queueType = -1;
    int32_t m_queueWidth = 0;
    int32_t m_queueHeight = 0;
    // Counts successful reloads; the queue drops its picture when it has
    // not yet seen the latest one, so a reload shows at once.
    std::atomic<uint32_t> m_reloads{0};
    uint32_t m_reloadsShown = 0;
};

} // namespace sl
