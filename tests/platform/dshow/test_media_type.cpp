// The media-type record: deep copies own their format block, frees leave no
// block behind, partial matching treats GUID_NULL as a wildcard.
#include "platform/dshow/media_type.h"

#include <uuids.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// The format block is filled with one repeated byte and is no real video header, so it may be
// compared but not interpreted. If the allocation fails, the type comes back without the filled
// block.
sl::CMediaType TypeWithFormat(const GUID& subtype, ULONG bytes, BYTE fill)
{
    sl::CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    type.formattype = FORMAT_VideoInfo;
    BYTE* block = type.AllocFormatBuffer(bytes);
    if (block)
        std::memset(block, fill, bytes);
    return type;
}

TEST(DshowMediaType, CopiesOwnTheirFormatBlock)
{
    sl::CMediaType original = TypeWithFormat(MEDIASUBTYPE_RGB32, 88, 0x5A);
    sl::CMediaType copy = original;
    ASSERT_EQ(copy.cbFormat, 88u);
    EXPECT_NE(copy.pbFormat, original.pbFormat);
    EXPECT_TRUE(sl::MediaTypesEqual(copy, original));
    // Changing one byte of the original from 0x5A to 1 shows two things: the copy has its own
    // storage, and equality looks at the block's contents.
    original.pbFormat[0] = 1;
    EXPECT_EQ(copy.pbFormat[0], 0x5A);
    EXPECT_FALSE(sl::MediaTypesEqual(copy, original));

    // Assignment over a type with its own block, and self-assignment.
    sl::CMediaType other = TypeWithFormat(MEDIASUBTYPE_YUY2, 12, 1);
    other = copy;
    EXPECT_TRUE(sl::MediaTypesEqual(other, copy));
    // An assignment that freed its own block before copying from the source would lose the data
    // here.
    other = other;
    EXPECT_TRUE(sl::MediaTypesEqual(other, copy));
}

TEST(DshowMediaType, CoTaskMemRecordsRoundTripAndFree)
{
    sl::CMediaType original = TypeWithFormat(MEDIASUBTYPE_YV12, 112, 7);
    AM_MEDIA_TYPE* record = sl::CreateMediaType(&original);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(sl::MediaTypesEqual(*record, original));
    sl::FreeMediaType(record);
    // FreeMediaType releases the format block but not the record, so its fields can still be read.
    // DeleteMediaType below gives up the record too, and accepts null.
    EXPECT_EQ(record->pbFormat, nullptr);
    EXPECT_EQ(record->cbFormat, 0u);
    EXPECT_TRUE(IsEqualGUID(record->subtype, MEDIASUBTYPE_YV12));
    sl::DeleteMediaType(record);
    sl::DeleteMediaType(nullptr);
    EXPECT_EQ(sl::CreateMediaType(nullptr), nullptr);
    EXPECT_EQ(sl::CopyMediaType(nullptr, &original), E_POINTER);
}

TEST(DshowMediaType, ASizeWithoutABlockIsCopiedAsNoFormat)
{
    AM_MEDIA_TYPE lying{};
    lying.majortype = MEDIATYPE_Video;
    lying.formattype = FORMAT_VideoInfo;
    // A copy that trusted this size would read 4096 bytes through a null pointer.
    lying.cbFormat = 4096;
    lying.pbFormat = nullptr;
    sl::CMediaType copy(lying);
    EXPECT_EQ(copy.cbFormat, 0u);
    EXPECT_EQ(copy.pbFormat, nullptr);
}

TEST(DshowMediaType, PartialMatching)
{
    sl::CMediaType full = TypeWithFormat(MEDIASUBTYPE_RGB24, 88, 0);
    EXPECT_FALSE(full.IsPartiallySpecified());

    // The rows widen and narrow one field at a time against a full RGB24 video type; for instance,
    // a null major and null subtype match it, while audio with a null subtype does not.
    struct Case {
        GUID major, sub;
        bool withFormat;
        bool matches;
    } cases[] = {
        {GUID_NULL, GUID_NULL, false, true},
        {MEDIATYPE_Video, GUID_NULL, false, true},
        {MEDIATYPE_Audio, GUID_NULL, false, false},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, false, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB32, false, false},
        {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, true, true},
    };
    for (const Case& c : cases) {
        sl::CMediaType partial;
        // Copying full brings its format block along; the two GUIDs are then overwritten from the
        // row.
        if (c.withFormat)
            partial = full;
        partial.majortype = c.major;
        partial.subtype = c.sub;
        EXPECT_EQ(full.MatchesPartial(partial), c.matches);
    }
    // GUIDs and block size agree with full, and only the bytes differ, 9 against 0, so the block's
    // contents must take part in the match.
    sl::CMediaType otherFormat = TypeWithFormat(MEDIASUBTYPE_RGB24, 88, 9);
    EXPECT_FALSE(full.MatchesPartial(otherFormat));
}

TEST(DshowMediaType, ClearEmptiesEveryField)
{
    sl::CMediaType type = TypeWithFormat(MEDIASUBTYPE_RGB565, 40, 3);
    type.Clear();
    EXPECT_FALSE(type.IsValid());
    EXPECT_EQ(type.pbFormat, nullptr);
    EXPECT_TRUE(IsEqualGUID(type.formattype, GUID_NULL));
    // Asking for zero bytes yields null and not an empty block. The cleared type remains usable,
    // as SetFormat then shows.
    EXPECT_EQ(type.AllocFormatBuffer(0), nullptr);
    EXPECT_TRUE(type.SetFormat("abc", 3));
    EXPECT_EQ(std::memcmp(type.pbFormat, "abc", 3), 0);
}

} // namespace
