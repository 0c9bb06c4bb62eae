/*
 * Reduces a matrix/TRC ICC profile to three colorants and one gamma per channel.
 * ReadDisplayProfile finds the screen's profile file, loads it whole and hands the bytes to
 * ParseDisplayProfile, which looks up a colorant and a curve tag for red, green and blue in turn.
 * The byte reads themselves are unchecked: the parser first bounds the tag table, FindTag bounds a
 * tag's range, and the tag readers compare their fields with the tag's size. Any failure leaves
 * the caller's profile invalid, as the result is copied out only at the end.
 */
#include "presenters/d3d9/display_profile.h"

#include <windows.h>

#include <cmath>
#include <vector>

namespace sl {

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;

// A checked big-endian view of the profile's bytes.
class CProfileBytes {
public:
    CProfileBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // Compares by subtraction because offset + length could wrap where size_t has 32 bits. With
    // 100 bytes, offset 96 and length 8 fail, as only 4 bytes are left.
    bool Has(size_t offset, size_t length) const
    {
        return offset <= m_size && length <= m_size - offset;
    }
    // Does no bounds check; the caller must have established that offset and the 3 bytes after it
    // exist.
    uint32_t U32(size_t offset) const
    {
        const uint8_t* p = m_data + offset;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    uint16_t U16(size_t offset) const
    {
        return uint16_t(m_data[offset] << 8 | m_data[offset + 1]);
    }
    // Signed 16.16 fixed point: 0x00010000 is 1.0 and 0xFFFF8000 is -0.5.
    double S15Fixed16(size_t offset) const { return int32_t(U32(offset)) / 65536.0; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// Packs four characters in the byte order U32 reads, so "curv" becomes 0x63757276. The array of 5
// counts the terminating null and turns names of another length into compile errors.
constexpr uint32_t Signature(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

struct TagData {
    size_t offset = 0;
    size_t size = 0;
};

// The caller must have checked that count entries fit in the data. The first entry with the
// signature decides: if its range leaves the data the search fails, even if a later entry has the
// same signature.
bool FindTag(const CProfileBytes& bytes, uint32_t count, uint32_t signature, TagData* tag)
{
    for (uint32_t i = 0; i < count; ++i) {
        // Entries follow the 4-byte count after the header, so entry 0 starts at byte 132 and
        // entry 2 at 156.
        const size_t entry = kHeaderBytes + 4 + size_t(i) * kTagEntryBytes;
        if (bytes.U32(entry) != signature)
            continue;
        const size_t offset = bytes.U32(entry + 4), size = bytes.U32(entry + 8);
        if (!bytes.Has(offset, size))
            return false;
        *tag = {offset, size};
        return true;
    }
    return false;
}

bool ReadXyz(const CProfileBytes& bytes, const TagData& tag, double xyz[3])
{
    // 20 bytes are the type, 4 bytes skipped here and three 4-byte numbers. The size is tested
    // first, so the type is read only from within the tag.
    if (tag.size < 20 || bytes.U32(tag.offset) != Signature("XYZ "))
        return false;
    for (int i = 0; i < 3; ++i)
        xyz[i] = bytes.S15Fixed16(tag.offset + 8 + 4 * size_t(i));
    return true;
}

// The curve's value at input 0.5.
bool CurveAtHalf(const CProfileBytes& bytes, const TagData& tag, double* value)
{
    if (tag.size < 12)
        return false;
    const uint32_t type = bytes.U32(tag.offset);
    if (type == Signature("curv")) {
        const uint32_t count = bytes.U32(tag.offset + 8);
        // Dividing the room left, rather than doubling count, keeps a huge count from overflowing
        // the test.
        if (count > (tag.size - 12) / 2)
            return false;
        if (count == 0) {
            *value = 0.5; // the identity
            return true;
        }
        const size_t entries = tag.offset + 12;
        // A single entry is a gamma in 8.8 fixed point: 0x0233 is 563 / 256, about 2.2, and gives
        // about 0.218.
        if (count == 1) {
            *value = std::pow(0.5, bytes.U16(entries) / 256.0);
            return true;
        }
        // Input 0.5 falls in the middle of the table, between two entries when count is even: 1024
        // entries give 511.5, the mean of entries 511 and 512.
        const double at = 0.5 * (count - 1);
        const size_t below = size_t(at);
        const size_t above = below + 1 < count ? below + 1 : below;
        const double t = at - double(below);
        *value = ((1 - t) * bytes.U16(entries + 2 * below) + t * bytes.U16(entries + 2 * above)) /
                 65535.0;
        return true;
    }
    if (type == Signature("para")) {
        // Function types 0 to 4 and how many parameters each has.
        static constexpr int kParameterCounts[] = {1, 3, 4, 5, 7};
        const uint16_t function = bytes.U16(tag.offset + 8);
        if (function >= std::size(kParameterCounts) ||
            tag.size < 12 + 4 * size_t(kParameterCounts[function]))
            return false;
        // Parameters a function type does not have keep these values, so that a is 1 and the rest
        // add nothing.
        double p[7] = {0, 1, 0, 0, 0, 0, 0};
        for (int i = 0; i < kParameterCounts[function]; ++i)
            p[i] = bytes.S15Fixed16(tag.offset + 12 + 4 * size_t(i));
        const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
        const double x = 0.5;
        // Types 1 and 2 test the base themselves. In types 3 and 4 a negative base can make pow
        // return NaN, which the isfinite test after the switch turns into a failure.
        switch (function) {
        case 0: *value = std::pow(x, g); break;
        case 1: *value = a * x + b >= 0 ? std::pow(a * x + b, g) : 0; break;
        case 2: *value = (a * x + b >= 0 ? std::pow(a * x + b, g) : 0) + c; break;
        case 3: *value = x >= d ? std::pow(a * x + b, g) : c * x; break;
        default: *value = x >= d ? std::pow(a * x + b, g) + e : c * x + f; break;
        }
        return std::isfinite(*value);
    }
    return false;
}

} // namespace

bool ParseDisplayProfile(const uint8_t* data, size_t size, DisplayProfile* profile)
{
    *profile = DisplayProfile{};
    if (!data)
        return false;
    const CProfileBytes bytes(data, size);
    if (!bytes.Has(0, kHeaderBytes + 4) || bytes.U32(36) != Signature("acsp"))
        return false;
    const uint32_t count = bytes.U32(kHeaderBytes);
    // Bounds the tag table for FindTag, again by division: 156 bytes leave room for two entries at
    // most.
    if (count > (size - kHeaderBytes - 4) / kTagEntryBytes)
        return false;
    static constexpr uint32_t kColorantTags[3] = {Signature("rXYZ"), Signature("gXYZ"),
                                                  Signature("bXYZ")};
    static constexpr uint32_t kCurveTags[3] = {Signature("rTRC"), Signature("gTRC"),
                                               Signature("bTRC")};
    DisplayProfile read;
    for (int c = 0; c < 3; ++c) {
        TagData colorant, curve;
        double xyz[3], half = 0;
        // A half of 0 or 1 would give an infinite or zero gamma. The negated comparison also turns
        // away NaN.
        if (!FindTag(bytes, count, kColorantTags[c], &colorant) || !ReadXyz(bytes, colorant, xyz) ||
            !FindTag(bytes, count, kCurveTags[c], &curve) || !CurveAtHalf(bytes, curve, &half) ||
            !(half > 0 && half < 1))
            return false;
        for (int r = 0; r < 3; ++r)
            read.colorants[r][c] = xyz[r];
        // On x87 a half that stays above 0 in a register can still be 0 as
        // a double, so the gamma itself is checked.
        read.gamma[c] = std::log(half) / std::log(0.5);
        if (!std::isfinite(read.gamma[c]) || !(read.gamma[c] > 0))
            return false;
    }
    // Colorants that cannot be inverted describe no display.
    const double(&m)[3][3] = read.colorants;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Linearly dependent columns, such as two equal colorants, give a determinant of 0. Written
    // negated so that NaN fails too.
    if (!(std::fabs(det) > 1e-6))
        return false;
    read.valid = true;
    *profile = read;
    return true;
}

bool ReadDisplayProfile(DisplayProfile* profile)
{
    *profile = DisplayProfile{};
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    wchar_t path[MAX_PATH] = {};
    DWORD length = MAX_PATH;
    const BOOL named = GetICMProfileW(screen, &length, path);
    // Released before named is tested, so that both outcomes give the device context back.
    ReleaseDC(nullptr, screen);
    if (!named)
        return false;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER fileSize = {};
    std::vector<uint8_t> data;
    // The limit is checked before the buffer is allocated, and it also keeps the size within the
    // DWORD that ReadFile takes. An empty file fails here.
    bool read = GetFileSizeEx(file, &fileSize) && fileSize.QuadPart > 0 &&
                fileSize.QuadPart <= LONGLONG(kMaximumProfileBytes);
    if (read) {
        data.resize(size_t(fileSize.QuadPart));
        DWORD got = 0;
        // A short read counts as failure, since the parser would otherwise see zeros in place of
        // the rest.
        read = ReadFile(file, data.data(), DWORD(data.size()), &got, nullptr) &&
               got == data.size();
    }
    CloseHandle(file);
    return read && ParseDisplayProfile(data.data(), data.size(), profile);
}

} // namespace sl
