/*
 * Checks that a conversion error carries its own message text through construction, copying,
 * assignment and formatting, and that this type is what arrives when ThrowConversionError is
 * called or a scratch buffer cannot be allocated. Message() may be null after Format, so it is
 * tested before the text is read.
 */
#include "convert/conversion_error.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "convert/scratch_buffer.h"

namespace {

using namespace sl;

TEST(ConversionErrorTest, DefaultHoldsTheOutOfMemoryMessageAndCopiesIt)
{
    CConversionError error;
    ASSERT_NE(nullptr, error.Message());
    EXPECT_STREQ(kConversionOutOfMemoryMessage, error.Message());
    CConversionError copy(error);
    EXPECT_STREQ(error.Message(), copy.Message());
    EXPECT_NE(error.Message(), copy.Message()); // its own string
    CConversionError assigned;
    // Gives the target a different text first, so the assignment has something to replace.
    assigned.Format("other");
    assigned = error;
    EXPECT_STREQ(kConversionOutOfMemoryMessage, assigned.Message());
}

TEST(ConversionErrorTest, FormatKeepsEveryArgumentAcrossRetries)
{
    // Texts past the first buffers make FormatV try again; each try must see
    // the arguments from the start.
    struct Case {
        size_t length;
        bool kept;
    };
    const Case cases[] = {{10, true}, {1023, true}, {1024, true}, {5000, true}, {32767, true}, {32768, false},
                          {40000, false}};
    for (const Case& c : cases) {
        // The "42" and the "Z" add 3 characters, so the finished text has exactly c.length. The
        // longest text kept is 32767 characters; one more leaves a null message.
        std::string body(c.length - 3, 'x');
        CConversionError error;
        error.Format("%d%s%c", 42, body.c_str(), 'Z');
        if (!c.kept) {
            EXPECT_EQ(nullptr, error.Message()) << c.length;
            continue;
        }
        ASSERT_NE(nullptr, error.Message()) << c.length;
        EXPECT_EQ("42" + body + "Z", std::string(error.Message())) << c.length;
    }
}

TEST(ConversionErrorTest, ThrownByValueAndByTheScratchBuffer)
{
    EXPECT_THROW(ThrowConversionError(), CConversionError);
    try {
        ThrowConversionError();
    } catch (CConversionError error) {
        // The handler catches by value, so this text has come through the copy constructor.
        EXPECT_STREQ(kConversionOutOfMemoryMessage, error.Message());
    }
    volatile size_t huge = SIZE_MAX - 16; // hidden from the compiler's size check
    EXPECT_THROW(CScratchBuffer{huge}, CConversionError);
    // A size of zero is no failure: it gives a null pointer and throws nothing.
    CScratchBuffer none(0);
    EXPECT_EQ(nullptr, none.Data());
    CScratchBuffer some(100);
    ASSERT_NE(nullptr, some.Data());
    memset(some.Data(), 0, 100);
}

} // namespace
