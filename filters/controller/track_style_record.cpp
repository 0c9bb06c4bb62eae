#include "filters/controller/track_style_record.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace sl {

void ReadTrackStyleInfo(const TrackStyleInfo& info, RenderStyle& style)
{
    const size_t faceUnits = std::size(info.faceName);
    CopyFaceToField(std::wstring_view(info.faceName, wcsnlen(info.faceName, faceUnits)), CP_ACP,
                    style.faceName);
    style.fontSize = info.fontSize;
    style.weight = info.weight;
    style.italic = info.italic;
    style.underline = info.underline;
    style.strikeOut = info.strikeOut;
    std::memcpy(style.colors, info.colors, sizeof(style.colors));
    std::memcpy(style.alphas, info.alphas, sizeof(style.alphas));
    style.alignment = info.alignment;
    style.borderStyle = info.borderStyle;
    style.borderWidth = info.borderWidth;
    style.shadowDepth = info.shadowDepth;
    style.charset = info.charset;
    style.letterSpacing = info.letterSpacing;
    style.scaleX = info.scaleX;
    style.scaleY = info.scaleY;
    style.angleZ = info.angles[0];
    style.angleX = info.angles[1];
    style.angleY = info.angles[2];
    style.placementReference = info.placementReference;
}

void WriteTrackStyleInfo(const RenderStyle& style, TrackStyleInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(TrackStyleInfo);
    const std::wstring face = FaceFromField(style.faceName, CP_ACP);
    const size_t units = std::min(face.size(), std::size(info.faceName) - 1);
    std::wmemcpy(info.faceName, face.data(), units);
    info.fontSize = style.fontSize;
    info.weight = style.weight;
    info.italic = style.italic;
    info.underline = style.underline;
    info.strikeOut = style.strikeOut;
    std::memcpy(info.colors, style.colors, sizeof(info.colors));
    std::memcpy(info.alphas, style.alphas, sizeof(info.alphas));
    info.alignment = style.alignment;
    info.borderStyle = style.borderStyle;
    info.borderWidth = style.borderWidth;
    info.shadowDepth = style.shadowDepth;
    info.charset = style.charset;
    info.letterSpacing = style.letterSpacing;
    info.scaleX = style.scaleX;
    info.scaleY = style.scaleY;
    info.angles[0] = style.angleZ;
    info.angles[1] = style.angleX;
    info.angles[2] = style.angleY;
    info.placementReference = style.placementReference;
}

} // namespace sl
