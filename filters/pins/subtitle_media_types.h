// The media types of subtitle streams as demultiplexers send them: the
// subtitle major type with its subtypes and format type (the values public
// DirectShow splitters use), the text major type, and the one value that is
// ours (the definition-language subtype, which no public splitter defines).
// Every other file takes these identifiers from here.
#pragma once

#include <windows.h>
#include <dshow.h>

namespace sl {

// {E487EB08-6B26-4BE9-9DD3-993434D313FD}
inline constexpr GUID MEDIATYPE_Subtitle = {
    0xe487eb08, 0x6b26, 0x4be9, {0x9d, 0xd3, 0x99, 0x34, 0x34, 0xd3, 0x13, 0xfd}};
// {87C0B230-03A8-4FDF-8010-B27A5848200D}: one UTF-8 cue per sample.
inline constexpr GUID MEDIASUBTYPE_UTF8 = {
    0x87c0b230, 0x03a8, 0x4fdf, {0x80, 0x10, 0xb2, 0x7a, 0x58, 0x48, 0x20, 0x0d}};
// {3020560F-255A-4DDC-806E-6C5CC6DCD70A}: one 9-field script line per sample.
inline constexpr GUID MEDIASUBTYPE_SSA = {
    0x3020560f, 0x255a, 0x4ddc, {0x80, 0x6e, 0x6c, 0x5c, 0xc6, 0xdc, 0xd7, 0x0a}};
// {326444F7-686F-47FF-A4B2-C8C96307B4C2}: the same for advanced scripts.
inline constexpr GUID MEDIASUBTYPE_ASS = {
    0x326444f7, 0x686f, 0x47ff, {0xa4, 0xb2, 0xc8, 0xc9, 0x63, 0x07, 0xb4, 0xc2}};
// {370689E7-B226-4F67-978D-F10BC1A9C6AE}: script lines with 10 fields
// (top and bottom margins apart).
inline constexpr GUID MEDIASUBTYPE_ASS2 = {
    0x370689e7, 0xb226, 0x4f67, {0x97, 0x8d, 0xf1, 0x0b, 0xc1, 0xa9, 0xc6, 0xae}};
// {F7239E31-9599-4E43-8DD5-FBAF75CF37F1}: one DVD sub-picture unit per sample.
inline constexpr GUID MEDIASUBTYPE_VOBSUB = {
    0xf7239e31, 0x9599, 0x4e43, {0x8d, 0xd5, 0xfb, 0xaf, 0x75, 0xcf, 0x37, 0xf1}};
// {34FFCBC3-D5B3-4171-9002-D4C60301697F}: DVB subtitle segments.
inline constexpr GUID MEDIASUBTYPE_DVB_SUBTITLES = {
    0x34ffcbc3, 0xd5b3, 0x4171, {0x90, 0x02, 0xd4, 0xc6, 0x03, 0x01, 0x69, 0x7f}};
// {04EBA53E-9330-436C-9133-553EC87031DC}: HDMV presentation-graphics
// segments; splitters send it as subtype or, with a null subtype, as the
// format type.
inline constexpr GUID MEDIASUBTYPE_HDMVSUB = {
    0x04eba53e, 0x9330, 0x436c, {0x91, 0x33, 0x55, 0x3e, 0xc8, 0x70, 0x31, 0xdc}};
inline constexpr GUID FORMAT_HdmvSubtitle = MEDIASUBTYPE_HDMVSUB;
// {B7C4E2A1-3F58-4D6A-9E0B-52C81D7F6A93}: timed definition-language text;
// our own value.
inline constexpr GUID MEDIASUBTYPE_DefinitionText = {
    0xb7c4e2a1, 0x3f58, 0x4d6a, {0x9e, 0x0b, 0x52, 0xc8, 0x1d, 0x7f, 0x6a, 0x93}};
// {A33D2F7D-96BC-4337-B23B-A8B9FBC295E9}: the SUBTITLEINFO format block.
inline constexpr GUID FORMAT_SubtitleInfo = {
    0xa33d2f7d, 0x96bc, 0x4337, {0xb2, 0x3b, 0xa8, 0xb9, 0xfb, 0xc2, 0x95, 0xe9}};
// {00000000-0000-0010-8000-00AA00389B71}: the FourCC-form subtype with code 0
// that some splitters give their text streams.
inline constexpr GUID MEDIASUBTYPE_FourCCZero = {
    0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// What the samples of a media type are, for the subtitle input pin.
enum class SubtitleSampleKind {
    kNone,           // not a subtitle type we take
    kTaggedText,     // text major type: tagged packets or plain 8-bit lines
    kUtf8Text,       // one UTF-8 cue per sample
    kScriptLine,     // 9-field script lines
    kScriptLine10,   // 10-field script lines
    kDefinitionText, // timed definition-language text
    kDvdSubPicture,  // DVD sub-picture units
    kHdmvGraphics,   // HDMV presentation-graphics segments
    kDvbSubtitle,    // DVB subtitle segments
};

// The kind of mediaType (kNone for null or any type outside the table).
SubtitleSampleKind ClassifySubtitleType(const AM_MEDIA_TYPE* mediaType);

// The kinds whose stream objects are styled-text documents.
bool IsStyledTextKind(SubtitleSampleKind kind);
// The three bitmap kinds (DVB, and HDMV by subtype or by format type).
bool IsExtraSubtitleKind(SubtitleSampleKind kind);

} // namespace sl
