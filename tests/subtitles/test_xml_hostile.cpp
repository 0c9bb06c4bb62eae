// Hostile USF input: files that try to read other files through entities
// or DTDs, deep nesting, every truncation of a real file, a 10 MB text, NUL
// bytes and huge numbers. Each read must end (true or false) with every
// cue's times in 0..INT32_MAX and end >= start. Also the reader on threads
// with and without COM.
#include "tests/subtitles/test_xml_helpers.h"

#include "subtitles/xml/xml_subtitle_reader_document.h"
#include "subtitles/xml/xml_subtitle_reader_dom.h"

#include <objbase.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace sl;
using sltest::ReadXmlBytes;
using sltest::UsfFile;
using sltest::UsfSubtitle;

constexpr char kSecret[] = "TOPSECRET-7f3a";

void ExpectSane(const CSubtitleDocument& document, const std::string& what)
{
    for (int i = 0; i < document.GetCueCount(); ++i) {
        const CueRecord& cue = document.GetCue(i);
        EXPECT_GE(cue.start, 0) << what;
        EXPECT_GE(cue.end, cue.start) << what;
    }
}

bool AnyCueContains(const CSubtitleDocument& document, const std::wstring& needle)
{
    for (int i = 0; i < document.GetCueCount(); ++i) {
        if (document.GetCue(i).text.find(needle) != std::wstring::npos)
            return true;
    }
    return document.name.find(needle) != std::wstring::npos;
}

// A file URL of a Windows path ("Z:\a b\c" -> "file:///Z:/a%20b/c").
std::string FileUrl(const std::wstring& path)
{
    std::string url = "file:///";
    for (wchar_t c : path) {
        if (c == L'\\')
            url += '/';
        else if (c == L' ')
            url += "%20";
        else
            url += static_cast<char>(c);
    }
    return url;
}

