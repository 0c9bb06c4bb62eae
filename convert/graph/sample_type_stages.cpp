// Sample types: bytes, half floats and floats of one plane, and RGBA float
// pixels to 32-bit RGB.
#include <cstring>

#include "convert/graph/float_samples.h"
#include "convert/graph/layout_stages.h"
#include "convert/graph/row_function_stage.h"
#include "convert/half_float.h"

namespace sl {

namespace {

// Rows of float and half samples need not be aligned to their size (a
// source plane's pitch is the caller's), so they are read bytewise.
float LoadFloat(const uint8_t* p)
{
    float value;
    memcpy(&value, p, 4);
    return value;
}

void StoreFloat(uint8_t* p, float value) { memcpy(p, &value, 4); }

void BytesToFloat(uint8_t* out, const uint8_t* in, int32_t width, int32_t)
{
    for (int32_t i = 0; i < width; ++i)
        StoreFloat(out + 4 * i, in[i] / kByteScale);
}

void FloatToBytes(uint8_t* out, const uint8_t* in, int32_t width, int32_t)
{
    for (int32_t i = 0; i < width; ++i)
        out[i] = ToByte(LoadFloat(in + 4 * i));
}

void HalvesToFloat(uint8_t* out, const uint8_t* in, int32_t width, int32_t)
{
    for (int32_t i = 0; i < width; ++i) {
        // The sample goes through a local because the input may lie at an odd address.
        uint16_t half;
        memcpy(&half, in + 2 * i, 2);
        float value;
        HalfToFloat(half, &value);
        StoreFloat(out + 4 * i, value);
    }
}

void FloatToHalves(uint8_t* out, const uint8_t* in, int32_t width, int32_t)
{
    // FloatToHalf rounds to nearest with ties to even and does not clamp: 65520.0 and above
    // becomes infinity.
    for (int32_t i = 0; i < width; ++i) {
        float value = LoadFloat(in + 4 * i);
        uint16_t half = FloatToHalf(&value);
        memcpy(out + 2 * i, &half, 2);
    }
}

// Each 16-byte pixel holds R, G, B at bytes 0, 4 and 8. The output order is B, G, R and a zero
// byte; the float at byte 12 is never read.
void RgbaFloatToRgb32(uint8_t* out, const uint8_t* in, int32_t width, int32_t)
{
    for (int32_t i = 0; i < width; ++i) {
        const uint8_t* pixel = in + 16 * static_cast<size_t>(i);
        out[4 * i] = ToByte(LoadFloat(pixel + 8));     // B
        out[4 * i + 1] = ToByte(LoadFloat(pixel + 4)); // G
        out[4 * i + 2] = ToByte(LoadFloat(pixel));     // R
        out[4 * i + 3] = 0;
    }
}

// Bytes of one output row: width 5 with kBytes 2 gives 10. The cast comes first so that the
// product is formed in size_t. The unnamed argument is there to match RowStageShape::rowBytes.
template <size_t kBytes>
size_t SampleRowBytes(int32_t width, int32_t)
{
    return static_cast<size_t>(width) * kBytes;
}

// In each shape the SampleRowBytes argument must equal the bytes its function writes per pixel,
// since the row size is computed from it. Nothing here checks the sample type of the input, so the
// caller has to pick the stage that fits the current layout.
constexpr RowStageShape kBytesToFloat{BytesToFloat, kLayoutFloat, SampleRowBytes<4>, true};
constexpr RowStageShape kFloatToBytes{FloatToBytes, kLayoutBytes, SampleRowBytes<1>, true};
constexpr RowStageShape kHalfToFloat{HalvesToFloat, kLayoutFloat, SampleRowBytes<4>, true};
constexpr RowStageShape kFloatToHalf{FloatToHalves, kLayoutHalf, SampleRowBytes<2>, true};
constexpr RowStageShape kRgbaFloatToRgb32{RgbaFloatToRgb32, kLayoutPixel32, SampleRowBytes<4>, true};

} // namespace

// These stages pass no size or parameter: the default -1 keeps the input's width and height, and
// the row functions ignore param.
void AddBytesToFloatStage(CConversionGraphBuilder& builder) { AddRowStage(builder, kBytesToFloat); }
void AddFloatToBytesStage(CConversionGraphBuilder& builder) { AddRowStage(builder, kFloatToBytes); }
void AddHalfToFloatStage(CConversionGraphBuilder& builder) { AddRowStage(builder, kHalfToFloat); }
void AddFloatToHalfStage(CConversionGraphBuilder& builder) { AddRowStage(builder, kFloatToHalf); }
void AddRgbaFloatToRgb32Stage(CConversionGraphBuilder& builder) { AddRowStage(builder, kRgbaFloatToRgb32); }

} // namespace sl
