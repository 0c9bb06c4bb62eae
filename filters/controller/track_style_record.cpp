/*
 * Copies a subtitle style between the interface record and the renderer's style, in both
 * directions. One template walks the matching fields, and each direction passes it a lambda that
 * decides which side is written. The face name is converted separately because the two sides store
 * it in different encodings.
 */
#include "filters/controller/track_style_record.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace sl {

namespace {

// Calls copy(styleField, infoField) for every field the record carries
// except the face name, so that reading and writing list them once.
template <class Style, class Info, class Copy>
void ForEachCarriedField(Style& style, Info& info, Copy copy)
{
    copy(style.fontSize, info.fontSize);
    copy(style.weight, info.weight);
    copy(style.italic, info.italic);
    copy(style.underline, info.underline);
    copy(style.strikeOut, info.strikeOut);
    for (size_t i = 0; i < 4; ++i) {
        copy(style.colors[i], info.colors[i]);
        copy(style.alphas[i], info.alphas[i]);
    }
    copy(style.alignment, info.alignment);
    copy(style.borderStyle, info.borderStyle);
    copy(style.borderWidth, info.borderWidth);
    copy(style.shadowDepth, info.shadowDepth);
    copy(style.charset, info.charset);
    copy(style.letterSpacing, info.letterSpacing);
    copy(style.scaleX, info.scaleX);
    copy(style.scaleY, info.scaleY);
    // The record's angles are in the order Z, X, Y, so the index does not follow the axis letters.
    copy(style.angleZ, info.angles[0]);
    copy(style.angleX, info.angles[1]);
    copy(style.angleY, info.angles[2]);
    copy(style.placementReference, info.placementReference);
}

} // namespace

void ReadTrackStyleInfo(const TrackStyleInfo& info, RenderStyle& style)
{
    const size_t faceUnits = std::size(info.faceName);
    CopyFaceToField(std::wstring_view(info.faceName, wcsnlen(info.faceName, faceUnits)), CP_ACP,
                    style.faceName);
    ForEachCarriedField(style, info, [](auto& to, const auto& from) { to = from; });
}

void WriteTrackStyleInfo(const RenderStyle& style, TrackStyleInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(TrackStyleInfo);
    const std::wstring face = FaceFromField(style.faceName, CP_ACP);
    // At most 31 of the 32 units are copied, so the last one keeps the zero from the memset and
    // ends the string: a face name of 40 units is cut to 31.
    const size_t units = std::min(face.size(), std::size(info.faceName) - 1);
    std::wmemcpy(info.faceName, face.data(), units);
    ForEachCarriedField(style, info, [](const auto& from, auto& to) { to = from; });
}

} // namespace sl
