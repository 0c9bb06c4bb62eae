/*
 * Writes or removes the registry keys and filter mapper entries of the class table.
 * RegisterClassTable finds the module's path, sets up COM and the filter mapper, then walks the
 * table, using WriteServerKey or RemoveServerKey for the keys and the mapper for entries with a
 * filter record. One failing entry does not stop the walk; the first failure is what the caller
 * gets.
 */
#include "dll/registration.h"

#include "dll/class_table.h"
#include "platform/hresult_error.h"

#include <objbase.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace sl {

namespace {

std::wstring ClassKeyPath(const CLSID& classId)
{
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(classId, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // REG_SZ data is sized in bytes and includes the terminator: a value of 4 characters is stored
    // as 10 bytes.
    LONG status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    return HRESULT_FROM_WIN32(status);
}

// A null value name sets a key's default value. A failure skips the remaining writes but still
// closes the open keys; what was already written stays in the registry.
HRESULT WriteServerKey(const ClassEntry& entry, const std::wstring& modulePath)
{
    HKEY classKey = nullptr;
    LONG status = RegCreateKeyExW(HKEY_CLASSES_ROOT, ClassKeyPath(*entry.classId).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &classKey, nullptr);
    if (status != ERROR_SUCCESS)
        return HRESULT_FROM_WIN32(status);
    HRESULT hr = SetStringValue(classKey, nullptr, entry.name);
    HKEY serverKey = nullptr;
    if (SUCCEEDED(hr)) {
        status = RegCreateKeyExW(classKey, L"InprocServer32", 0, nullptr, 0, KEY_WRITE, nullptr, &serverKey,
                                 nullptr);
        hr = HRESULT_FROM_WIN32(status);
    }
    if (SUCCEEDED(hr))
        hr = SetStringValue(serverKey, nullptr, modulePath);
    if (SUCCEEDED(hr))
        hr = SetStringValue(serverKey, L"ThreadingModel", L"Both");
    if (serverKey)
        RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return hr;
}

HRESULT RemoveServerKey(const ClassEntry& entry)
{
    // The whole tree has to go because the class key has the InprocServer32 subkey below it.
    LONG status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKeyPath(*entry.classId).c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}

std::wstring ModulePath(HMODULE module)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and its length reported as the full buffer size, so only
        // a smaller length proves it complete. The buffer then doubles, from 260 to 520 and on.
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// COM for the registration's own calls, whatever the caller set up.
class CComForCall {
public:
    // On a thread already initialised as single-threaded this call fails, yet COM is usable there;
    // m_initialised then stays false so that the destructor does not undo the caller's own
    // initialisation.
    CComForCall() : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}
    ~CComForCall()
    {
        if (m_initialised)
            CoUninitialize();
    }
    CComForCall(const CComForCall&) = delete;
    CComForCall& operator=(const CComForCall&) = delete;

private:
    bool m_initialised;
};

} // namespace

HRESULT RegisterClassTable(HMODULE module, bool registering)
{
    return GuardHResult([&]() -> HRESULT {
        const std::wstring path = ModulePath(module);
        if (path.empty())
            return HRESULT_FROM_WIN32(GetLastError());
        // Declared before mapper so that it is destroyed after it: the mapper must be released
        // while COM is still initialised.
        CComForCall com;
        Microsoft::WRL::ComPtr<IFilterMapper2> mapper;
        HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                      reinterpret_cast<void**>(mapper.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        size_t count = 0;
        const ClassEntry* table = GetClassTable(&count);
        HRESULT result = S_OK;
        for (size_t i = 0; i < count; ++i) {
            const ClassEntry& entry = table[i];
            if (registering) {
                hr = WriteServerKey(entry, path);
                if (SUCCEEDED(hr) && entry.filter)
                    hr = mapper->RegisterFilter(*entry.classId, entry.name, nullptr,
                                                &CLSID_LegacyAmFilterCategory, nullptr, entry.filter);
            } else {
                hr = S_OK;
                if (entry.filter) {
                    // A filter that was never registered is already gone.
                    HRESULT removed =
                        mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *entry.classId);
                    if (FAILED(removed) && removed != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) &&
                        removed != VFW_E_NOT_FOUND)
                        hr = removed;
                }
                // The key is removed even when unregistering the filter failed, but the filter's
                // error takes precedence over the key's.
                HRESULT keyRemoved = RemoveServerKey(entry);
                if (SUCCEEDED(hr))
                    hr = keyRemoved;
            }
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
        return result;
    });
}

} // namespace sl