TEST(XmlHostile, ExternalEntitiesAndDtdsNeverReadLocalFiles)
{
    sltest::CScratchFolder folder;
    const std::wstring secretPath = folder.Write(L"secret.txt", kSecret);
    const std::string secretUrl = FileUrl(secretPath);
    const std::string dtdUrl =
        FileUrl(folder.Write(L"evil.dtd", "<!ENTITY ext SYSTEM \"" + secretUrl + "\">"));
    // The same entity by absolute path, by URL and relative to the file.
    const std::string targets[] = {secretUrl, "secret.txt"};
    const std::wstring secret(kSecret, kSecret + sizeof kSecret - 1);

    std::vector<std::string> files;
    for (const std::string& target : targets) {
        files.push_back("<?xml version=\"1.0\"?>\n<!DOCTYPE USFSubtitles [<!ENTITY e SYSTEM \"" + target +
                        "\">]>\n<USFSubtitles><subtitles>" +
                        UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a&e;b") + "</subtitles></USFSubtitles>\n");
    }
    files.push_back("<?xml version=\"1.0\"?>\n<!DOCTYPE USFSubtitles SYSTEM \"" + dtdUrl +
                    "\">\n<USFSubtitles><subtitles>" + UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a&ext;b") +
                    "</subtitles></USFSubtitles>\n");
    files.push_back("<?xml version=\"1.0\"?>\n<!DOCTYPE USFSubtitles [<!ENTITY % p SYSTEM \"" + dtdUrl +
                    "\"> %p;]>\n<USFSubtitles><subtitles>" +
                    UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a&ext;b") + "</subtitles></USFSubtitles>\n");
    // An entity in an attribute value pasted into a font name.
    files.push_back("<?xml version=\"1.0\"?>\n<!DOCTYPE USFSubtitles [<!ENTITY e SYSTEM \"" + secretUrl +
                    "\">]>\n<USFSubtitles><subtitles>" +
                    UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "<font face=\"&e;\">x</font>") +
                    "</subtitles></USFSubtitles>\n");

    // Wine's parser resolves no external entity whatever the settings say,
    // so the settings are checked as well: on Windows they are what keeps
    // the files out.
    {
        CComThreadScope com;
        ComPtr<IXMLDOMDocument2> dom;
        ASSERT_HRESULT_SUCCEEDED(CreateXmlDomDocument(dom));
        VARIANT_BOOL flag = VARIANT_TRUE;
        ASSERT_HRESULT_SUCCEEDED(dom->get_resolveExternals(&flag));
        EXPECT_EQ(flag, VARIANT_FALSE);
        flag = VARIANT_TRUE;
        ASSERT_HRESULT_SUCCEEDED(dom->get_validateOnParse(&flag));
        EXPECT_EQ(flag, VARIANT_FALSE);
        flag = VARIANT_TRUE;
        ASSERT_HRESULT_SUCCEEDED(dom->get_async(&flag));
        EXPECT_EQ(flag, VARIANT_FALSE);
        BSTR name = SysAllocString(L"ProhibitDTD");
        VARIANT prohibit;
        VariantInit(&prohibit);
        if (SUCCEEDED(dom->getProperty(name, &prohibit))) {
            EXPECT_EQ(prohibit.vt, VT_BOOL);
            EXPECT_EQ(prohibit.boolVal, VARIANT_TRUE);
        }
        VariantClear(&prohibit);
        SysFreeString(name);
    }

    for (const std::string& file : files) {
        // Through the reader (the declaration is blanked first) ...
        CSubtitleDocument document;
        ReadXmlBytes(file, document, folder);
        EXPECT_FALSE(AnyCueContains(document, secret)) << file;
        ExpectSane(document, file);

        // ... and straight through the DOM settings, declaration kept.
        CComThreadScope com;
        ComPtr<IXMLDOMDocument2> dom;
        ASSERT_HRESULT_SUCCEEDED(CreateXmlDomDocument(dom));
        if (LoadXmlDomBytes(dom.Get(), file)) {
            BSTR text = nullptr;
            ASSERT_HRESULT_SUCCEEDED(dom->get_xml(&text));
            std::wstring all = text ? text : L"";
            SysFreeString(text);
            EXPECT_EQ(all.find(secret), std::wstring::npos) << file;
        }
    }
}

TEST(XmlHostile, InternalEntityExpansionIsNotDeclared)
{
    // Entities of the internal subset are never declared (the declaration
    // is blanked), so an entity bomb or any entity use fails the file.
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE USFSubtitles [<!ENTITY a \"aaaaaaaaaa\">";
    char previous = 'a';
    for (char c = 'b'; c <= 'k'; ++c) {
        bomb += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += std::string("&") + previous + ";";
        bomb += "\">";
        previous = c;
    }
    bomb += "]>\n<USFSubtitles><subtitles>" + UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "&k;") +
            "</subtitles></USFSubtitles>\n";
    CSubtitleDocument document;
    EXPECT_FALSE(ReadXmlBytes(bomb, document));
    EXPECT_EQ(document.GetCueCount(), 0);

    // A plain document type declaration does not stop the file loading.
    CSubtitleDocument plain;
    EXPECT_TRUE(ReadXmlBytes("<?xml version=\"1.0\"?>\n<!DOCTYPE USFSubtitles SYSTEM \"USFV100.dtd\">\n" +
                                 std::string("<USFSubtitles><subtitles>") +
                                 UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "ok") + "</subtitles></USFSubtitles>",
                             plain));
    EXPECT_EQ(plain.GetCueCount(), 1);
}

std::string Nested(const std::string& open, const std::string& close, int depth, const std::string& inner)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST(XmlHostile, DeepNesting)
{
    struct Case {
        const char* what;
        std::string file;
    } cases[] = {
        {"inline formatting 200 deep",
         UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", Nested("<b>", "</b>", 200, "x")))},
        {"inline formatting 100000 deep",
         UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", Nested("<font size=\"1\">", "</font>", 100000, "x")))},
        {"paragraph search 100000 deep",
         UsfFile("", "<subtitle start=\"1.000\" stop=\"2.000\">" + Nested("<g>", "</g>", 100000, "<text>x</text>") +
                         "</subtitle>")},
        {"unclosed 100000 deep", UsfFile("", "<subtitle start=\"1.000\" stop=\"2.000\"><text>" +
                                                 Nested("<i>", "", 100000, "x"))},
    };
    for (const Case& c : cases) {
        CSubtitleDocument document;
        ReadXmlBytes(c.file, document);
        ExpectSane(document, c.what);
    }
    // Within the cap nothing is lost.
    CSubtitleDocument document;
    ASSERT_TRUE(ReadXmlBytes(cases[0].file, document));
    ASSERT_EQ(document.GetCueCount(), 1);
    std::wstring expected;
    for (int i = 0; i < 200; ++i)
        expected += L"{\\b1}";
    expected += L"x";
    for (int i = 0; i < 200; ++i)
        expected += L"{\\b}";
    EXPECT_EQ(document.GetCue(0).text, expected);
}

