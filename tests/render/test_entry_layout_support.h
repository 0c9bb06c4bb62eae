// Helpers of the override-tag and entry-layout tests: a document built in
// code with one style, a builder for a target, and the layout of one cue.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "render/styled_text/entry_layout.h"
#include "render/styled_text/shared_text_dc.h"
#include "render/styled_text/text_item.h"
#include "subtitles/subtitle_document.h"

namespace sltest {

// The style of these tests: "Liberation Sans" 20, border 2, shadow 3,
// black fill, alignment 2, margins 10, relative to the target.
inline sl::StyleRecord TagTestStyle()
{
    sl::StyleRecord style;
    style.faceName = L"Liberation Sans";
    style.fontSize = 20;
    style.borderWidthX = style.borderWidthY = 2;
    style.shadowDepthX = style.shadowDepthY = 3;
    style.colors[sl::kColorPrimary] = 0x000000;
    style.weight = FW_NORMAL;
    style.margins = {10, 10, 10, 10};
    style.placementReference = 0;
    return style;
}

class CLayoutFixture {
public:
    // Play resolution playX x playY drawn on a target of targetX x targetY
    // pixels whose video rectangle is the whole target.
    explicit CLayoutFixture(int playX = 640, int playY = 360, int targetX = 640, int targetY = 360)
        : builder(document)
    {
        document.playResX = playX;
        document.playResY = playY;
        document.AddStyle(L"Default", std::make_unique<sl::StyleRecord>(TagTestStyle()));
        SetTarget(targetX, targetY, {0, 0, targetX, targetY});
    }

    // Target and video rectangle in pixels.
    void SetTarget(int width, int height, const RECT& video)
    {
        builder.SetTarget(width * 8, height * 8, {video.left * 8, video.top * 8, video.right * 8, video.bottom * 8});
    }

    // Lays out a cue of 0..duration ms at cueTimeMs.
    std::unique_ptr<sl::CEntryLayout> Layout(const std::wstring& text, int32_t cueTimeMs = 0, int32_t duration = 1000,
                                             const std::wstring& effect = L"", const std::wstring& style = L"")
    {
        const int index = document.AddCue(text, true, 0, duration, style, L"", effect, 0, -1, RECT{});
        builder.state.cueTimeMs = cueTimeMs;
        builder.state.duration = duration;
        return builder.Build(index);
    }

    // The run style of the first item of a cue.
    sl::StyleRecord FirstStyle(const std::wstring& text, int32_t cueTimeMs = 0)
    {
        auto layout = Layout(text, cueTimeMs);
        if (!layout || layout->items.empty())
            return sl::StyleRecord();
        return layout->items.front()->style;
    }

    sl::CSharedTextDCUser textDC; // items measure through g_sharedTextDC
    sl::CSubtitleDocument document;
    sl::CEntryLayoutBuilder builder;
};

// Two layout items alike in everything a layout and its lines set: kind,
// text, metrics, whitespace and break, karaoke, run style, overlay state.
inline void ExpectSameLayoutItem(const sl::CLayoutItem& a, const sl::CLayoutItem& b)
{
    EXPECT_EQ(typeid(a), typeid(b));
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.ascent, b.ascent);
    EXPECT_EQ(a.descent, b.descent);
    EXPECT_EQ(a.whitespace, b.whitespace);
    EXPECT_EQ(a.lineBreak, b.lineBreak);
    EXPECT_EQ(a.karaokeKind, b.karaokeKind);
    EXPECT_EQ(a.karaokeStart, b.karaokeStart);
    EXPECT_EQ(a.karaokeEnd, b.karaokeEnd);
    EXPECT_TRUE(a.style.Equals(b.style));
    EXPECT_EQ(a.style.gaussianBlur, b.style.gaussianBlur);
    EXPECT_EQ(a.style.blurPasses, b.style.blurPasses);
    EXPECT_EQ(a.overlayValid, b.overlayValid);
    EXPECT_EQ(a.lastX, b.lastX);
    EXPECT_EQ(a.PathTypes().size(), b.PathTypes().size());
}

// Two lines alike: metrics and every item.
inline void ExpectSameLayoutLine(const sl::CLayoutLine& a, const sl::CLayoutLine& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.ascent, b.ascent);
    EXPECT_EQ(a.descent, b.descent);
    EXPECT_EQ(a.borderX, b.borderX);
    EXPECT_EQ(a.borderY, b.borderY);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line item " << i);
        ExpectSameLayoutItem(*a.items[i], *b.items[i]);
    }
}

} // namespace sltest
