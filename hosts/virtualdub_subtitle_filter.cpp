/*
 * Lets VirtualDub draw a watched subtitle file into its frames and describe or recreate the filter
 * that does it. For a frame, Run wraps the host's own pixels in a PictureBuffer and passes them to
 * RenderToFrame, while Param gives the destination the matching in-place layout. The bitmap and
 * text classes differ in the loader they build on and in the charset, which the text class carries
 * into its description, script call and clones. These three take the path from GetWatchedPath when
 * they are called.
 */
#include "hosts/virtualdub_subtitle_filter.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/wide_string.h"

namespace sl {

namespace {

constexpr char kNoFileText[] = "no subtitle file";

std::string AnsiPath(const std::wstring& path) { return WideToCodePage(path, CP_ACP); }

// The host's script strings take C-style escapes.
std::string EscapeForScript(std::string text)
{
    std::string out;
    out.reserve(text.size());
    // A backslash or quote gains a backslash in front, so C:\subs\a.srt becomes C:\\subs\\a.srt.
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Writes text into buffer, cut to length - 1 bytes and terminated.
void WriteCut(char* buffer, int length, const std::string& text)
{
    if (!buffer || length <= 0)
        return;
    // The test above keeps length - 1 from going negative and wrapping in size_t. With length 5,
    // "abcdef" is cut to "abcd" and its terminator.
    size_t n = std::min(text.size(), size_t(length - 1));
    text.copy(buffer, n);
    buffer[n] = '\0';
}

// Writes text whole, or nothing and false.
bool WriteWhole(char* buffer, int length, const std::string& text)
{
    // Equal sizes fail too, because the terminator needs a byte: 10 characters need a length of
    // 11. On failure the buffer is left untouched.
    if (!buffer || length <= 0 || text.size() >= size_t(length))
        return false;
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    return true;
}

} // namespace

int CVirtualDubSubtitleFilter::Run(const vd::FilterActivation& fa)
{
    if (!fa.src || !fa.src->data || !fa.pfsi)
        return 0;
    PictureBuffer frame;
    frame.type = PictureBufferArgb32;
    frame.width = fa.src->w;
    frame.height = fa.src->h;
    frame.bitsPerPixel = 32;
    frame.pitch = fa.src->pitch;
    frame.bits = reinterpret_cast<uint8_t*>(fa.src->data);
    // Milliseconds become 100-ns units. The cast comes first so that the product is 64-bit: 300000
    // ms gives 3000000000, too large for a signed 32-bit integer.
    RenderToFrame(&frame, int64_t(fa.pfsi->sourceFrameMs) * 10000);
    return 0;
}

long CVirtualDubSubtitleFilter::Param(vd::FilterActivation& fa)
{
    if (fa.src && fa.dst) {
        fa.dst->pitch = fa.src->pitch;
        fa.dst->modulo = fa.src->modulo;
        fa.dst->offset = fa.src->offset;
    }
    return vd::kFilterParamInPlace;
}

int CVirtualDubSubtitleFilter::Config(vd::FilterActivation&, HWND) { return 1; }

CVirtualDubBitmapSubtitleFilter::CVirtualDubBitmapSubtitleFilter(const std::wstring& path)
    : CBitmapIndexFileLoader(path)
{
}

void CVirtualDubBitmapSubtitleFilter::String(char* buffer, int length)
{
    std::wstring path = GetWatchedPath();
    WriteCut(buffer, length, " (" + (path.empty() ? std::string(kNoFileText) : AnsiPath(path)) + ")");
}

bool CVirtualDubBitmapSubtitleFilter::ScriptString(char* buffer, int length)
{
    return WriteWhole(buffer, length,
                      std::string(kVirtualDubScriptFunction) + "(\"" + EscapeForScript(AnsiPath(GetWatchedPath())) + "\")");
}

CVirtualDubSubtitleFilter* CVirtualDubBitmapSubtitleFilter::Clone()
{
    return new (std::nothrow) CVirtualDubBitmapSubtitleFilter(GetWatchedPath());
}

CVirtualDubTextSubtitleFilter::CVirtualDubTextSubtitleFilter(const std::wstring& path, int charset)
    : CTextSubtitleFileLoader(path, 0.0f, charset)
{
}

void CVirtualDubTextSubtitleFilter::String(char* buffer, int length)
{
    std::wstring path = GetWatchedPath();
    if (path.empty())
        WriteCut(buffer, length, std::string(" (") + kNoFileText + ")");
    else
        WriteCut(buffer, length, " (" + AnsiPath(path) + ", charset " + std::to_string(Charset()) + ")");
}

bool CVirtualDubTextSubtitleFilter::ScriptString(char* buffer, int length)
{
    // Yields for example Config("C:\\a.srt", 1); the charset has to be in the call, or the
    // recreated filter would lose it.
    return WriteWhole(buffer, length,
                      std::string(kVirtualDubScriptFunction) + "(\"" + EscapeForScript(AnsiPath(GetWatchedPath())) +
                          "\", " + std::to_string(Charset()) + ")");
}

CVirtualDubSubtitleFilter* CVirtualDubTextSubtitleFilter::Clone()
{
    // The constructor gives the clone its own worker, locks and queue; just the path and charset
    // carry over.
    return new (std::nothrow) CVirtualDubTextSubtitleFilter(GetWatchedPath(), Charset());
}

} // namespace sl