TEST(XmlHostile, InlineConversionStopsAtTheDepthCap)
{
    // A tree deeper than any parser accepts, built through the DOM itself:
    // the conversion's own cap keeps it from recursing down all of it.
    CComThreadScope com;
    ComPtr<IXMLDOMDocument2> dom;
    ASSERT_HRESULT_SUCCEEDED(CreateXmlDomDocument(dom));
    ComPtr<IXMLDOMNode> top;
    ASSERT_HRESULT_SUCCEEDED(dom->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(top.GetAddressOf())));
    ComPtr<IXMLDOMNode> parent = top;
    ComPtr<IXMLDOMNode> first;
    constexpr int kDepth = 5000;
    BSTR name = SysAllocString(L"b");
    for (int i = 0; i < kDepth; ++i) {
        ComPtr<IXMLDOMElement> element;
        ASSERT_HRESULT_SUCCEEDED(dom->createElement(name, element.GetAddressOf()));
        ComPtr<IXMLDOMNode> added;
        ASSERT_HRESULT_SUCCEEDED(parent->appendChild(element.Get(), added.GetAddressOf()));
        if (!first)
            first = added;
        parent = added;
    }
    SysFreeString(name);
    BSTR leafText = SysAllocString(L"leaf");
    ComPtr<IXMLDOMText> leaf;
    ASSERT_HRESULT_SUCCEEDED(dom->createTextNode(leafText, leaf.GetAddressOf()));
    SysFreeString(leafText);
    ComPtr<IXMLDOMNode> addedLeaf;
    ASSERT_HRESULT_SUCCEEDED(parent->appendChild(leaf.Get(), addedLeaf.GetAddressOf()));

    std::wstring text = ConvertXmlInline(first.Get(), 1);
    EXPECT_EQ(text.find(L"leaf"), std::wstring::npos);
    // One open and one close tag per level followed, up to the cap.
    EXPECT_EQ(text.size(), static_cast<size_t>(kMaxXmlDepth) * (5 + 4));
    EXPECT_EQ(ConvertXmlInline(first.Get(), kMaxXmlDepth + 1), L"");
}

TEST(XmlHostile, EveryTruncationOfTheSampleFile)
{
    const std::string sample = sltest::ReadFileBytes(sltest::FixturePath(L"usf/sample.usf"));
    ASSERT_FALSE(sample.empty());
    sltest::CScratchFolder folder;
    // Every line end, and a stride of byte offsets in between.
    std::vector<size_t> cuts;
    for (size_t i = 0; i < sample.size(); ++i) {
        if (sample[i] == '\n' || i % 37 == 0)
            cuts.push_back(i);
    }
    const size_t complete = sample.rfind("</USFSubtitles>") + strlen("</USFSubtitles>");
    for (size_t cut : cuts) {
        CSubtitleDocument document;
        bool read = ReadXmlBytes(sample.substr(0, cut), document, folder);
        std::string what = "cut at " + std::to_string(cut);
        ExpectSane(document, what);
        // Only a file that closes the top element is read.
        EXPECT_EQ(read, cut >= complete) << what;
    }
}

