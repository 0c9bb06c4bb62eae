// Test-only writer of DVD subtitle file sets: sub-picture units packed into
// 2048-byte MPEG-2 program-stream packs (.sub), the index text (.idx), a
// disc information file with a palette (.ifo), and the stand-in archive
// container of the archive-library stand-in.
#pragma once

#include "tests/render/dvd/dvd_sub_picture_writer.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sl::test {

constexpr size_t kPackBytes = 2048;

// One pack of substream 0x20 | slot with payload bytes; pts90k < 0: no PTS.
inline std::vector<uint8_t> WritePack(int slot, const uint8_t* payload, size_t n, int64_t pts90k)
{
    std::vector<uint8_t> pack = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    const bool hasPts = pts90k >= 0;
    const size_t headerLength = hasPts ? 5 : 0;
    const size_t pesLength = 3 + headerLength + 1 + n;
    pack.insert(pack.end(), {0x00, 0x00, 0x01, 0xBD, static_cast<uint8_t>(pesLength >> 8),
                             static_cast<uint8_t>(pesLength), 0x81, static_cast<uint8_t>(hasPts ? 0x80 : 0x00),
                             static_cast<uint8_t>(headerLength)});
    if (hasPts) {
        pack.push_back(static_cast<uint8_t>(0x21 | ((pts90k >> 29) & 0x0E)));
        pack.push_back(static_cast<uint8_t>(pts90k >> 22));
        pack.push_back(static_cast<uint8_t>(((pts90k >> 14) & 0xFE) | 1));
        pack.push_back(static_cast<uint8_t>(pts90k >> 7));
        pack.push_back(static_cast<uint8_t>(((pts90k << 1) & 0xFE) | 1));
    }
    pack.push_back(static_cast<uint8_t>(0x20 | slot));
    pack.insert(pack.end(), payload, payload + n);
    // The rest of the pack: a padding stream packet.
    if (pack.size() + 6 <= kPackBytes) {
        const size_t padding = kPackBytes - pack.size() - 6;
        pack.insert(pack.end(), {0x00, 0x00, 0x01, 0xBE, static_cast<uint8_t>(padding >> 8), static_cast<uint8_t>(padding)});
    }
    pack.resize(kPackBytes, 0xFF);
    return pack;
}

// Packs of one unit; the first carries the PTS.
inline std::vector<uint8_t> PackUnit(int slot, const std::vector<uint8_t>& unit, int64_t pts90k)
{
    std::vector<uint8_t> out;
    for (size_t at = 0; at < unit.size();) {
        const size_t room = kPackBytes - 14 - 9 - (at == 0 ? 5 : 0) - 1 - 6;
        const size_t n = std::min(room, unit.size() - at);
        const std::vector<uint8_t> pack = WritePack(slot, unit.data() + at, n, at == 0 ? pts90k : -1);
        out.insert(out.end(), pack.begin(), pack.end());
        at += n;
    }
    return out;
}

inline void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

inline void WriteText(const std::wstring& path, const std::string& text)
{
    WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The stand-in archive container: "SLAR", then name length, name, data length, data.
inline std::vector<uint8_t> ArchiveContainer(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> out = {'S', 'L', 'A', 'R'};
    for (const auto& [name, data] : entries) {
        out.push_back(static_cast<uint8_t>(name.size()));
        out.push_back(static_cast<uint8_t>(name.size() >> 8));
        out.insert(out.end(), name.begin(), name.end());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(data.size() >> (8 * i)));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// The stand-in archive library, built beside the test programs.
inline std::wstring ArchiveStandInPath()
{
    wchar_t module[MAX_PATH];
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring path(module);
    path.resize(path.find_last_of(L'\\'));
    path.resize(path.find_last_of(L'\\') + 1);
    return path + L"tools\\archive_standin.dll";
}

} // namespace sl::test
