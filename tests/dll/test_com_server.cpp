// The DLL as a COM server: its exports, registration with the real
// regsvr32, creation of every class through COM, aggregation rules and the
// live-object answer of DllCanUnloadNow.
#include "tests/support/dshow_test_filters.h"

#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <uuids.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using sltest::ComPtr;

// The classes' identifiers as hosts know them (written out: a host has only
// the numbers).
const CLSID kVmr7Presenter = {0x10937e93, 0x4b05, 0x4181, {0xb5, 0xf8, 0xfd, 0x29, 0xf3, 0xc3, 0x79, 0xfb}};
const CLSID kVmr9Presenter = {0x99fad414, 0x3f84, 0x4420, {0xac, 0x33, 0xbc, 0x84, 0x91, 0x57, 0xfe, 0x3d}};
const CLSID kEvrPresenter = {0xb74c72ed, 0x79ee, 0x4cd0, {0x9b, 0x51, 0x32, 0x97, 0xb7, 0x45, 0x36, 0xef}};
const CLSID kOverlayFilter = {0xc5e6a1d2, 0x3b4f, 0x4a8e, {0x9c, 0x71, 0x2d, 0x5f, 0x0b, 0x6e, 0x8a, 0x01}};
// The system's Enhanced Video Renderer.
const CLSID kEnhancedVideoRenderer = {0xfa10746c, 0x9b63, 0x4b6c, {0xbc, 0x49, 0xfc, 0x30, 0x0e, 0xa5, 0xf2, 0x56}};
const CLSID kController = {0x4b8d2f60, 0xe1a7, 0x4c93, {0x9f, 0x3e, 0x7d, 0x05, 0xa2, 0x6c, 0x8b, 0x19}};

// One row per class drives the whole registration test: what must be in the registry, what
// creation returns and which filter comes back. A null renderer skips the check of the filter's
// class.
struct ClassCase {
    const char* name;
    const CLSID* classId;
    const IID* iid;         // what a host asks for
    HRESULT expected;
    bool isFilter;          // registered with the filter mapper
    const CLSID* renderer;  // presenter classes: the renderer filter handed out
};
const ClassCase kClasses[] = {
    // Wine 8's Video Mixing Renderer 7 takes no custom allocator-presenter:
    // the class reports the failure and hands out nothing.
    {"VMR-7 presenter", &kVmr7Presenter, &IID_IBaseFilter, E_UNEXPECTED, false, nullptr},
    {"VMR-9 presenter", &kVmr9Presenter, &IID_IBaseFilter, S_OK, false, &CLSID_VideoMixingRenderer9},
    {"EVR presenter", &kEvrPresenter, &IID_IBaseFilter, S_OK, false, &kEnhancedVideoRenderer},
    {"overlay filter", &kOverlayFilter, &IID_IBaseFilter, S_OK, true, nullptr},
    {"controller", &kController, &IID_IUnknown, S_OK, false, nullptr},
};

std::wstring GuidText(const GUID& id)
{
    // The braced text of a GUID has 38 characters and a terminator, so 40 are enough; a shorter
    // buffer would make the call fail and leave the text empty.
    wchar_t text[40] = {};
    StringFromGUID2(id, text, 40);
    return text;
}

// Any failure to open counts as a missing key, a denied access included.
bool KeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

std::wstring ReadString(const std::wstring& path, const wchar_t* name)
{
    wchar_t value[1024] = {};
    // The size leaves out the last element, which stays zero and ends the string.
    DWORD bytes = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
        return L"<none>";
    return value;
}

