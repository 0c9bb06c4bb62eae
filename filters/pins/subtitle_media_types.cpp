/*
 * Maps a DirectShow media type to the sample kind that decides which stream object is made and how
 * its samples are read. Classification goes by major type first, then by subtype, and looks at the
 * format type in a single case. The two predicates group the resulting kinds.
 */
#include "filters/pins/subtitle_media_types.h"

#include <uuids.h>

namespace sl {

namespace {

struct SubtypeKind {
    const GUID* subtype;
    SubtitleSampleKind kind;
};

// Subtypes of the subtitle major type.
constexpr SubtypeKind kSubtitleSubtypes[] = {
    {&MEDIASUBTYPE_UTF8, SubtitleSampleKind::kUtf8Text},
    {&MEDIASUBTYPE_SSA, SubtitleSampleKind::kScriptLine},
    {&MEDIASUBTYPE_ASS, SubtitleSampleKind::kScriptLine},
    {&MEDIASUBTYPE_ASS2, SubtitleSampleKind::kScriptLine10},
    {&MEDIASUBTYPE_DefinitionText, SubtitleSampleKind::kDefinitionText},
    {&MEDIASUBTYPE_VOBSUB, SubtitleSampleKind::kDvdSubPicture},
    {&MEDIASUBTYPE_HDMVSUB, SubtitleSampleKind::kHdmvGraphics},
    {&MEDIASUBTYPE_DVB_SUBTITLES, SubtitleSampleKind::kDvbSubtitle},
};

} // namespace

SubtitleSampleKind ClassifySubtitleType(const AM_MEDIA_TYPE* mediaType)
{
    if (!mediaType)
        return SubtitleSampleKind::kNone;
    if (IsEqualGUID(mediaType->majortype, MEDIATYPE_Text)) {
        // Text with some other subtype is refused rather than read as tagged text.
        if (IsEqualGUID(mediaType->subtype, GUID_NULL) ||
            IsEqualGUID(mediaType->subtype, MEDIASUBTYPE_FourCCZero))
            return SubtitleSampleKind::kTaggedText;
        return SubtitleSampleKind::kNone;
    }
    if (!IsEqualGUID(mediaType->majortype, MEDIATYPE_Subtitle))
        return SubtitleSampleKind::kNone;
    // The subtype alone decides here; the format type is not compared, so a listed subtype is
    // accepted with a different format block.
    for (const SubtypeKind& row : kSubtitleSubtypes) {
        if (IsEqualGUID(mediaType->subtype, *row.subtype))
            return row.kind;
    }
    // Reached only when no row matched. A null subtype is accepted solely with this format type;
    // with another one the result is kNone.
    if (IsEqualGUID(mediaType->subtype, GUID_NULL) && IsEqualGUID(mediaType->formattype, FORMAT_HdmvSubtitle))
        return SubtitleSampleKind::kHdmvGraphics;
    return SubtitleSampleKind::kNone;
}

bool IsStyledTextKind(SubtitleSampleKind kind)
{
    return kind == SubtitleSampleKind::kTaggedText || kind == SubtitleSampleKind::kUtf8Text ||
           kind == SubtitleSampleKind::kScriptLine || kind == SubtitleSampleKind::kScriptLine10;
}

bool IsExtraSubtitleKind(SubtitleSampleKind kind)
{
    // DVD sub-pictures are not in this group, although they have a stream object of their own.
    return kind == SubtitleSampleKind::kHdmvGraphics || kind == SubtitleSampleKind::kDvbSubtitle;
}

} // namespace sl
