// The host filters' watched-file loaders as a fuzz target: the input is
// written to a scratch file and loaded through the loader a host filter
// uses (a DVD index file with the fixture's pack file beside it, or any
// text subtitle file), then drawn into guarded frames of two sizes, as a
// host whose source changes size would ask. The loaders live for the whole
// run, as a host filter does, so reloading over earlier content is
// exercised too.
#include <windows.h>

#include <memory>
#include <string>

#include "hosts/subtitle_file_loaders.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"
#include "tools/fuzz/guarded_frame.h"

namespace slfuzz {

namespace {

constexpr std::string_view kIndexSignature = "# VobSub index file";

std::wstring ScratchFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"sublayer_fuzz_watched_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\";
}

// Draws the loaded content at a few times into frames of two sizes. The
// order of the sizes turns from input to input, so that each load is first
// drawn at the size the last one ended with: new content in the picture
// queue of the old, as a host that reloads a file at a steady frame size
// sees it, and the size change after it.
void DrawChecked(sl::CWatchedSubtitleFile& watched)
{
    static CGuardedFrame large(160, 90);
    static CGuardedFrame small(40, 24);
    static bool largeFirst = false;
    largeFirst = !largeFirst;
    const int64_t kTimesRt[] = {0, 20'000'000, 600'000'000};
    CGuardedFrame* const order[] = {largeFirst ? &large : &small, largeFirst ? &small : &large};
    for (CGuardedFrame* frame : order) {
        if (!frame->Valid())
            ReportFind("setup", "no guarded frame");
        for (int64_t time : kTimesRt) {
            frame->Reset();
            sl::PictureBuffer target = frame->buffer;
            watched.RenderToFrame(&target, time);
            const int64_t damaged = frame->FirstDamagedGuard();
            if (damaged != -1)
                ReportFind("guard", "RenderToFrame changed a guard byte at offset " + std::to_string(damaged));
        }
    }
}

} // namespace

bool IsWatchedFileSeed(const SeedFile& file) { return file.formatId != 0 || file.path.ends_with(L"dvd\\cues.idx"); }

void RunWatchedFileLoaders(const FuzzInput& input)
{
    static const std::wstring folder = ScratchFolder();
    static sl::CTextSubtitleFileLoader text(L"", 0.0f, DEFAULT_CHARSET);
    static sl::CBitmapIndexFileLoader bitmap(L"");
    if (input.starts_with(kIndexSignature)) {
        // The pack file beside it once per run: nothing changes it.
        static const bool packsWritten = (WriteScratchFile(folder + L"watched.sub", ReadFixture(L"dvd\\cues.sub")), true);
        (void)packsWritten;
        WriteScratchFile(folder + L"watched.idx", input);
        bitmap.LoadFile(folder + L"watched");
        DrawChecked(bitmap);
        return;
    }
    WriteScratchFile(folder + L"watched.ass", input);
    static uint64_t textLoads = 0;
    text.SetSharedPreparation(textLoads++ % kPooledStreamEvery == 0);
    text.LoadFile(folder + L"watched.ass", DEFAULT_CHARSET);
    DrawChecked(text);
}

} // namespace slfuzz
