// Embedded fonts: the SubStation Alpha decoding, the round trip of a real
// font through a script (a DejaVu subset renamed to a family no installed
// font has, so nothing on the host can stand in for it), both installation
// routes, install-once, and the checked temporary file.
#include "subtitles/scripts/embedded_fonts.h"

#include "common/handle_file.h"
#include "common/subtitle_text_file.h"
#include "subtitles/scripts/script_reader.h"
#include "subtitles/subtitle_document.h"
#include "tests/support/test_paths.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace sl;

// The family of tests/fixtures/scripts/embedded_font.ttf
// (make_embedded_font_fixture.py).
constexpr wchar_t kProbeFamily[] = L"Sublayer Embedded Probe";

std::vector<uint8_t> FixtureFontBytes()
{
    std::string bytes = sltest::ReadFileBytes(sltest::FixturePath(L"scripts/embedded_font.ttf"));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

int CALLBACK CountFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    ++*reinterpret_cast<int*>(found);
    return 1;
}

bool IsFamilyEnumerable(const wchar_t* family)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW query = {};
    query.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(query.lfFaceName, family);
    int found = 0;
    EnumFontFamiliesExW(dc, &query, CountFamily, reinterpret_cast<LPARAM>(&found), 0);
    DeleteDC(dc);
    return found > 0;
}

// The bytes of the font file that GDI selects for family (the whole file,
// through GetFontData), or empty when GDI picks another family.
std::vector<uint8_t> SelectedFontBytes(const wchar_t* family)
{
    std::vector<uint8_t> bytes;
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW request = {};
    request.lfHeight = -20;
    request.lfCharSet = DEFAULT_CHARSET;
    wcscpy_s(request.lfFaceName, family);
    HFONT font = CreateFontIndirectW(&request);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    if (wcscmp(face, family) == 0) {
        DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
        if (size != GDI_ERROR && size > 0) {
            bytes.resize(size);
            if (GetFontData(dc, 0, 0, bytes.data(), size) != size)
                bytes.clear();
        }
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return bytes;
}

bool LoadScript(const std::wstring& path, CSubtitleDocument& document)
{
    CSubtitleTextFile file;
    if (!file.Open(path.c_str()))
        return false;
    return ReadSectionedScriptFormat(file, document, DEFAULT_CHARSET);
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(EmbeddedFonts, DecodesTheSubStationAlphaEncoding)
{
    struct Case {
        const wchar_t* encoded;
        bool ok;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {L"!!!!", true, {0x00, 0x00, 0x00}},
        {L"````", true, {0xFF, 0xFF, 0xFF}},
        // 'Q' - 33 = 48, '&' - 33 = 5: 110000 000101 -> 0xC0 (first byte only).
        {L"Q&", true, {0xC0}},
        {L"````Q&", true, {0xFF, 0xFF, 0xFF, 0xC0}}, // 6 characters give 4 bytes
        {L"9&%", true, {0x60, 0x51}},                // 011000 000101 000100
        {L"````Q&%!", true, {0xFF, 0xFF, 0xFF, 0xC0, 0x51, 0x00}},
        {L"", false, {}},
        {L"!", false, {}},
        {L"````!", false, {}}, // 5 characters: one left over
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = {0x55};
        EXPECT_EQ(DecodeEmbeddedFont(c.encoded, bytes), c.ok) << c.encoded;
        EXPECT_EQ(bytes, c.bytes) << c.encoded;
    }
}

TEST(EmbeddedFonts, ScriptFontIsInstalledOnceWithItsExactBytes)
{
    std::vector<uint8_t> original = FixtureFontBytes();
    ASSERT_GT(original.size(), 1000u);
    ASSERT_FALSE(IsFamilyEnumerable(kProbeFamily)) << "the probe family must not be installed on the host";

    CSubtitleDocument document;
    ASSERT_TRUE(LoadScript(sltest::FixturePath(L"scripts/embedded_font.ass"), document));
    EXPECT_EQ(GetEmbeddedFontCount(), 1u);
    EXPECT_TRUE(IsFamilyEnumerable(kProbeFamily));
    EXPECT_EQ(SelectedFontBytes(kProbeFamily), original);

    // The style section right after the font data is still read, as v4.00+.
    StyleRecord* probe = document.GetStyles().Find(L"Probe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->faceName, kProbeFamily);
    EXPECT_EQ(probe->alphas[kColorShadow], 0x80);
    EXPECT_EQ(document.GetCueCount(), 1);

    // A reload installs nothing more.
    CSubtitleDocument again;
    ASSERT_TRUE(LoadScript(sltest::FixturePath(L"scripts/embedded_font.ass"), again));
    EXPECT_EQ(GetEmbeddedFontCount(), 1u);

    // (Wine keeps memory fonts until the process ends, so only the count
    // can be checked after removal.)
    RemoveEmbeddedFonts();
    EXPECT_EQ(GetEmbeddedFontCount(), 0u);
}

// One test for everything that touches the probe font's temporary file:
// tests run in parallel processes that share the temporary folder.
TEST(EmbeddedFonts, FileRouteIsPrivateNamedByHashCheckedAndDeletedOnRemoval)
{
    std::vector<uint8_t> original = FixtureFontBytes();
    std::wstring path = GetEmbeddedFontFilePath(original.data(), original.size());
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(L"sublayer-font-"), std::wstring::npos);

    // What a process that died in the middle of writing would leave.
    std::string cut(reinterpret_cast<const char*>(original.data()), original.size() / 2);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, cut.data(), static_cast<DWORD>(cut.size()), &written, nullptr);
    CloseHandle(h);

    ASSERT_TRUE(InstallEmbeddedFontBytes(original.data(), original.size(), false));
    ASSERT_TRUE(InstallEmbeddedFontBytes(original.data(), original.size(), false));
    EXPECT_EQ(GetEmbeddedFontCount(), 1u);
    std::string held = sltest::ReadFileBytes(path);
    EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.end()), original);
    EXPECT_TRUE(IsFamilyEnumerable(kProbeFamily));
    EXPECT_EQ(SelectedFontBytes(kProbeFamily), original);

    // Another font with the same 32-bit word sum gets a file of its own.
    std::vector<uint8_t> twin = original;
    size_t at = 0;
    while (at + 4 < twin.size() && twin[at] == twin[at + 4])
        at += 4;
    ASSERT_LT(at + 4, twin.size());
    std::swap(twin[at], twin[at + 4]);
    EXPECT_NE(GetEmbeddedFontFilePath(twin.data(), twin.size()), path);

    RemoveEmbeddedFonts();
    EXPECT_EQ(GetEmbeddedFontCount(), 0u);
    EXPECT_FALSE(FileExists(path));
}