// Runs Wine's regsvr32 on the built DLL; its exit code.
DWORD RunRegsvr32(bool unregister)
{
    // /s suppresses the message boxes, which would otherwise keep the wait below from ending. The
    // quotes hold a path with spaces together as one argument.
    std::wstring command = std::wstring(L"regsvr32.exe /s ") + (unregister ? L"/u " : L"") + L"\"" +
                           SL_TEST_DLL_PATH + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, so it gets the string's own mutable buffer. If
    // the process does not start, the result is 0xFFFFFFFF, which no caller takes for the success
    // code 0.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return static_cast<DWORD>(-1);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    // Both handles belong to the caller, the thread's too although it is not used.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The registry branch of the DirectShow filter category. Filters are listed there under their
// class identifier, which callers append after the final backslash.
const std::wstring kFilterInstances = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\";

TEST(ComServer, ExportsHaveUndecoratedNames)
{
    HMODULE module = LoadLibraryW(SL_TEST_DLL_PATH);
    ASSERT_NE(module, nullptr);
    // GetProcAddress matches names exactly, so a 32-bit export decorated as _DllGetClassObject@12
    // would not be found by COM or by this test.
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"})
        EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
    FreeLibrary(module);
}

// The steps depend on each other through the registry: CoCreateInstance finds the classes only
// after regsvr32 has run, and the absence checks make sense only after the removal.
TEST(ComServer, Regsvr32RegistersCreatesAndRemovesEveryClass)
{
    sltest::CComScope com;
    ASSERT_EQ(RunRegsvr32(false), 0u);
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        const std::wstring key = L"CLSID\\" + GuidText(*c.classId);
        EXPECT_NE(ReadString(key, nullptr), L"<none>") << "display name";
        EXPECT_EQ(ReadString(key + L"\\InprocServer32", nullptr), std::wstring(SL_TEST_DLL_PATH));
        EXPECT_EQ(ReadString(key + L"\\InprocServer32", L"ThreadingModel"), L"Both");
        // Compared in both directions: the overlay filter has to be listed, and the other classes
        // must not be.
        EXPECT_EQ(KeyExists(kFilterInstances + GuidText(*c.classId)), c.isFilter);

        ComPtr<IUnknown> object;
        HRESULT hr = CoCreateInstance(*c.classId, nullptr, CLSCTX_INPROC_SERVER, *c.iid,
                                      reinterpret_cast<void**>(object.GetAddressOf()));
        EXPECT_EQ(hr, c.expected);
        // The pointer must be set exactly when creation succeeds. It is released at the end of
        // each pass, before the DLL is unregistered.
        EXPECT_EQ(object != nullptr, SUCCEEDED(hr));
        // A presenter class hands out the system's renderer filter with the
        // presenter in it.
        if (object && c.renderer) {
            CLSID renderer{};
            ComPtr<IBaseFilter> filter;
            ASSERT_EQ(object.As(&filter), S_OK);
            EXPECT_EQ(filter->GetClassID(&renderer), S_OK);
            EXPECT_TRUE(IsEqualCLSID(renderer, *c.renderer)) << GuidText(renderer).c_str();
        }
    }
    ASSERT_EQ(RunRegsvr32(true), 0u);
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidText(*c.classId)));
        EXPECT_FALSE(KeyExists(kFilterInstances + GuidText(*c.classId)));
    }
    // Removing what is already gone is no failure.
    EXPECT_EQ(RunRegsvr32(true), 0u);
}

// An outer object that counts the references its inner object forwards.
class COuter : public IUnknown {
public:
    // Answers IUnknown with itself, because the outer object is the identity of the whole
    // aggregate, and passes other interfaces on to the inner object.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, object) : E_NOINTERFACE;
    }
    // The count is only observed. The object lives on the stack, so reaching 0 deletes nothing.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++references); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--references); }
    // Starts at 1 for the test's own hold, so a value of 1 means that no interface of the inner
    // object is outstanding.
    long references = 1;
    // The inner object's own IUnknown, which does not forward to the outer. The test releases it,
    // not this class.
    IUnknown* inner = nullptr;
};

// The DLL loaded as COM loads it, with its class objects reached directly.
struct Server {
    // Members are initialised in the order of declaration, so the module has to stay ahead of the
    // two entry points looked up in it.
    HMODULE module = LoadLibraryW(SL_TEST_DLL_PATH);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    GetClassObject getClassObject = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    CanUnload canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));

    // Objects from the DLL must be gone before this runs, as their Release is code in the module.
    // Interface pointers declared after the server are destroyed first.
    ~Server() { FreeLibrary(module); }
    ComPtr<IClassFactory> Factory(const CLSID& id)
    {
        ComPtr<IClassFactory> factory;
        EXPECT_EQ(getClassObject(id, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())), S_OK);
        return factory;
    }
};

