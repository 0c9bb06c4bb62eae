// The objects behind the two VirtualDub filters: one watched subtitle file
// each, drawn in place over every 32-bit frame the host passes.
#pragma once

#include <memory>
#include <string>

#include "hosts/subtitle_file_loaders.h"
#include "hosts/virtualdub_api.h"

namespace sl {

class CVirtualDubSubtitleFilter : public virtual CWatchedSubtitleFile {
public:
    // 0 whatever is drawn: a frame without subtitles passes unchanged.
    virtual int Run(const vd::FilterActivation& fa);
    // The destination takes the source's layout: the filter works in place.
    virtual long Param(vd::FilterActivation& fa);
    // 1: there is no configuration dialog.
    virtual int Config(vd::FilterActivation& fa, HWND parent);
    // The filter list's text, cut to fit length bytes (terminator included).
    virtual void String(char* buffer, int length) = 0;
    // The script call that recreates the filter; false when it does not fit
    // length bytes (a cut call would not parse).
    virtual bool ScriptString(char* buffer, int length) = 0;
    // A new object on the same file, for an instance the host copies; null
    // when it cannot be made.
    virtual CVirtualDubSubtitleFilter* Clone() = 0;
};

class CVirtualDubBitmapSubtitleFilter final : public CVirtualDubSubtitleFilter, public CBitmapIndexFileLoader {
public:
    explicit CVirtualDubBitmapSubtitleFilter(const std::wstring& path);
    void String(char* buffer, int length) override;
    bool ScriptString(char* buffer, int length) override;
    CVirtualDubSubtitleFilter* Clone() override;
};

class CVirtualDubTextSubtitleFilter final : public CVirtualDubSubtitleFilter, public CTextSubtitleFileLoader {
public:
    CVirtualDubTextSubtitleFilter(const std::wstring& path, int charset);
    void String(char* buffer, int length) override;
    bool ScriptString(char* buffer, int length) override;
    CVirtualDubSubtitleFilter* Clone() override;
};

// The script functions' name, shared by both filters.
inline constexpr char kVirtualDubScriptFunction[] = "Config";

} // namespace sl
