// Where tests find their fixtures and put their scratch files.
#pragma once

#include <string>

namespace sltest {

// Full Windows path of a file below tests/fixtures (name uses '\\' or '/').
std::wstring FixturePath(const std::wstring& name);

// A fresh, empty folder under the Wine prefix's temp folder, removed with
// everything in it when the object goes away.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }
    // Writes bytes to a file in the folder and returns its full path.
    std::wstring Write(const std::wstring& name, const std::string& bytes) const;

private:
    std::wstring m_path;
};

// Reads a whole file into bytes; empty on failure.
std::string ReadFileBytes(const std::wstring& path);

} // namespace sltest
