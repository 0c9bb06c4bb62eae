// The test run's environment: other tests rely on these facts.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Measures text in the face GDI really picks: the font mapper substitutes another face for a
// missing one instead of failing. face must fit lfFaceName, 32 characters with the terminator.
SIZE MeasureInFace(HDC dc, const wchar_t* face, const std::wstring& text)
{
    LOGFONTW lf = {};
    // A negative height sets the character height, not the cell height.
    lf.lfHeight = -40;
    wcscpy(lf.lfFaceName, face);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The font has to leave the DC before it is deleted, because GDI does not delete a font that
    // is still selected.
    SelectObject(dc, old);
    DeleteObject(font);
    return size;
}

} // namespace

TEST(TestEnvironment, AnsiCodePageIs1252) { EXPECT_EQ(GetACP(), 1252u); }

TEST(TestEnvironment, CommonFacesResolveToTheLiberationFamilies)
{
    // 28 narrow and wide characters: proportional faces add up different advances, a monospaced
    // one 28 equal ones.
    const std::wstring sample = L"Wide iiii MMMM 0123 Sublayer";
    HDC dc = CreateCompatibleDC(nullptr);
    const wchar_t* pairs[][2] = {{L"Arial", L"Liberation Sans"},
                                 {L"Times New Roman", L"Liberation Serif"},
                                 {L"Courier New", L"Liberation Mono"}};
    for (auto& pair : pairs) {
        SIZE asked = MeasureInFace(dc, pair[0], sample);
        SIZE real = MeasureInFace(dc, pair[1], sample);
        EXPECT_EQ(asked.cx, real.cx) << pair[0];
        EXPECT_EQ(asked.cy, real.cy) << pair[0];
    }
    // The three families differ from each other, so the mapping is not a
    // single fallback face.
    EXPECT_NE(MeasureInFace(dc, L"Arial", sample).cx, MeasureInFace(dc, L"Courier New", sample).cx);
    EXPECT_NE(MeasureInFace(dc, L"Arial", sample).cx, MeasureInFace(dc, L"Times New Roman", sample).cx);
    DeleteDC(dc);
}