// Files left by earlier processes are found by this name, so it must stay
// the SHA-256 of the bytes, however often and from whichever threads it is
// asked for.
TEST(EmbeddedFonts, TheFileNameIsTheSha256OfTheBytesEveryTime)
{
    struct Case {
        std::string bytes;
        const wchar_t* name;
    };
    const Case cases[] = {
        {"", L"sublayer-font-e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.ttf"},
        {"abc", L"sublayer-font-ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.ttf"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         L"sublayer-font-248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
        for (int time = 0; time < 3; ++time) {
            const std::wstring path = GetEmbeddedFontFilePath(bytes, c.bytes.size());
            ASSERT_GE(path.size(), wcslen(c.name));
            EXPECT_EQ(path.substr(path.size() - wcslen(c.name)), c.name);
        }
        std::wstring fromThread;
        std::thread([&] { fromThread = GetEmbeddedFontFilePath(bytes, c.bytes.size()); }).join();
        EXPECT_EQ(fromThread, GetEmbeddedFontFilePath(bytes, c.bytes.size()));
    }
}

TEST(EmbeddedFonts, RefusedFontsLeaveNothingBehind)
{
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 7 + 3);
    std::wstring path = GetEmbeddedFontFilePath(garbage.data(), garbage.size());
    EXPECT_FALSE(InstallEmbeddedFontBytes(garbage.data(), garbage.size()));
    EXPECT_FALSE(InstallEmbeddedFontBytes(garbage.data(), garbage.size(), false));
    EXPECT_EQ(GetEmbeddedFontCount(), 0u);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(InstallEmbeddedFont(L"````!"));
    EXPECT_FALSE(InstallEmbeddedFontBytes(nullptr, 10));
}

// A file whose writes stop one byte short, as on a full disk.
class CShortWriteFile : public CHandleFile {
public:
    uint32_t Write(const void* buffer, uint32_t n) override
    {
        return n > 0 ? CHandleFile::Write(buffer, n - 1) : 0;
    }
};

TEST(EmbeddedFonts, ShortWriteDeletesTheFile)
{
    sltest::CScratchFolder folder;
    std::wstring path = folder.File(L"font.ttf");
    std::vector<uint8_t> bytes(1000, 0x42);

    CShortWriteFile shortFile;
    EXPECT_FALSE(WriteEmbeddedFontFile(shortFile, path, bytes.data(), bytes.size()));
    EXPECT_FALSE(FileExists(path));

    CHandleFile file;
    EXPECT_TRUE(WriteEmbeddedFontFile(file, path, bytes.data(), bytes.size()));
    EXPECT_EQ(sltest::ReadFileBytes(path), std::string(1000, 0x42));
}

} // namespace
