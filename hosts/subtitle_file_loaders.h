// The two ways a host filter fills its watched file: DVD subtitle index
// files (bitmap pictures) and text subtitle files (styled text). A filter
// class derives from one of them; the watched file is their shared virtual
// base, so the most derived class constructs it.
#pragma once

#include <string>

#include "hosts/watched_subtitle_file.h"

namespace sl {

class CBitmapIndexFileLoader : public virtual CWatchedSubtitleFile {
public:
    // Loads path at once unless it is empty; HasContent tells the result.
    explicit CBitmapIndexFileLoader(const std::wstring& path);

    // Replaces the content with the DVD subtitle file set named by path;
    // true when it loaded. The watched path follows: path on success, empty
    // otherwise.
    bool LoadFile(const std::wstring& path);
};

class CTextSubtitleFileLoader : public virtual CWatchedSubtitleFile {
public:
    // charset: the character set of text without one of its own (1 is
    // DEFAULT_CHARSET); frameRateOverride: see
    // CWatchedSubtitleFile::FrameRateOverride. Loads path at once unless it
    // is empty.
    CTextSubtitleFileLoader(const std::wstring& path, float frameRateOverride, int charset);

    // Replaces the content with the subtitle file at path; true when it
    // loaded. The watched path follows as in CBitmapIndexFileLoader.
    bool LoadFile(const std::wstring& path, int charset);

    int Charset() const { return m_charset; }

private:
    int m_charset;
};

} // namespace sl