TEST(XmlHostile, HugeTextNulBytesAndHugeNumbers)
{
    // A 10 MB text node.
    {
        std::string big(10 * 1024 * 1024, 'w');
        for (size_t i = 100; i < big.size(); i += 100)
            big[i] = ' ';
        CSubtitleDocument document;
        ASSERT_TRUE(ReadXmlBytes(UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", big)), document));
        ASSERT_EQ(document.GetCueCount(), 1);
        EXPECT_EQ(document.GetCue(0).text.size(), big.size());
    }
    // A 10 MB line of blanks before the marker, and one 10 MB attribute.
    {
        CSubtitleDocument document;
        std::string file = std::string(10 * 1024 * 1024, ' ') +
                           UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "x",
                                                   "style=\"" + std::string(10 * 1024 * 1024, 's') + "\""));
        ReadXmlBytes(file, document);
        ExpectSane(document, "10 MB line and attribute");
    }
    // NUL bytes in the text, in a tag, before the marker.
    const std::string withNul[] = {
        UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", std::string("a\0b", 3))),
        UsfFile("", std::string("<subtitle start=\"1.0") + '\0' + "\" stop=\"2.000\"><text>a</text></subtitle>"),
        std::string("\0\0\0\0", 4) + UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a")),
    };
    for (const std::string& file : withNul) {
        CSubtitleDocument document;
        ReadXmlBytes(file, document);
        ExpectSane(document, "NUL bytes");
    }
    // Huge numbers everywhere a number is read.
    const std::string huge = "99999999999999999999999999";
    const std::string styles = "<style name=\"Default\"><fontstyle size=\"" + huge + "\" outline-level=\"" + huge +
                               "\" shadow-level=\"-" + huge + "\" alpha=\"" + huge + "\" weight=\"" + huge +
                               "\" color=\"#" + huge + "\"/><position horizontal-margin=\"" + huge +
                               "%\" vertical-margin=\"-" + huge + "\" rotate-z=\"" + huge + "\"/></style>";
    const std::string subtitles =
        UsfSubtitle("start=\"" + huge + ":" + huge + ":" + huge + "." + huge + "\" duration=\"" + huge + "\"",
                    "<karaoke><k t=\"" + huge + "\"/>a</karaoke><font size=\"" + huge + "\">b</font>",
                    "rotate-x=\"" + huge + "\" horizontal-margin=\"" + huge + "%\"");
    CSubtitleDocument document;
    ASSERT_TRUE(ReadXmlBytes(UsfFile(styles, subtitles), document));
    ExpectSane(document, "huge numbers");
    ASSERT_EQ(document.GetCueCount(), 1);
    EXPECT_EQ(document.GetCue(0).start, INT32_MAX);
    EXPECT_EQ(document.GetCue(0).margins.left, INT32_MAX);
    const StyleRecord* style = document.GetStyles().Find(L"Default");
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->fontSize, static_cast<double>(INT32_MAX));
    EXPECT_EQ(style->shadowDepthX, static_cast<double>(INT32_MIN));
    EXPECT_EQ(style->alphas[0], 255);
    EXPECT_EQ(style->weight, INT32_MAX);
    EXPECT_EQ(style->margins.left, INT32_MAX);
    EXPECT_EQ(style->margins.top, INT32_MIN);
}

TEST(XmlHostile, OverlongDeclarationVersionLoads)
{
    // A "1." with forty or more digits after it made the platform's parser
    // overrun its stack; the file's cues load as with "1.0".
    for (size_t digits : {40, 100, 2751}) {
        std::string file = UsfFile("", UsfSubtitle("start=\"00:00:01.000\" stop=\"00:00:03.500\"", "The first cue."));
        const size_t version = file.find("version=\"1.0\"");
        ASSERT_EQ(version, 6u);
        file.replace(version + 9, 3, "1." + std::string(digits, '0'));
        CSubtitleDocument document;
        ASSERT_TRUE(ReadXmlBytes(file, document)) << digits;
        ASSERT_EQ(document.GetCueCount(), 1) << digits;
        EXPECT_EQ(document.GetCue(0).start, 1000) << digits;
        EXPECT_TRUE(AnyCueContains(document, L"The first cue.")) << digits;
    }
}

