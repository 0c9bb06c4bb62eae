#include "subtitles/scripts/embedded_fonts.h"

#include "subtitles/scripts/font_file_check.h"

#include "common/handle_file.h"
#include "common/subtitle_text_file.h"
#include "platform/hresult_error.h"
#include "platform/wide_string.h"

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace sl {

namespace {

// The line that starts a font of the section; its value (the font's file
// name in the authoring tool) is not used.
constexpr wchar_t kFontNameMarker[] = L"fontname:";

// The section headers of the two script formats that may follow a font
// section; any other line beginning with '[' is encoded text ('[' is one of
// the encoding's characters).
constexpr const wchar_t* kSectionHeadersAfterFonts[] = {
    L"[script info]", L"[v4 styles]", L"[v4+ styles]", L"[v4++ styles]", L"[events]", L"[graphics]",
};

constexpr wchar_t kFontFilePrefix[] = L"sublayer-font-";
constexpr wchar_t kFontFileSuffix[] = L".ttf";

using MemoryFontInstaller = HANDLE(WINAPI*)(PVOID, DWORD, PVOID, DWORD*);
using MemoryFontRemover = BOOL(WINAPI*)(HANDLE);

// One font this process installed.
struct InstalledFont {
    HANDLE memoryHandle = nullptr; // from the memory-font installer, or null
    std::wstring filePath;         // the temporary file of the file route, or empty
};

// The base crypto provider, acquired on first use and kept for the
// process: acquiring one loads the system's crypto libraries and releasing
// the last one unloads them, which cost many times the hashing of a font
// when every font took a context of its own. Kept deliberately (releasing
// it at unload would free libraries under the loader lock). Zero when the
// provider cannot be had.
HCRYPTPROV HashProvider()
{
    static const HCRYPTPROV provider = [] {
        HCRYPTPROV acquired = 0;
        if (!CryptAcquireContextW(&acquired, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
            return HCRYPTPROV(0);
        return acquired;
    }();
    return provider;
}

// Hex SHA-256 of the bytes through the system's base crypto provider; empty
// on failure.
std::wstring HashFontBytes(const uint8_t* bytes, size_t size)
{
    if (size > kMaxEmbeddedFontBytes)
        return {};
    const HCRYPTPROV provider = HashProvider();
    if (!provider)
        return {};
    std::wstring hex;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        BYTE digest[32];
        DWORD digestSize = sizeof(digest);
        if (CryptHashData(hash, bytes, static_cast<DWORD>(size), 0)
            && CryptGetHashParam(hash, HP_HASHVAL, digest, &digestSize, 0) && digestSize == sizeof(digest)) {
            static const wchar_t kDigits[] = L"0123456789abcdef";
            for (BYTE b : digest) {
                hex += kDigits[b >> 4];
                hex += kDigits[b & 0xF];
            }
        }
        CryptDestroyHash(hash);
    }
    return hex;
}

std::wstring TempFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length > MAX_PATH)
        return {};
    std::wstring result(folder, length);
    if (result.back() != L'\\' && result.back() != L'/')
        result += L'\\';
    return result;
}

std::wstring FontFilePath(const std::wstring& hash)
{
    std::wstring folder = TempFolder();
    if (folder.empty() || hash.empty())
        return {};
    return folder + kFontFilePrefix + hash + kFontFileSuffix;
}

// True when path is a file holding exactly these bytes.
bool FileHoldsBytes(const std::wstring& path, const uint8_t* bytes, size_t size)
{
    FileStatusInfo status;
    if (!CHandleFile::QueryPathStatus(path.c_str(), status) || status.size != size)
        return false;
    CHandleFile file;
    if (!file.Open(path.c_str(), kFileReadBinaryShared))
        return false;
    std::vector<uint8_t> held(size);
    uint32_t read = size ? file.Read(held.data(), static_cast<uint32_t>(size)) : 0;
    file.Close();
    return read == size && std::equal(held.begin(), held.end(), bytes);
}

HANDLE InstallFromMemory(const uint8_t* bytes, size_t size)
{
    HMODULE gdi = LoadLibraryW(L"gdi32.dll");
    if (!gdi)
        return nullptr;
    HANDLE handle = nullptr;
    auto install = reinterpret_cast<MemoryFontInstaller>(
        reinterpret_cast<void*>(GetProcAddress(gdi, "AddFontMemResourceEx")));
    if (install) {
        DWORD installed = 0;
        // The installer returns null on failure (and reports 0 fonts).
        handle = install(const_cast<uint8_t*>(bytes), static_cast<DWORD>(size), nullptr, &installed);
        if (handle && installed == 0)
            handle = nullptr;
    }
    FreeLibrary(gdi);
    return handle;
}

void RemoveFromMemory(HANDLE handle)
{
    // This also runs while the module unloads, under the loader lock, where
    // loading a library is not allowed; gdi32 is loaded anyway (this module
    // imports from it).
    HMODULE gdi = GetModuleHandleW(L"gdi32.dll");
    if (!gdi)
        return;
    auto remove = reinterpret_cast<MemoryFontRemover>(
        reinterpret_cast<void*>(GetProcAddress(gdi, "RemoveFontMemResourceEx")));
    if (remove)
        remove(handle);
}

// The file route: the bytes in a temporary file named by their hash, added
// privately. Returns the path, or empty when the font could not be added.
std::wstring InstallFromFile(const uint8_t* bytes, size_t size, const std::wstring& hash)
{
    std::wstring path = FontFilePath(hash);
    if (path.empty())
        return {};
    // A file of that name may be left by an earlier process; its name alone
    // proves nothing (it may be cut short), so its content is compared.
    if (!FileHoldsBytes(path, bytes, size)) {
        CHandleFile file;
        if (!WriteEmbeddedFontFile(file, path, bytes, size))
            return {};
    }
    if (AddFontResourceExW(path.c_str(), FR_PRIVATE, nullptr) == 0) {
        DeleteFileW(path.c_str());
        return {};
    }
    return path;
}

void Uninstall(const InstalledFont& font)
{
    if (font.memoryHandle)
        RemoveFromMemory(font.memoryHandle);
    if (!font.filePath.empty()) {
        RemoveFontResourceExW(font.filePath.c_str(), FR_PRIVATE, nullptr);
        // Another process of ours may still use the same file; Windows then
        // refuses the delete, which is fine.
        DeleteFileW(font.filePath.c_str());
    }
}

// The process-wide set of installed fonts, by hash. Its destructor runs at
// process end (or when the module unloads) and removes what is left.
class CEmbeddedFontRegistry {
public:
    ~CEmbeddedFontRegistry() { RemoveAll(); }

    bool Install(const uint8_t* bytes, size_t size, bool allowMemory)
    {
        std::wstring hash = HashFontBytes(bytes, size);
        if (hash.empty())
            return false;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_fonts.count(hash))
            return true;
        InstalledFont font;
        if (allowMemory)
            font.memoryHandle = InstallFromMemory(bytes, size);
        if (!font.memoryHandle) {
            font.filePath = InstallFromFile(bytes, size, hash);
            if (font.filePath.empty())
                return false;
        }
        m_fonts.emplace(std::move(hash), std::move(font));
        m_generation.fetch_add(1, std::memory_order_acq_rel);
        return true;
    }

    uint32_t Generation() const { return m_generation.load(std::memory_order_acquire); }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_fonts.size();
    }

    void RemoveAll()
    {
        std::map<std::wstring, InstalledFont> fonts;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            fonts.swap(m_fonts);
        }
        for (const auto& entry : fonts)
            Uninstall(entry.second);
        if (!fonts.empty())
            m_generation.fetch_add(1, std::memory_order_acq_rel);
    }

