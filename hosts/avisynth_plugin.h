// The AviSynth plug-in entry points. The host calls one of them when it
// loads the module: 2.5 hosts AvisynthPluginInit2, 2.0 hosts
// AvisynthPluginInit. Both are __stdcall and exported under the plain and
// the decorated name ("_AvisynthPluginInit2@4"), since hosts look for either.
//
// Script functions, 2.0:
//   SublayerDvd(clip, "file.idx")                        DVD subtitle index file
//   SublayerText(clip, "file" [, charset [, fps]])       text subtitle file
//   SublayerMask("file", width, height, fps, length)     the subtitles alone, as an RGB32 mask clip
// 2.5:
//   SublayerDvd(clip, "file.idx")
//   SublayerText(clip, file=, charset=, fps=, timecodes=)
//   SublayerSwapUV(bool)                                 exchange the chroma planes of planar frames
//   SublayerMask(file=, width=, height=, fps=, length=, charset=, timecodes=)
// charset is a GDI character set (1, DEFAULT_CHARSET, when not given); fps
// replaces the clip's frame rate for the subtitle times; timecodes names a
// Matroska timecode file giving each frame's time.
#pragma once

#include "hosts/avisynth_api.h"

extern "C" {

// Registers the 2.0 script functions and defines the mask variable as
// false; returns null.
const char* __stdcall AvisynthPluginInit(sl::avs::ScriptEnvironment* env);
// Registers the 2.5 script functions likewise.
const char* __stdcall AvisynthPluginInit2(sl::avs::ScriptEnvironment* env);
}

namespace sl {

// The script variable that tells whether a mask clip has been made in this
// script (true after SublayerMask).
inline constexpr char kAviSynthMaskVariable[] = "SublayerMaskMade";

} // namespace sl