TEST(ComServer, AggregationFollowsComRules)
{
    sltest::CComScope com;
    Server server;
    ASSERT_TRUE(server.getClassObject);
    struct Case {
        const char* name;
        const CLSID* classId;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"overlay filter, inner unknown", &kOverlayFilter, &IID_IUnknown, S_OK},
        {"overlay filter, another interface", &kOverlayFilter, &IID_IBaseFilter, CLASS_E_NOAGGREGATION},
        {"controller", &kController, &IID_IUnknown, CLASS_E_NOAGGREGATION},
        {"VMR-9 presenter", &kVmr9Presenter, &IID_IUnknown, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COuter outer;
        // A non-null start value, so that the null found after a failure must have been written by
        // the callee.
        void* object = reinterpret_cast<void*>(1);
        // The factory is a temporary and is released at the end of this statement, leaving only
        // the created object.
        HRESULT hr = server.Factory(*c.classId)->CreateInstance(&outer, *c.iid, &object);
        EXPECT_EQ(hr, c.expected);
        if (FAILED(hr)) {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(outer.references, 1);
            continue;
        }
        // The inner object's interfaces count their references on the outer.
        outer.inner = static_cast<IUnknown*>(object);
        IBaseFilter* filter = nullptr;
        // The query goes to the inner IUnknown, but the interface it returns counts on the outer
        // object: references go from 1 to 2.
        ASSERT_EQ(outer.inner->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
        EXPECT_EQ(outer.references, 2);
        IUnknown* identity = nullptr;
        // Asked through the filter, the query has to travel to the outer object and return its
        // identity. That adds a third reference; the two releases below bring the count back to 1.
        filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
        EXPECT_EQ(identity, static_cast<IUnknown*>(&outer));
        identity->Release();
        filter->Release();
        EXPECT_EQ(outer.references, 1);
        // Ends the inner object through its own count, while the outer is still there for it to
        // refer to.
        outer.inner->Release();
    }
    EXPECT_EQ(server.canUnload(), S_OK);
}

TEST(ComServer, CanUnloadNowAnswersFromLiveObjects)
{
    sltest::CComScope com;
    Server server;
    ASSERT_TRUE(server.getClassObject && server.canUnload);
    EXPECT_EQ(server.canUnload(), S_OK);

    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(server.getClassObject(GUID_NULL, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(server.getClassObject(kController, IID_IClassFactory, nullptr), E_POINTER);

    ComPtr<IClassFactory> factory = server.Factory(kOverlayFilter);
    EXPECT_EQ(server.canUnload(), S_FALSE) << "a factory runs this module's code";
    // The lock is counted apart from the factory, so it has to hold the module after the factory
    // is released. A second factory then takes it off again.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(server.canUnload(), S_FALSE) << "a server lock keeps it";
    factory = server.Factory(kOverlayFilter);
    factory->LockServer(FALSE);

    // Presenter classes included: the renderer they hand out keeps the
    // presenter, and the hooks it may set, alive only as long as itself.
    for (const CLSID* id : {&kOverlayFilter, &kController, &kEvrPresenter, &kVmr9Presenter}) {
        // In each pass the held factory is dropped once the object exists, so the S_FALSE that
        // follows can come only from the object, and the S_OK after its release shows that nothing
        // else was left.
        ComPtr<IUnknown> object;
        ASSERT_EQ(factory.Get() ? server.Factory(*id)->CreateInstance(
                                      nullptr, IID_IUnknown, reinterpret_cast<void**>(object.GetAddressOf()))
                                : E_FAIL,
                  S_OK);
        factory.Reset();
        EXPECT_EQ(server.canUnload(), S_FALSE);
        object.Reset();
        EXPECT_EQ(server.canUnload(), S_OK) << GuidText(*id).c_str();
        // Taken anew because the next pass starts by checking that a factory is held.
        factory = server.Factory(kOverlayFilter);
    }
    factory.Reset();
    EXPECT_EQ(server.canUnload(), S_OK);
    // A presenter class that fails leaves nothing alive behind (Wine's
    // VMR-7 refuses the presenter after it was built).
    void* renderer = reinterpret_cast<void*>(1);
    EXPECT_EQ(server.Factory(kVmr7Presenter)->CreateInstance(nullptr, IID_IBaseFilter, &renderer), E_UNEXPECTED);
    EXPECT_EQ(renderer, nullptr);
    EXPECT_EQ(server.canUnload(), S_OK);
}

} // namespace
