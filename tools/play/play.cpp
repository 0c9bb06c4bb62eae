// play: plays a video file with its subtitles through the system's filter
// graph manager and Sublayer (registered in COM, as a player finds it):
// either writing the frames shown at the given times as PNG, through the
// overlay filter, or playing to the end in a window through a renderer.
//
//   play VIDEO [SUBTITLES] --out FOLDER --at T1,T2,... [--delay MS] [--seek T] [--no-overlay]
//   play VIDEO [SUBTITLES] --window [--renderer overlay|vmr9|evr]
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tools/play/play_graph.h"
#include "tools/play/play_window.h"
#include "tools/render_frames/png_writer.h"

namespace {

int Usage()
{
    fwprintf(stderr, L"usage: play VIDEO [SUBTITLES] --out FOLDER --at T1,T2,... [--delay MS] "
                     L"[--seek T] [--no-overlay]\n"
                     L"       play VIDEO [SUBTITLES] --window [--renderer overlay|vmr9|evr]\n");
    return 2;
}

// Appends to times as it goes, so numbers read before a bad item stay in the vector when it
// returns false; Run gives up on the whole command line then.
bool ParseTimes(const std::wstring& list, std::vector<double>& times)
{
    size_t start = 0;
    // The bound takes in size() itself so that the empty item after a trailing comma is still
    // looked at: for "1," the second start is 2, equal to the size, the item is empty and the list
    // is refused. An empty list is refused the same way.
    while (start <= list.size()) {
        size_t comma = list.find(L',', start);
        std::wstring item = list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        wchar_t* end = nullptr;
        double t = wcstod(item.c_str(), &end);
        // *end catches text left after the number, as in "1.5s". !(t >= 0) refuses NaN as well as
        // negative times, which t < 0 would let through, and the upper bound refuses infinity.
        if (item.empty() || !end || *end || !(t >= 0) || t > 1e6)
            return false;
        times.push_back(t);
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return !times.empty();
}

bool WriteFrame(const std::wstring& folder, const slplay::Frame& frame)
{
    // Widened to size_t before multiplying, so that the product is not formed in int.
    std::vector<uint8_t> rgb(size_t(frame.width) * frame.height * 3);
    for (size_t i = 0, n = size_t(frame.width) * frame.height; i < n; ++i) {
        // The frame holds blue first and the PNG writer is given red first, so the outer two bytes
        // swap; the fourth byte is dropped.
        rgb[i * 3 + 0] = frame.bgrx[i * 4 + 2];
        rgb[i * 3 + 1] = frame.bgrx[i * 4 + 1];
        rgb[i * 3 + 2] = frame.bgrx[i * 4 + 0];
    }
    wchar_t name[64];
    // The name carries the asked time: 12.5 gives frame_0012.500.png. The zero padding keeps names
    // in time order up to 9999.999, and the 1e6 limit in ParseTimes keeps them well inside the
    // buffer.
    swprintf(name, 64, L"frame_%08.3f.png", frame.time);
    std::wstring path = folder + L"\\" + name;
    if (!slrender::WritePngRgb(path, frame.width, frame.height, rgb)) {
        fwprintf(stderr, L"play: cannot write %ls\n", path.c_str());
        return false;
    }
    wprintf(L"%ls (video frame at %.3f s)\n", path.c_str(), frame.sampleTime);
    return true;
}

// Plays to the end in a window and says how it went. The EVR's graph is
// left alive (see WindowResult::endProcessNow): the process ends here then.
int PlayWindow(slplay::WindowRequest& request)
{
    slplay::WindowResult result;
    std::wstring error;
    const bool played = slplay::PlayInWindow(request, result, error);
    int status = 0;
    if (played) {
        wprintf(L"played %ls to its end in a window", request.video.c_str());
        if (result.framesPresented >= 0)
            wprintf(L"; the renderer drew %d frames", result.framesPresented);
        wprintf(L"\n");
    } else {
        fwprintf(stderr, L"play: %ls\n", error.c_str());
        status = 1;
    }
    // TerminateProcess skips the C runtime's own exit work, so text still buffered in stdout would
    // be lost without the flushes.
    if (result.endProcessNow) {
        fflush(stdout);
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), UINT(status));
    }
    return status;
}

