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

    // Whether the styled-text streams of later loads prepare a frame's
    // lines on worker threads (on by default; see
    // CStyledTextStream::SetSharedPreparation). A stream starts its workers
    // with its first busy frame and ends them when it is let go, so a caller
    // that loads file after file and draws each only briefly turns it off.
    void SetSharedPreparation(bool shared) { m_sharedPreparation = shared; }

private:
    int m_charset;
    bool m_sharedPreparation = true;
};

} // namespace sl
