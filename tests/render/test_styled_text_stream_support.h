// Helpers of the styled-text stream tests: a stream held by reference, a
// script loaded into it from text, frames drawn into cleared 32-bit
// pictures, and measurements of what was drawn.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "render/styled_text/styled_text_stream.h"
#include "subtitles/document_loader.h"
#include "tests/render/test_layout_line_support.h"
#include "tests/support/test_paths.h"

namespace sltest {

// A stream without owner lock, released when the holder goes.
class CStreamHolder {
public:
    CStreamHolder() : stream(new sl::CStyledTextStream(nullptr)) { stream->NonDelegatingAddRef(); }
    ~CStreamHolder() { stream->NonDelegatingRelease(); }
    CStreamHolder(const CStreamHolder&) = delete;
    CStreamHolder& operator=(const CStreamHolder&) = delete;
    sl::CStyledTextStream* operator->() const { return stream; }
    sl::CStyledTextStream& operator*() const { return *stream; }

    sl::CStyledTextStream* stream;
};

// The script header of the tests: play resolution w x h, one style
// "Default" given as the fields after its name, then the events.
inline std::string ScriptText(const std::string& events, int playX = 640, int playY = 360,
                              const std::string& style =
                                  "Arial,40,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,2,"
                                  "10,10,10,1",
                              const std::string& extraInfo = "")
{
    return "[Script Info]\r\nScriptType: v4.00+\r\nPlayResX: " + std::to_string(playX) +
           "\r\nPlayResY: " + std::to_string(playY) + "\r\n" + extraInfo +
           "\r\n[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
           "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
           "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\r\nStyle: Default," +
           style + "\r\n\r\n[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, "
                   "Text\r\n" +
           events;
}

// One dialogue line from 0:00:00.00 to 0:00:10.00 (or the given times).
inline std::string Dialogue(const std::string& text, const std::string& effect = "",
                            const std::string& start = "0:00:00.00", const std::string& end = "0:00:10.00",
                            int layer = 0)
{
    return "Dialogue: " + std::to_string(layer) + "," + start + "," + end + ",Default,,0,0,0," + effect + "," +
           text + "\r\n";
}

// Loads UTF-8 script bytes into the stream; false when they do not load.
inline bool LoadScript(sl::CStyledTextStream& stream, const std::string& bytes)
{
    CScratchFolder folder;
    const std::wstring path = folder.Write(L"script.ass", "\xEF\xBB\xBF" + bytes);
    return sl::LoadFile(stream, path, DEFAULT_CHARSET, L"");
}

// Draws the stream at ms into a freshly cleared picture.
inline HRESULT DrawAt(sl::CStyledTextStream& stream, CTestPicture& picture, int64_t ms, RECT* drawn = nullptr)
{
    picture.Clear();
    RECT area = {};
    const HRESULT hr = stream.DrawFrame(&picture.buffer, ms * 10000, 25.0, &area);
    if (drawn)
        *drawn = area;
    return hr;
}

// Coverage of a pixel in the picture convention: 255 - transparency byte.
inline int Opacity(uint32_t pixel) { return 255 - static_cast<int>(pixel >> 24); }

// Pixels whose opacity is at least threshold.
inline size_t CountOpaque(const CTestPicture& picture, int threshold = 64)
{
    size_t n = 0;
    for (uint32_t p : picture.Pixels())
        n += Opacity(p) >= threshold ? 1 : 0;
    return n;
}

// The box of pixels whose opacity is at least threshold (empty when none).
inline RECT OpaqueBox(const CTestPicture& picture, int threshold = 64)
{
    RECT box = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < picture.buffer.height; ++y)
        for (int32_t x = 0; x < picture.buffer.width; ++x)
            if (Opacity(picture.At(x, y)) >= threshold) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box.right < box.left ? RECT{} : box;
}

// Draws stream and reference every stepMs from 0 up to endMs, each into a
// picture of its own, and expects the same pixels and the same drawn area
// each time (every reference frame showing something); afterFrame(ms) runs
// after each frame's comparison.
template <class AfterFrame>
void ExpectSameFrames(sl::CStyledTextStream& stream, sl::CStyledTextStream& reference, int64_t endMs, int64_t stepMs,
                      AfterFrame&& afterFrame)
{
    CTestPicture picture(640, 360);
    CTestPicture expected(640, 360);
    for (int64_t ms = 0; ms < endMs; ms += stepMs) {
        SCOPED_TRACE(ms);
        RECT drawn = {};
        RECT expectedDrawn = {};
        ASSERT_EQ(DrawAt(stream, picture, ms, &drawn), S_OK);
        ASSERT_EQ(DrawAt(reference, expected, ms, &expectedDrawn), S_OK);
        ASSERT_GT(CountOpaque(expected), 50u);
        EXPECT_TRUE(picture.Pixels() == expected.Pixels());
        EXPECT_TRUE(EqualRect(&drawn, &expectedDrawn));
        afterFrame(ms);
    }
}

inline void ExpectSameFrames(sl::CStyledTextStream& stream, sl::CStyledTextStream& reference, int64_t endMs,
                             int64_t stepMs)
{
    ExpectSameFrames(stream, reference, endMs, stepMs, [](int64_t) {});
}

} // namespace sltest
