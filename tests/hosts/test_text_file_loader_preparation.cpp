// The text-file loader hands its choice of line preparation to every
// styled-text stream it makes: with it off, a busy first frame starts no
// worker threads, over one load and over several; either way the frame is
// the same, pixel for pixel.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hosts/subtitle_file_loaders.h"
#include "tests/hosts/host_test_script.h"
#include "tests/support/test_paths.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int64_t kOnScreenRt = 15000000;
constexpr uint32_t kBackground = 0xFF404040u;

// Threads of this process now; 0 when they cannot be listed.
size_t ProcessThreadCount()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    size_t count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

// Draws the loader's content at kOnScreenRt over a grey frame.
std::vector<uint32_t> DrawOnScreen(sl::CTextSubtitleFileLoader& loader)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, kBackground);
    sl::PictureBuffer frame;
    frame.type = sl::PictureBufferArgb32;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.bitsPerPixel = 32;
    frame.pitch = kWidth * 4;
    frame.bits = reinterpret_cast<uint8_t*>(pixels.data());
    EXPECT_TRUE(loader.RenderToFrame(&frame, kOnScreenRt));
    return pixels;
}

TEST(TextFileLoaderPreparation, StreamsPrepareOnWorkersOnlyWhenAsked)
{
    sltest::CScratchFolder folder;
    // Three lines that all need shapes in the first frame: enough for the
    // stream to share them out.
    const std::wstring path =
        folder.Write(L"three_lines.ass", sltest::ScriptWithCue("0:00:01.00", "0:00:03.00", "One\\NTwo\\NThree"));
    // Whatever the platform starts with a first drawing is started here.
    sl::CTextSubtitleFileLoader warmUp(L"", 0.0f, DEFAULT_CHARSET);
    warmUp.SetSharedPreparation(false);
    ASSERT_TRUE(warmUp.LoadFile(path, DEFAULT_CHARSET));
    const std::vector<uint32_t> reference = DrawOnScreen(warmUp);
    ASSERT_NE(reference, std::vector<uint32_t>(reference.size(), kBackground));
    ASSERT_GT(ProcessThreadCount(), 0u);

    struct Case {
        const char* name;
        bool shared;
        int loads;
    } cases[] = {
        {"off, one load", false, 1},
        {"off, set before the first of three loads", false, 3},
        {"on (the default)", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sl::CTextSubtitleFileLoader loader(L"", 0.0f, DEFAULT_CHARSET);
        if (!c.shared)
            loader.SetSharedPreparation(false);
        for (int i = 0; i < c.loads; ++i)
            ASSERT_TRUE(loader.LoadFile(path, DEFAULT_CHARSET));
        const size_t before = ProcessThreadCount();
        EXPECT_EQ(DrawOnScreen(loader), reference);
        const size_t after = ProcessThreadCount();
        if (!c.shared) {
            EXPECT_EQ(after, before);
        } else if (std::thread::hardware_concurrency() > 1) {
            EXPECT_GT(after, before);
        }
    }
}

} // namespace
