// Frame start times read from Matroska timecode files, for video whose frame
// rate varies. Version 1 files give a default rate and frame ranges with
// their own rates; version 2 files give one time per frame, in milliseconds.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace sl {

class CTimecodeFile {
public:
    virtual ~CTimecodeFile() = default;
    // Start time of frame (any int) in seconds; negative frames start at 0.
    virtual double FrameToTime(int frame) const = 0;
};

class CTimecodeFileV1 final : public CTimecodeFile {
public:
    struct Segment {
        double start = 0;    // seconds
        double duration = 0; // seconds per frame
        int32_t firstFrame = 0;
        int32_t lastFrame = 0; // inclusive
    };

    // Reads the lines after the header. False when the text gives no usable
    // default rate or its times overflow.
    bool Parse(std::string_view body);
    double FrameToTime(int frame) const override;

private:
    double m_defaultDuration = -1; // negative: not given
    double m_tailStart = 0;
    int32_t m_tailFirstFrame = 0;
    // Ascending and contiguous from frame 0 to the tail's first frame.
    std::vector<Segment> m_segments;
};

class CTimecodeFileV2 final : public CTimecodeFile {
public:
    // Reads the lines after the header. False without any time or when the
    // times go backwards.
    bool Parse(std::string_view body);
    double FrameToTime(int frame) const override;

private:
    std::vector<double> m_times; // seconds, one per frame
    double m_lastDuration = 0;   // 0 for a file of one time
};

// The table for the whole text of a timecode file (header line included), or
// null when the header is not a timecode header of version 1 or 2 or the
// body is unusable.
std::unique_ptr<CTimecodeFile> ParseTimecodeText(std::string_view text);

// Reads the file at path (a narrow string in the ANSI code page) and parses
// it; null when the file cannot be read or parsed. The caller owns the table.
std::unique_ptr<CTimecodeFile> OpenTimecodeFile(const char* path);

} // namespace sl