TEST(XmlHostile, LargeFileLoads)
{
    // About 2 MB: 12,000 subtitles with inline formatting.
    std::string subtitles;
    for (int i = 0; i < 12000; ++i) {
        subtitles += UsfSubtitle("start=\"" + std::to_string(i * 2000) + "\" duration=\"1500\"",
                                 "Line <b>" + std::to_string(i) + "</b> of the test<br/>with a second line",
                                 "style=\"Default\"");
    }
    CSubtitleDocument document;
    ASSERT_TRUE(ReadXmlBytes(UsfFile("<style name=\"Default\"><fontstyle face=\"Arial\"/></style>", subtitles),
                             document));
    ASSERT_EQ(document.GetCueCount(), 12000);
    EXPECT_EQ(document.GetCue(11999).start, 11999 * 2000);
    EXPECT_EQ(document.GetCue(11999).text, L"Line {\\b1}11999{\\b} of the test\\Nwith a second line");
}

// Runs the reader over a small file on a new thread after prepare (which
// sets up COM on that thread, or not); reports the read and what a
// CoInitializeEx of the given kind answers on that thread afterwards.
struct ThreadRun {
    bool read = false;
    int cues = 0;
    HRESULT afterwards = E_FAIL;
};

ThreadRun ReadOnThread(const std::string& file, HRESULT (*prepare)(), DWORD probeKind)
{
    ThreadRun run;
    std::thread worker([&] {
        HRESULT prepared = prepare();
        sltest::CScratchFolder folder;
        CSubtitleDocument document;
        run.read = ReadXmlBytes(file, document, folder);
        run.cues = document.GetCueCount();
        run.afterwards = CoInitializeEx(nullptr, probeKind);
        if (SUCCEEDED(run.afterwards))
            CoUninitialize();
        if (SUCCEEDED(prepared))
            CoUninitialize();
    });
    worker.join();
    return run;
}

TEST(XmlHostile, ComOnTheReadersThread)
{
    const std::string file = UsfFile("", UsfSubtitle("start=\"1.000\" stop=\"2.000\"", "a"));
    // A thread the system started without COM: initialised for the call
    // only, so a first CoInitializeEx afterwards is the thread's first.
    ThreadRun bare = ReadOnThread(file, [] { return E_FAIL; }, COINIT_MULTITHREADED);
    EXPECT_TRUE(bare.read);
    EXPECT_EQ(bare.cues, 1);
    EXPECT_EQ(bare.afterwards, S_OK);
    // A multithreaded thread: the reader's apartment request is refused
    // (RPC_E_CHANGED_MODE), COM works anyway and the thread stays MTA.
    ThreadRun mta = ReadOnThread(file, [] { return CoInitializeEx(nullptr, COINIT_MULTITHREADED); },
                                 COINIT_MULTITHREADED);
    EXPECT_TRUE(mta.read);
    EXPECT_EQ(mta.cues, 1);
    EXPECT_EQ(mta.afterwards, S_FALSE);
    // A single-threaded apartment: S_FALSE for the reader, balanced, so the
    // thread is still in its apartment afterwards.
    ThreadRun sta = ReadOnThread(file, [] { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); },
                                 COINIT_APARTMENTTHREADED);
    EXPECT_TRUE(sta.read);
    EXPECT_EQ(sta.cues, 1);
    EXPECT_EQ(sta.afterwards, S_FALSE);
}

TEST(XmlHostile, EachDocumentClassLoadsTheSample)
{
    // The identifiers defined for the import libraries' gaps are the
    // registered ones: each class is created and asked for IXMLDOMDocument2.
    CComThreadScope com;
    ASSERT_TRUE(com.IsUsable());
    const std::string sample = sltest::ReadFileBytes(sltest::FixturePath(L"usf/sample.usf"));
    for (const CLSID* cls : {&CLSID_DOMDocument60, &CLSID_DOMDocument30, &CLSID_DOMDocument}) {
        ComPtr<IXMLDOMDocument2> dom;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(*cls, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument2,
                                                  reinterpret_cast<void**>(dom.GetAddressOf())));
        ASSERT_HRESULT_SUCCEEDED(dom->put_async(VARIANT_FALSE));
        ASSERT_HRESULT_SUCCEEDED(dom->put_resolveExternals(VARIANT_FALSE));
        std::string bytes = sample;
        BlankDocumentTypeDeclaration(bytes);
        EXPECT_TRUE(LoadXmlDomBytes(dom.Get(), bytes));
    }
}

} // namespace