// Reads the options of both modes into one CaptureRequest, then picks the mode. Returns 2 for a
// bad command line, 1 when playing or writing fails and 0 on success.
int Run(int argc, wchar_t** argv)
{
    slplay::CaptureRequest request;
    slplay::WindowRequest windowRequest;
    // The renderer has a default, so its value cannot tell whether --renderer was given; the flag
    // lets frame mode refuse the option.
    bool window = false, rendererGiven = false;
    std::wstring outFolder;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        // An option that needs a value but comes last fails the i + 1 test here and falls through
        // to the "--" branch below, which prints the usage.
        if (arg == L"--out" && i + 1 < argc) {
            outFolder = argv[++i];
        } else if (arg == L"--at" && i + 1 < argc) {
            if (!ParseTimes(argv[++i], request.times))
                return Usage();
        } else if (arg == L"--delay" && i + 1 < argc) {
            wchar_t* end = nullptr;
            long ms = wcstol(argv[++i], &end, 10);
            // The limit is one day either way: 24 * 3600 * 1000 = 86400000 ms. A number too large
            // for long is clamped by wcstol to the limit of long, which is outside this range too.
            if (!end || *end || ms < -86400000 || ms > 86400000)
                return Usage();
            request.delayMs = int(ms);
        } else if (arg == L"--seek" && i + 1 < argc) {
            wchar_t* end = nullptr;
            request.seekSeconds = wcstod(argv[++i], &end);
            if (!end || *end || !(request.seekSeconds >= 0) || request.seekSeconds > 1e6)
                return Usage();
        } else if (arg == L"--no-overlay") {
            request.overlay = false;
        } else if (arg == L"--window") {
            window = true;
        } else if (arg == L"--renderer" && i + 1 < argc) {
            if (!slplay::ParseWindowRenderer(argv[++i], windowRequest.renderer))
                return Usage();
            rendererGiven = true;
        } else if (arg.rfind(L"--", 0) == 0) {
            return Usage();
        } else if (request.video.empty()) {
            request.video = arg;
        } else if (request.subtitles.empty()) {
            request.subtitles = arg;
        } else {
            return Usage();
        }
    }
    // Options are compared with their defaults, so --delay 0 or --seek 0 passes here.
    if (window) {
        // The frame options have no meaning in a window.
        if (request.video.empty() || !outFolder.empty() || !request.times.empty() || request.delayMs ||
            request.seekSeconds > 0 || !request.overlay)
            return Usage();
        windowRequest.video = request.video;
        windowRequest.subtitles = request.subtitles;
        return PlayWindow(windowRequest);
    }
    if (rendererGiven || request.video.empty() || outFolder.empty() || request.times.empty())
        return Usage();

    std::vector<slplay::Frame> frames;
    std::wstring error;
    if (!slplay::CaptureFrames(request, frames, error)) {
        fwprintf(stderr, L"play: %ls\n", error.c_str());
        return 1;
    }
    // The result is not looked at, since the folder may well exist already; a folder that cannot
    // be made shows up as failed writes below.
    CreateDirectoryW(outFolder.c_str(), nullptr);
    // A frame that cannot be written does not stop the ones after it, but it makes the exit status
    // 1.
    int failures = 0;
    for (const slplay::Frame& frame : frames)
        failures += WriteFrame(outFolder, frame) ? 0 : 1;
    return failures ? 1 : 0;
}

} // namespace

int main()
{
    int result = 1;
    try {
        int argc = 0;
        // Taken from the wide command line because main's own arguments are narrow and may not
        // hold every file name. The array is one block, freed by the single LocalFree below.
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        if (!argv)
            return 1;
        if (SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
            result = Run(argc, argv);
            CoUninitialize();
        }
        LocalFree(argv);
    } catch (...) {
        fwprintf(stderr, L"play: stopped by an unexpected error\n");
        result = 1;
    }
    return result;
}
