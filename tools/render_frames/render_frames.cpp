// render_frames: draws a subtitle file onto generated video frames through
// sublayer.dll's CSRI functions only, as a host would, and writes each frame
// as a PNG image.
//
//   render_frames --dll PATH [--size WxH] [--out FOLDER] SUBTITLE-FILE [SECONDS...]
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "hosts/csri_api.h"
#include "tools/render_frames/png_writer.h"

namespace {

// Run calls nothing in the DLL until Bind has filled all six pointers. They stay valid because Run
// never unloads the DLL.
struct CsriFunctions {
    csri_renderer_default_fn rendererDefault = nullptr;
    csri_renderer_info_fn rendererInfo = nullptr;
    csri_open_file_fn openFile = nullptr;
    csri_close_fn close = nullptr;
    csri_request_fmt_fn requestFormat = nullptr;
    csri_render_fn render = nullptr;
};

// T is deduced from the field passed as out, so GetProcAddress's generic pointer gets that field's
// type. Nothing checks that the export really has this signature.
template <class T>
bool Bind(HMODULE dll, const char* name, T& out)
{
    out = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    if (!out)
        fwprintf(stderr, L"render_frames: the DLL does not export %hs\n", name);
    return out != nullptr;
}

std::string ToUtf8(const std::wstring& text)
{
    // With a length of -1 the count includes the terminating null: "a.ass" gives 6, and the string
    // gets 5 bytes. The second call's null lands on the string's own terminator. Empty text gives
    // 1 and a failure gives 0; both return an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

// A test picture: a vertical colour gradient with eight bars along the top,
// so that borders, shadows and transparency show against light and dark.
void FillTestFrame(std::vector<uint8_t>& bgrx, int width, int height)
{
    static const uint8_t bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                       {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bgrx.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + x * 4;
            if (y < height / 6) {
                // x stays below width, so the index stays within 0 to 7; at width 1280 each bar is
                // 160 pixels wide. The table is in red, green, blue order and the frame in blue,
                // green, red, hence the swap.
                const uint8_t* c = bars[(x * 8) / width];
                p[0] = c[2], p[1] = c[1], p[2] = c[0];
            } else {
                // Blue rises down the picture from 96 to below 196 and green rises across it from
                // 40 to below 160, so neither wraps in its byte.
                p[0] = uint8_t(96 + 100 * y / height);
                p[1] = uint8_t(40 + 120 * x / width);
                p[2] = uint8_t(60);
            }
            p[3] = 0;
        }
    }
}

int Usage()
{
    fwprintf(stderr, L"usage: render_frames --dll PATH [--size WxH] [--out FOLDER] "
                     L"SUBTITLE-FILE [SECONDS...]\n");
    return 2;
}

// Returns 2 for a usage error, 1 when the DLL, the subtitle file, the format or a PNG fails, and 0
// otherwise.
int Run(int argc, wchar_t** argv)
{
    std::wstring dllPath, outFolder = L".", subtitlePath;
    int width = 1280, height = 720;
    std::vector<double> times;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--dll" && i + 1 < argc) {
            dllPath = argv[++i];
        } else if (arg == L"--out" && i + 1 < argc) {
            outFolder = argv[++i];
        } else if (arg == L"--size" && i + 1 < argc) {
            // The upper limit bounds the frame buffer at 8192 x 8192 x 4 bytes, 256 MiB.
            if (swscanf(argv[++i], L"%dx%d", &width, &height) != 2 || width < 2 || height < 2 ||
                width > 8192 || height > 8192)
                return Usage();
        } else if (subtitlePath.empty()) {
            subtitlePath = arg;
        } else {
            wchar_t* end = nullptr;
            double t = wcstod(arg.c_str(), &end);
            // *end rejects trailing text such as "1.5s", and !(t >= 0) rejects NaN as well as
            // negative times.
            if (!end || *end || !(t >= 0) || t > 1e6)
                return Usage();
            times.push_back(t);
        }
    }
    if (dllPath.empty() || subtitlePath.empty())
        return Usage();
    if (times.empty())
        times = {1.0, 2.5, 4.0};

    HMODULE dll = LoadLibraryW(dllPath.c_str());
    if (!dll) {
        fwprintf(stderr, L"render_frames: cannot load %ls (error %lu)\n", dllPath.c_str(),
                 GetLastError());
        return 1;
    }
    CsriFunctions csri;
    if (!Bind(dll, "csri_renderer_default", csri.rendererDefault) ||
        !Bind(dll, "csri_renderer_info", csri.rendererInfo) ||
        !Bind(dll, "csri_open_file", csri.openFile) || !Bind(dll, "csri_close", csri.close) ||
        !Bind(dll, "csri_request_fmt", csri.requestFormat) || !Bind(dll, "csri_render", csri.render))
        return 1;

    csri_rend* renderer = csri.rendererDefault();
    csri_info* info = csri.rendererInfo(renderer);
    if (info && info->longname)
        wprintf(L"renderer: %hs\n", info->longname);
    // From here on each return has to close the instance first.
    csri_inst* instance = csri.openFile(renderer, ToUtf8(subtitlePath).c_str(), nullptr);
    if (!instance) {
        fwprintf(stderr, L"render_frames: %ls is not a subtitle file this renderer reads\n",
                 subtitlePath.c_str());
        return 1;
    }
    // The format is agreed once, before any rendering; each frame below must then use the same
    // pixel format and size.
    csri_fmt format = {CSRI_F_BGR_, unsigned(width), unsigned(height)};
    if (csri.requestFormat(instance, &format) != 0) {
        fwprintf(stderr, L"render_frames: the renderer refused a %dx%d 32-bit frame\n", width, height);
        csri.close(instance);
        return 1;
    }
    // The result is ignored because an existing folder also makes the call fail. A folder that
    // could not be made shows up below as failed PNG writes.
    CreateDirectoryW(outFolder.c_str(), nullptr);

    std::vector<uint8_t> bgrx(size_t(width) * height * 4), rgb(size_t(width) * height * 3);
    int failures = 0;
    for (double t : times) {
        // Rendering draws into this buffer, so it is repainted for each time; otherwise subtitles
        // from the previous time would remain.
        FillTestFrame(bgrx, width, height);
        csri_frame frame = {};
        frame.pixfmt = CSRI_F_BGR_;
        frame.planes[0] = bgrx.data();
        frame.strides[0] = ptrdiff_t(width) * 4;
        csri.render(instance, &frame, t);
        for (size_t i = 0, n = size_t(width) * height; i < n; ++i) {
            rgb[i * 3 + 0] = bgrx[i * 4 + 2];
            rgb[i * 3 + 1] = bgrx[i * 4 + 1];
            rgb[i * 3 + 2] = bgrx[i * 4 + 0];
        }
        wchar_t name[64];
        // Padded to eight characters with three decimals: 2.5 gives frame_0002.500.png. Times that
        // round to the same millisecond share a name, and the later frame replaces the earlier
        // one.
        swprintf(name, 64, L"frame_%08.3f.png", t);
        std::wstring path = outFolder + L"\\" + name;
        if (slrender::WritePngRgb(path, width, height, rgb)) {
            wprintf(L"%ls\n", path.c_str());
        } else {
            // A failed write does not stop the remaining times; it only makes the exit code 1.
            fwprintf(stderr, L"render_frames: cannot write %ls\n", path.c_str());
            ++failures;
        }
    }
    csri.close(instance);
    return failures ? 1 : 0;
}

} // namespace

int main()
{
    int argc = 0;
    // The wide command line keeps file names that the narrow arguments of main could not
    // represent. The array is one block, freed with LocalFree after Run has finished with it.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return 1;
    int result = Run(argc, argv);
    LocalFree(argv);
    return result;
}