private:
    std::mutex m_lock;
    std::map<std::wstring, InstalledFont> m_fonts;
    std::atomic<uint32_t> m_generation{0};
};

CEmbeddedFontRegistry& Registry()
{
    static CEmbeddedFontRegistry registry;
    return registry;
}

bool IsSectionHeaderAfterFonts(const std::wstring& line)
{
    if (line.empty() || line[0] != L'[')
        return false;
    for (const wchar_t* header : kSectionHeadersAfterFonts) {
        if (StartsWithNoCase(line, header))
            return true;
    }
    return false;
}

// The encoded text of one font, gathered line by line into one reserved
// buffer (fonts run to megabytes of text).
class CEncodedFontText {
public:
    void Append(const std::wstring& line)
    {
        if (m_tooLong)
            return;
        // Past this many characters the font would decode above the bound.
        constexpr size_t kMaxEncodedLength = kMaxEmbeddedFontBytes / 3 * 4 + 3;
        if (m_text.size() + line.size() > kMaxEncodedLength) {
            m_tooLong = true;
            m_text.clear();
            m_text.shrink_to_fit();
            return;
        }
        if (m_text.capacity() < m_text.size() + line.size())
            m_text.reserve(std::max(m_text.capacity() * 2, m_text.size() + line.size()));
        m_text += line;
    }

