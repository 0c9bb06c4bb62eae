// Bitmap subtitles: decode plus draw of a full-screen HD PGS composition and
// of a full-screen HD DVB page (8-bit codes), and the DVD sub-picture
// decode and scale from 720 x 576 to 1920 x 1080, from the fixtures the
// bitmap fixture generator wrote (tests/fixtures/bitmap, tests/fixtures/dvd).
// tests/fixtures/bitmap/record_ffmpeg.sh prints ffmpeg's time for the
// oracle fixtures.
#include "bench_harness.h"
#include "bench_target_picture.h"

#include "pictures/picture_buffer.h"
#include "render/bitmap/dvb_subtitle_decoder.h"
#include "render/bitmap/hdmv_graphics_decoder.h"
#include "render/dvd/dvd_sub_picture_decoder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSecond = 10000000;

// A fixture below tests/fixtures of this build's source tree (the build
// folder sits in it: build/bench/bench_sublayer.exe).
std::vector<uint8_t> ReadFixture(const wchar_t* name)
{
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    for (int i = 0; i < 3; ++i)
        path.resize(path.find_last_of(L'\\'));
    path += std::wstring(L"\\tests\\fixtures\\") + name;
    std::vector<uint8_t> bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

} // namespace

SL_BENCHMARK(BitmapHdmvFullScreen)
{
    const std::vector<uint8_t> bytes = ReadFixture(L"bitmap\\bench_fullscreen.pgs");
    slbench::TargetPicture picture(1920, 1080);
    const double ms = slbench::MedianMs(20, [&] {
        sl::CHdmvGraphicsDecoder decoder;
        decoder.DecodePayload(bytes.data(), static_cast<int32_t>(bytes.size()), kSecond);
        decoder.DrawFrame(picture.buffer, kSecond, nullptr);
    });
    slbench::Report("1920x1080 PGS composition, decode + draw", ms, "ms/cue");
}

SL_BENCHMARK(BitmapDvbFullScreen)
{
    const std::vector<uint8_t> bytes = ReadFixture(L"bitmap\\bench_fullscreen.dvb");
    slbench::TargetPicture picture(1920, 1080);
    const double ms = slbench::MedianMs(20, [&] {
        // Fed in pieces, as a demuxer hands over a large PES packet: the
        // decoder buffers at most kMaxBufferedBytes of unparsed segments.
        sl::CDvbSubtitleDecoder decoder;
        constexpr size_t kPiece = 16384;
        for (size_t at = 0; at < bytes.size(); at += kPiece)
            decoder.DecodePayload(bytes.data() + at, static_cast<int32_t>(std::min(kPiece, bytes.size() - at)),
                                  at == 0 ? kSecond : sl::kBitmapNoTime);
        decoder.DrawFrame(picture.buffer, kSecond, nullptr);
    });
    slbench::Report("1920x1080 DVB page, 8-bit codes, decode + draw", ms, "ms/cue");
}

SL_BENCHMARK(BitmapDvdScaleToHd)
{
    const std::vector<uint8_t> unit = ReadFixture(L"dvd\\bench_fullscreen.spu");
    if (unit.size() < 4)
        return;
    const uint32_t palette[16] = {0, 0xFFFFFF, 0x202020, 0xF0E040};
    sl::CDvdSubPictureDecoder decoder;
    const int32_t control = unit[2] << 8 | unit[3];
    const double decodeMs = slbench::MedianMs(20, [&] {
        decoder.Decode(unit.data(), static_cast<int32_t>(unit.size()), control, false, 0, palette, nullptr);
    });
    slbench::TargetPicture picture(1920, 1080);
    const RECT destination = {0, 0, 1920, 1080};
    const double drawMs = slbench::MedianMs(10, [&] { decoder.DrawScaled(destination, picture.buffer); });
    slbench::Report("720x576 DVD unit, decode", decodeMs, "ms");
    slbench::Report("720x576 DVD unit scaled to 1920x1080", drawMs, "ms");
}
