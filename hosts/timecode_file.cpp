#include "hosts/timecode_file.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/handle_file.h"
#include "platform/wide_string.h"

namespace sl {

namespace {

// A timecode file holds one short line per frame; this is room for several
// days of video at 120 frames per second and keeps a hostile file from
// reserving the whole address space of a 32-bit host.
constexpr int64_t kMaxTimecodeFileBytes = 256 * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Hands out the lines of a text one at a time, trimmed, without the newline.
class CLineCursor {
public:
    explicit CLineCursor(std::string_view text) : m_rest(text) {}
    bool Next(std::string_view& line)
    {
        if (m_rest.empty())
            return false;
        size_t end = m_rest.find('\n');
        std::string_view raw = m_rest.substr(0, end);
        m_rest.remove_prefix(end == std::string_view::npos ? m_rest.size() : end + 1);
        line = TrimBlanks(raw);
        return true;
    }
    std::string_view Rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

bool ConsumeWordNoCase(std::string_view& s, std::string_view word)
{
    if (s.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    s.remove_prefix(word.size());
    return true;
}

bool ConsumeBlanks(std::string_view& s)
{
    size_t n = 0;
    while (n < s.size() && IsBlank(s[n]))
        ++n;
    s.remove_prefix(n);
    return n > 0;
}

// A finite decimal that fills the whole (trimmed) text.
bool ParseWholeDouble(std::string_view s, double& out)
{
    s = TrimBlanks(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return false;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool ParseWholeFrame(std::string_view s, int32_t& out)
{
    s = TrimBlanks(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The frame after the last one must still be an int32.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < 0 ||
        value >= std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// "# timecode format v2" as older tools write it, "# timestamp format v2" as
// current ones do; any case, any run of blanks. Returns the version or -1.
int ParseHeaderVersion(std::string_view line)
{
    if (line.empty() || line.front() != '#')
        return -1;
    line.remove_prefix(1);
    ConsumeBlanks(line);
    if (!ConsumeWordNoCase(line, "timecode") && !ConsumeWordNoCase(line, "timestamp"))
        return -1;
    if (!ConsumeBlanks(line) || !ConsumeWordNoCase(line, "format") || !ConsumeBlanks(line) ||
        !ConsumeWordNoCase(line, "v"))
        return -1;
    int version = 0;
    auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), version);
    if (ec != std::errc() || end != line.data() + line.size())
        return -1;
    return version;
}

bool IsCommentOrBlank(std::string_view line) { return line.empty() || line.front() == '#'; }

// "assume 25" or "Assume  29.97"; out is the rate.
bool ParseDefaultRateLine(std::string_view line, double& rate)
{
    if (!ConsumeWordNoCase(line, "assume") || !ConsumeBlanks(line))
        return false;
    return ParseWholeDouble(line, rate);
}

// "first,last,rate"; false for anything else, including an empty or
// backwards range and a rate that is not above 0.
bool ParseRangeLine(std::string_view line, int32_t& first, int32_t& last, double& rate)
{
    size_t comma1 = line.find(',');
    if (comma1 == std::string_view::npos)
        return false;
    size_t comma2 = line.find(',', comma1 + 1);
    if (comma2 == std::string_view::npos)
        return false;
    if (!ParseWholeFrame(line.substr(0, comma1), first) ||
        !ParseWholeFrame(line.substr(comma1 + 1, comma2 - comma1 - 1), last) ||
        !ParseWholeDouble(line.substr(comma2 + 1), rate))
        return false;
    return last >= first && rate > 0 && std::isfinite(1.0 / rate);
}

struct Range {
    int32_t first;
    int32_t last;
    double duration;
};

} // namespace

bool CTimecodeFileV1::Parse(std::string_view body)
{
    m_segments.clear();
    m_defaultDuration = -1;
    std::vector<Range> ranges;
    int32_t nextFrame = 0;
    CLineCursor lines(body);
    std::string_view line;
    while (lines.Next(line)) {
        if (IsCommentOrBlank(line))
            continue;
        double rate = 0;
        if (ParseDefaultRateLine(line, rate)) {
            // The first positive rate holds; a zero or negative one leaves the
            // default open for a later line.
            if (m_defaultDuration < 0 && rate > 0 && std::isfinite(1.0 / rate))
                m_defaultDuration = 1.0 / rate;
            continue;
        }
        Range r{};
        // Ranges that overlap or go back before the previous one would make
        // times run backwards; they are skipped like other malformed lines.
        if (!ParseRangeLine(line, r.first, r.last, rate) || r.first < nextFrame)
            continue;
        r.duration = 1.0 / rate;
        ranges.push_back(r);
        nextFrame = r.last + 1;
    }
    // The gaps between ranges and every frame after the last one take the
    // default rate, wherever in the file it was given; without one those
    // frames have no time at all, so the file is refused.
    if (m_defaultDuration < 0)
        return false;

    double time = 0;
    int32_t frame = 0;
    for (const Range& r : ranges) {
        if (r.first > frame) {
            m_segments.push_back({time, m_defaultDuration, frame, r.first - 1});
            time += static_cast<double>(r.first - frame) * m_defaultDuration;
        }
        m_segments.push_back({time, r.duration, r.first, r.last});
        time += (static_cast<double>(r.last) - r.first + 1) * r.duration;
        frame = r.last + 1;
    }
    if (!std::isfinite(time))
        return false;
    m_tailStart = time;
    m_tailFirstFrame = frame;
    return true;
}

double CTimecodeFileV1::FrameToTime(int frame) const
{
    if (frame < 0)
        return 0;
    if (frame >= m_tailFirstFrame)
        return m_tailStart + (static_cast<double>(frame) - m_tailFirstFrame) * m_defaultDuration;
    // The segments cover frames 0 to the tail without holes: the last one
    // that starts at or before the frame holds it.
    auto it = std::upper_bound(m_segments.begin(), m_segments.end(), frame,
                               [](int f, const Segment& s) { return f < s.firstFrame; });
    const Segment& s = *(it - 1);
    return s.start + (static_cast<double>(frame) - s.firstFrame) * s.duration;
}

bool CTimecodeFileV2::Parse(std::string_view body)
{
    m_times.clear();
    m_times.reserve(8192);
    CLineCursor lines(body);
    std::string_view line;
    // The order is checked on the parsed milliseconds: the x87 unit keeps a
    // fresh quotient in more precision than a stored one, so two equal times
    // could compare unequal after the division.
    double lastMs = -std::numeric_limits<double>::infinity();
    while (lines.Next(line)) {
        double ms = 0;
        // Blank lines and other text carry no frame: counting them as a frame
        // at 0 would break the order of every later time.
        if (IsCommentOrBlank(line) || !ParseWholeDouble(line, ms))
            continue;
        // Frame start times only grow; a file whose times go back is not one
        // this format describes.
        if (ms < lastMs)
            return false;
        lastMs = ms;
        m_times.push_back(ms / 1000.0);
    }
    if (m_times.empty())
        return false;
    m_lastDuration = m_times.size() >= 2 ? m_times.back() - m_times[m_times.size() - 2] : 0.0;
    return true;
}

double CTimecodeFileV2::FrameToTime(int frame) const
{
    if (frame < 0)
        return 0;
    size_t n = static_cast<size_t>(frame);
    if (n < m_times.size())
        return m_times[n];
    return m_times.back() + (static_cast<double>(n) - (m_times.size() - 1)) * m_lastDuration;
}

std::unique_ptr<CTimecodeFile> ParseTimecodeText(std::string_view text)
{
    constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom)
        text.remove_prefix(kUtf8Bom.size());
    CLineCursor lines(text);
    std::string_view header;
    if (!lines.Next(header))
        return nullptr;
    switch (ParseHeaderVersion(header)) {
    case 1: {
        auto table = std::make_unique<CTimecodeFileV1>();
        if (table->Parse(lines.Rest()))
            return table;
        return nullptr;
    }
    case 2: {
        auto table = std::make_unique<CTimecodeFileV2>();
        if (table->Parse(lines.Rest()))
            return table;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

std::unique_ptr<CTimecodeFile> OpenTimecodeFile(const char* path)
{
    if (path == nullptr || *path == '\0')
        return nullptr;
    std::wstring widePath = CodePageToWide(path, CP_ACP);
    CHandleFile file;
    if (!file.Open(widePath.c_str(), kFileReadBinaryShared))
        return nullptr;
    int64_t length = file.GetLength();
    if (length <= 0 || length > kMaxTimecodeFileBytes)
        return nullptr;
    std::string bytes(static_cast<size_t>(length), '\0');
    if (file.Read(bytes.data(), static_cast<uint32_t>(length)) != static_cast<uint32_t>(length))
        return nullptr;
    file.Close();
    return ParseTimecodeText(bytes);
}

} // namespace sl
