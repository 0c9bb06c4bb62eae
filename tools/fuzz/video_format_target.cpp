// The readers of upstream video media types as a fuzz target: the input's
// first byte picks the format type, the rest is the format block, and every
// reader of video format blocks is asked what it holds.
#include <windows.h>
#include <strmif.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <iterator>
#include <vector>

#include "common/media_type_helpers.h"
#include "presenters/vmr9/vmr9_video_format.h"
#include "tools/fuzz/fuzz_findings.h"
#include "tools/fuzz/fuzz_targets.h"

namespace slfuzz {

namespace {

const GUID* const kFormatTypes[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEGVideo,
                                    &FORMAT_MPEG2Video};

// A sequence header's start code, its usual aspect codes and hostile sizes.
constexpr std::string_view kVideoFormatTokens[] = {
    std::string_view("\x00\x00\x01\xB3", 4), "\x12", "\x13", "\x14", "\xFF\xFF\xFF\xFF",
    std::string_view("\x00\x00\x00\x80", 4), std::string_view("\x00\x00\x00\x00", 4),
};

} // namespace

const FuzzTokens g_videoFormatTokens = kVideoFormatTokens;

bool IsVideoFormatSeed(const SeedFile& file) { return file.path.find(L"\\video_formats\\") != std::wstring::npos; }

void RunVideoFormatReaders(const FuzzInput& input)
{
    if (input.empty())
        return;
    // The block is copied on its own so that a read past its end meets the
    // guard page behind it, not the rest of the input.
    std::vector<BYTE> block(input.begin() + 1, input.end());
    AM_MEDIA_TYPE type = {};
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB32;
    type.formattype = *kFormatTypes[static_cast<uint8_t>(input[0]) % std::size(kFormatTypes)];
    type.cbFormat = static_cast<ULONG>(block.size());
    type.pbFormat = block.empty() ? nullptr : block.data();

    BITMAPINFOHEADER header;
    sl::GetBitmapInfoHeader(&type, &header);
    int64_t frameTime = 0;
    sl::GetAvgTimePerFrame(&type, &frameTime);
    int width = 0, height = 0, aspectX = 0, aspectY = 0;
    // A block whose own width is not positive has no aspect to give (0);
    // a positive size must come with a positive aspect.
    if (sl::GetDisplayAspectRatio(&type, &width, &height, &aspectX, &aspectY) && width > 0 && height > 0 &&
        (aspectX <= 0 || aspectY <= 0))
        ReportFind("video_format", "a positive size with an aspect that is not positive");
    const sl::Vmr9VideoFormat format = sl::ReadVmr9VideoFormat(&type);
    if (format.size.cx < 0 || format.size.cy < 0)
        ReportFind("video_format", "a negative frame size");
}

} // namespace slfuzz