    // Installs what was gathered (when anything was) and starts afresh.
    void InstallAndClear()
    {
        if (!m_tooLong && !m_text.empty())
            InstallEmbeddedFont(m_text);
        m_text.clear();
        m_tooLong = false;
    }

private:
    std::wstring m_text;
    bool m_tooLong = false;
};

} // namespace

bool DecodeEmbeddedFont(std::wstring_view encoded, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    const size_t n = encoded.size();
    if (n == 0 || n % 4 == 1)
        return false;
    const size_t size = n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1);
    if (size > kMaxEmbeddedFontBytes)
        return false;
    bytes.resize(size);
    // Characters outside '!'..'`' are not valid; like the authoring tools,
    // they are taken modulo the bits they contribute.
    auto value = [&](size_t i) { return static_cast<uint32_t>(encoded[i]) - 33u; };
    size_t out = 0;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        bytes[out++] = static_cast<uint8_t>((a << 2) | ((b >> 4) & 3));
        bytes[out++] = static_cast<uint8_t>((b << 4) | ((c >> 2) & 0xF));
        bytes[out++] = static_cast<uint8_t>((c << 6) | (d & 0x3F));
    }
    if (n - i >= 2) {
        uint32_t a = value(i), b = value(i + 1);
        bytes[out++] = static_cast<uint8_t>((a << 2) | ((b >> 4) & 3));
        if (n - i == 3) {
            uint32_t c = value(i + 2);
            bytes[out++] = static_cast<uint8_t>((b << 4) | ((c >> 2) & 0xF));
        }
    }
    return true;
}

bool InstallEmbeddedFont(std::wstring_view encoded)
{
    return GuardValue(false, [&] {
        std::vector<uint8_t> bytes;
        if (!DecodeEmbeddedFont(encoded, bytes))
            return false;
        return InstallEmbeddedFontBytes(bytes.data(), bytes.size(), true);
    });
}

bool InstallEmbeddedFontBytes(const uint8_t* bytes, size_t size, bool allowMemory)
{
    if (!bytes || size == 0 || size > kMaxEmbeddedFontBytes)
        return false;
    // A damaged font is refused here: the system's font engine would read
    // wherever its directory points.
    if (!IsPlausibleFontFile(bytes, size))
        return false;
    return GuardValue(false, [&] { return Registry().Install(bytes, size, allowMemory); });
}

bool ReadEmbeddedFontSection(CSubtitleTextFile& file, std::wstring& nextLine)
{
    nextLine.clear();
    CEncodedFontText font;
    std::wstring raw;
    while (file.ReadLine(raw)) {
        std::wstring line = Trim(raw);
        if (line.empty())
            break;
        if (IsSectionHeaderAfterFonts(line)) {
            nextLine = std::move(line);
            break;
        }
        if (StartsWithNoCase(line, kFontNameMarker)) {
            font.InstallAndClear();
            continue;
        }
        font.Append(line);
    }
    font.InstallAndClear();
    return true;
}

uint32_t GetEmbeddedFontGeneration() { return Registry().Generation(); }

size_t GetEmbeddedFontCount()
{
    return Registry().Count();
}

void RemoveEmbeddedFonts()
{
    Registry().RemoveAll();
}

std::wstring GetEmbeddedFontFilePath(const uint8_t* bytes, size_t size)
{
    return GuardValue(std::wstring(), [&] { return FontFilePath(HashFontBytes(bytes, size)); });
}

bool WriteEmbeddedFontFile(CHandleFile& file, const std::wstring& path, const uint8_t* bytes, size_t size)
{
    if (size > kMaxEmbeddedFontBytes)
        return false;
    if (!file.Open(path.c_str(), kFileCreateBinaryShared))
        return false;
    bool written = size == 0 || file.Write(bytes, static_cast<uint32_t>(size)) == size;
    written = written && file.Flush();
    file.Close();
    if (!written) {
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

} // namespace sl
