/*
 * Converts between RGB and the two YCbCr families, and between those families, on bytes or floats.
 * The Add functions check the layout and size of the top stack entries, list a stage with the
 * builder and replace its inputs by its outputs; the stages then compute one row at a time when
 * asked. Byte stages use the per-pixel functions Rgb32ToYcc, YccToRgb32 and ChangeYccFamily or a
 * SIMD row kernel, while float stages work from the same coefficient table. Stages with three
 * outputs write them into one slot as Cr, Y, Cb, matching the order in which the builder pushes
 * outputs.
 */
#include "convert/graph/matrix_stages.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "convert/graph/graph_builder.h"
#include "convert/graph/float_samples.h"
#include "convert/graph/pixel_node.h"
#include "convert/kernels/yuv_to_rgb_rows.h"
#include "platform/copy_primitives.h"
#include "platform/cpu_features.h"

namespace sl {

namespace {

// Limited-range black and the chroma centre in the float normalisation.
constexpr float kFloatLumaBlack = 16.0f / kByteScale;
constexpr float kFloatChromaCentre = 128.0f / kByteScale;

// RGB to YCbCr in 16-bit fixed point; the offsets hold 16.5 and 128.5 so
// that the arithmetic shift rounds.
struct ForwardMatrix {
    // The table fills these by position, and the rows differ in order: luma runs R, G, B, while
    // each chroma row starts with its own colour. Both luma rows sum to 56284, so white gives (255
    // * 56284 + 0x108000) >> 16 = 235.
    int yR, yG, yB;
    int cbB, cbG, cbR;
    int crR, crG, crB;
};
constexpr int kLumaOffset = 0x108000;
constexpr int kChromaOffset = 0x808000;

// The inverse limited-range matrices: RGB = Ky (Y - 16) + the chroma terms.
struct InverseMatrix {
    float ky, kr, kgr, kgb, kb;
};

// BT.601 <-> BT.709 in 16-bit fixed point: Y' = Y + ((yBase + yCb Cb +
// yCr Cr) >> 16), Cb' = (cbCb Cb + cbCr Cr + cbBase) >> 16, Cr' = (crCr Cr +
// crCb Cb + crBase) >> 16. The float forms use the same factors / 65536
// around the chroma centre.
struct FamilyChange {
    // The bases remove the chroma centre and add the rounding half in one constant. Into BT.601
    // with Cb = Cr = 128, the luma sum is -2408320 + 128 * (6508 + 12563) = 32768, which shifts to
    // 0, so grey keeps its luma. A changed factor needs its base recomputed.
    int yBase, yCb, yCr;
    int cbCb, cbCr, cbBase;
    int crCr, crCb, crBase;
};

struct FamilyMatrices {
    ForwardMatrix forward;
    InverseMatrix inverse;
    FamilyChange intoThisFamily;
};

// Index 0 family 7 (BT.601), 1 family 8 (BT.709).
constexpr FamilyMatrices kFamilies[2] = {
    {{16829, 33039, 6416, 28784, -19071, -9714, 28784, -24103, -4681},
     {1.164384f, 1.596027f, 0.812968f, 0.391762f, 2.017232f},
     {-2408320, 6508, 12563, 64871, -7252, 0xff680, 64448, -4748, 0xbe600}},
    {{11966, 40254, 4064, 28784, -22189, -6596, 28784, -26145, -2639},
     {1.164384f, 1.792741f, 0.532909f, 0.213249f, 2.112402f},
     {2746377, -7573, -13627, 66758, 7512, -1085078, 67196, 4918, -809251}},
};

// A family other than kFamilyYcc709 gets the BT.601 matrices; nothing is refused here.
const FamilyMatrices& MatricesOf(int family) { return kFamilies[family == kFamilyYcc709 ? 1 : 0]; }

uint8_t SaturateByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Goes through memcpy because the rows are byte pointers; reading them through a float pointer
// would break the aliasing rules.
float LoadFloat(const uint8_t* row, int i)
{
    float v;
    std::memcpy(&v, row + 4 * static_cast<size_t>(i), 4);
    return v;
}
void StoreFloat(uint8_t* row, int i, float v) { std::memcpy(row + 4 * static_cast<size_t>(i), &v, 4); }

// The widest plane a matrix stage takes: its widest row, four floats per
// pixel, stays far below 2^31 bytes.
constexpr int32_t kMaxMatrixWidth = 1 << 24;

void RequireWidth(const NodeOutput& entry)
{
    if (entry.node->GetWidth(entry.output) > kMaxMatrixWidth)
        ThrowNoRoute("plane too wide for a colour matrix");
}

// Stages read their rows by the layout they expect; any other is refused
// rather than read past its rows.
void RequireLayout(const NodeOutput& entry, uint32_t layout)
{
    // The code is that of a single output, so a plane reads as kLayoutBytes or kLayoutFloat here,
    // not as one of the three-plane layouts.
    if (LayoutOf(entry.node->GetPixelCode(entry.output)) != layout)
        ThrowNoRoute("colour matrix on an unexpected sample layout");
}

// Three inputs bound Y, Cb, Cr from the stack's top three entries (Cb on
// top, Y below it, Cr at the bottom); every plane must be as wide and as
// high as the luma plane.
struct PlaneInputs {
    NodeOutput y, cb, cr;
};
PlaneInputs TopThreePlanes(CConversionGraphBuilder& builder, uint32_t layout)
{
    // Peek(2) throws on a stack of fewer than three entries, before a stage is made.
    PlaneInputs p{builder.Peek(1), builder.Peek(0), builder.Peek(2)};
    for (const NodeOutput& plane : {p.y, p.cb, p.cr})
        RequireLayout(plane, layout);
    // Checking luma alone is enough, because the loop below demands the same width of both chroma
    // planes.
    RequireWidth(p.y);
    for (const NodeOutput& chroma : {p.cb, p.cr}) {
        if (chroma.node->GetWidth(chroma.output) != p.y.node->GetWidth(p.y.output) ||
            chroma.node->GetHeight(chroma.output) != p.y.node->GetHeight(p.y.output))
            ThrowNoRoute("colour matrix on subsampled chroma");
    }
    return p;
}

class CRgb32ToYccStage final : public CPixelNode {
public:
    CRgb32ToYccStage(const NodeOutput& input, int family)
        : m_family(family), m_sse2(family == kFamilyYcc601 && g_hasSse2)
    {
        SetForwardsRequests();
        ConnectInput(input);
        SetRowLayout(static_cast<size_t>(m_width), 3);
        SetOutputCode(MakePixelCode(kLayoutBytes, 1, family));
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* in = InputRow(0, row);
        // The sub-rows follow the output numbers 0 (Cr), 1 (Y), 2 (Cb). Another order here would
        // hand consumers the wrong plane.
        uint8_t* cr = slot;
        uint8_t* y = slot + SubRowLength();
        uint8_t* cb = slot + 2 * SubRowLength();
        if (m_sse2) {
            Rgb32RowToFamily7Sse2(y, cb, cr, in, m_width);
            return;
        }
        for (int32_t i = 0; i < m_width; ++i) {
            YccBytes v = Rgb32ToYcc(m_family, in + 4 * static_cast<size_t>(i));
            y[i] = v.y;
            cb[i] = v.cb;
            cr[i] = v.cr;
        }
    }

private:
    int m_family;
    bool m_sse2;
};

// The row kernel is chosen once, in the constructor. It stays null for BT.709 and on processors
// without SSE2 and MMX, and ComputeRow then goes pixel by pixel through YccToRgb32.
class CYccToRgb32Stage final : public CPixelNode {
public:
    CYccToRgb32Stage(const PlaneInputs& in, int family) : m_family(family)
    {
        ConnectInputs3(in.y, in.cb, in.cr);
        SetRowLayout(4 * static_cast<size_t>(m_width), 1);
        SetOutputCode(MakePixelCode(kLayoutPixel32, 1, kFamilyRgb));
        SetWritesExactRow();
        // The fixed-point BT.601 row kernels (Part of the direct colour
        // conversions) give their own last-bit results; the SSE2 one gives
        // the MMX one's bytes.
        if (family == kFamilyYcc601)
            m_fixedRow = g_hasSse2 ? ConvertPlanarRowToRgb32Sse2 : g_hasMmx ? ConvertPlanarRowToRgb32Mmx : nullptr;
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* y = InputRow(0, row);
        const uint8_t* cb = InputRow(1, row);
        const uint8_t* cr = InputRow(2, row);
        if (m_fixedRow) {
            m_fixedRow(slot, y, cb, cr, m_width);
            // Later stages may compute with the x87 unit, which shares the
            // MMX registers.
            EndSimd();
            return;
        }
        for (int32_t i = 0; i < m_width; ++i) {
            uint32_t pixel = YccToRgb32(m_family, y[i], cb[i], cr[i]);
            std::memcpy(slot + 4 * static_cast<size_t>(i), &pixel, 4);
        }
    }

private:
    int m_family;
    PlanarRowKernel m_fixedRow = nullptr;
};

// Results are not clamped, so colours outside the RGB range leave as values below 0 or above 1 for
// later stages to deal with.
class CYccFloatToRgbaStage final : public CPixelNode {
public:
    CYccFloatToRgbaStage(const PlaneInputs& in, int family) : m_matrix(MatricesOf(family).inverse)
    {
        ConnectInputs3(in.y, in.cb, in.cr);
        SetRowLayout(16 * static_cast<size_t>(m_width), 1);
        SetOutputCode(MakePixelCode(kLayoutRgbaFloat, 1, kFamilyRgb));
        SetWritesExactRow();
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* yRow = InputRow(0, row);
        const uint8_t* cbRow = InputRow(1, row);
        const uint8_t* crRow = InputRow(2, row);
        const InverseMatrix& k = m_matrix;
        for (int32_t i = 0; i < m_width; ++i) {
            // Limited-range black becomes 0, and ky stretches the range: byte level 235 gives 219
            // * 1.164384, about 255, which is 1.0 on the float scale.
            float y = (LoadFloat(yRow, i) - kFloatLumaBlack) * k.ky;
            float cb = LoadFloat(cbRow, i) - kFloatChromaCentre;
            float cr = LoadFloat(crRow, i) - kFloatChromaCentre;
            uint8_t* out = slot + 16 * static_cast<size_t>(i);
            StoreFloat(out, 0, cr * k.kr + y);
            StoreFloat(out, 1, y - cr * k.kgr - cb * k.kgb);
            StoreFloat(out, 2, cb * k.kb + y);
            StoreFloat(out, 3, 1.0f);
        }
    }

private:
    InverseMatrix m_matrix;
};

// One class serves bytes and floats; the flag fixes the sample size of the slot, the output layout
// and the arithmetic. Its inputs must already have that layout, which AddFamilyChange sees to.
class CYccFamilyChangeStage final : public CPixelNode {
public:
    CYccFamilyChangeStage(const PlaneInputs& in, int toFamily, bool floats)
        : m_toFamily(toFamily), m_floats(floats)
    {
        ConnectInputs3(in.y, in.cb, in.cr);
        // The output code starts from the luma input's, so only layout and family are replaced.
        PixelCode code = in.y.node->GetPixelCode(in.y.output);
        SetRowLayout((floats ? 4 : 1) * static_cast<size_t>(m_width), 3);
        SetOutputCode(WithFamily(WithLayout(code, floats ? kLayoutFloat : kLayoutBytes), toFamily));
    }
    void ComputeRow(uint8_t* slot, int32_t row) override
    {
        const uint8_t* y = InputRow(0, row);
        const uint8_t* cb = InputRow(1, row);
        const uint8_t* cr = InputRow(2, row);
        uint8_t* outCr = slot;
        uint8_t* outY = slot + SubRowLength();
        uint8_t* outCb = slot + 2 * SubRowLength();
        if (!m_floats) {
            for (int32_t i = 0; i < m_width; ++i) {
                YccBytes v = ChangeYccFamily(m_toFamily, y[i], cb[i], cr[i]);
                outY[i] = v.y;
                outCb[i] = v.cb;
                outCr[i] = v.cr;
            }
            return;
        }
        // The base terms are not needed here: the chroma centre is subtracted before the products
        // and added back after, and floats need no rounding half. Grey has dcb = dcr = 0 and
        // passes unchanged.
        const FamilyChange& f = MatricesOf(m_toFamily).intoThisFamily;
        const float unit = 1.0f / 65536.0f;
        const float m = kFloatChromaCentre;
        for (int32_t i = 0; i < m_width; ++i) {
            float dcb = LoadFloat(cb, i) - m;
            float dcr = LoadFloat(cr, i) - m;
            StoreFloat(outY, i, LoadFloat(y, i) + f.yCb * unit * dcb + f.yCr * unit * dcr);
            StoreFloat(outCb, i, f.cbCb * unit * dcb + f.cbCr * unit * dcr + m);
            StoreFloat(outCr, i, f.crCr * unit * dcr + f.crCb * unit * dcb + m);
        }
    }

private:
    int m_toFamily;
    bool m_floats;
};

void AddRgb32ToYcc(CConversionGraphBuilder& builder, int family)
{
    NodeOutput top = builder.Peek(0);
    RequireLayout(top, kLayoutPixel32);
    RequireWidth(top);
    // List hands the stage to the builder before ReplaceInputs, which can throw, so the stage is
    // deleted with the builder in that case.
    IPixelNode* node = builder.List(std::make_unique<CRgb32ToYccStage>(top, family));
    builder.ReplaceInputs(node, 1, 3);
}

// The extra arguments go to the stage's constructor after the three planes. All checks run before
// the stage is made, so a refusal leaves stack and node list as they were.
template <typename Stage, typename... Args>
void AddThreePlaneStage(CConversionGraphBuilder& builder, uint32_t layout, int outputs, Args... args)
{
    PlaneInputs in = TopThreePlanes(builder, layout);
    IPixelNode* node = builder.List(std::make_unique<Stage>(in, args...));
    builder.ReplaceInputs(node, 3, outputs);
}

void AddFamilyChange(CConversionGraphBuilder& builder, int toFamily)
{
    // The Cr entry decides between bytes and floats; TopThreePlanes then requires the same layout
    // of Y and Cb, so a mixture is refused. The reference points into the stack and is used only
    // before the stack changes.
    const NodeOutput& bottom = builder.Peek(2);
    bool floats = LayoutOf(bottom.node->GetPixelCode(bottom.output)) == kLayoutFloat;
    AddThreePlaneStage<CYccFamilyChangeStage>(builder, floats ? kLayoutFloat : kLayoutBytes, 3, toFamily, floats);
}

} // namespace

// No clamp is needed, because the coefficients keep luma within 16 to 235 and chroma within 16 to
// 240. Pure blue, for instance, gives Cb = (28784 * 255 + 0x808000) >> 16 = 240.
YccBytes Rgb32ToYcc(int family, const uint8_t* bgr)
{
    const ForwardMatrix& k = MatricesOf(family).forward;
    int b = bgr[0], g = bgr[1], r = bgr[2];
    return {static_cast<uint8_t>((k.yR * r + k.yG * g + k.yB * b + kLumaOffset) >> 16),
            static_cast<uint8_t>((k.cbB * b + k.cbG * g + k.cbR * r + kChromaOffset) >> 16),
            static_cast<uint8_t>((k.crR * r + k.crG * g + k.crB * b + kChromaOffset) >> 16)};
}

// The result has blue in the low byte, so a little-endian store writes B, G, R, 255, the byte
// order Rgb32ToYcc reads. Scaling the coefficients by unit puts the sums on the 0 to 1 scale; Y =
// 16 with centred chroma gives 0 in each colour.
uint32_t YccToRgb32(int family, int yByte, int cbByte, int crByte)
{
    const InverseMatrix& k = MatricesOf(family).inverse;
    // The matrix gives bytes; ToByte takes units of 1/255.
    const float unit = 1.0f / kByteScale;
    float y = static_cast<float>(yByte - 16) * (k.ky * unit);
    float cb = static_cast<float>(cbByte - 128);
    float cr = static_cast<float>(crByte - 128);
    uint32_t b = ToByte(cb * (k.kb * unit) + y);
    uint32_t g = ToByte(y - cr * (k.kgr * unit) - cb * (k.kgb * unit));
    uint32_t r = ToByte(cr * (k.kr * unit) + y);
    return b | g << 8 | r << 16 | 0xFF000000u;
}

// Saturation matters because some factors exceed 65536. Into BT.709, Cb = 255 with Cr = 128 gives
// (66758 * 255 + 7512 * 128 - 1085078) >> 16 = 257, which is clamped to 255 instead of wrapping to
// 1.
YccBytes ChangeYccFamily(int toFamily, int y, int cb, int cr)
{
    const FamilyChange& f = MatricesOf(toFamily).intoThisFamily;
    return {SaturateByte(y + ((f.yBase + f.yCb * cb + f.yCr * cr) >> 16)),
            SaturateByte((f.cbCb * cb + f.cbCr * cr + f.cbBase) >> 16),
            SaturateByte((f.crCr * cr + f.crCb * cb + f.crBase) >> 16)};
}

void AddRgb32ToFamily7Stage(CConversionGraphBuilder& builder) { AddRgb32ToYcc(builder, kFamilyYcc601); }
void AddRgb32ToFamily8Stage(CConversionGraphBuilder& builder) { AddRgb32ToYcc(builder, kFamilyYcc709); }
void AddFamily7ToRgb32Stage(CConversionGraphBuilder& builder)
{
    AddThreePlaneStage<CYccToRgb32Stage>(builder, kLayoutBytes, 1, static_cast<int>(kFamilyYcc601));
}
// No row kernel is set for this family, so each pixel goes through YccToRgb32.
void AddFamily8ToRgb32Stage(CConversionGraphBuilder& builder)
{
    AddThreePlaneStage<CYccToRgb32Stage>(builder, kLayoutBytes, 1, static_cast<int>(kFamilyYcc709));
}
void AddFamily7FloatToRgbaStage(CConversionGraphBuilder& builder)
{
    AddThreePlaneStage<CYccFloatToRgbaStage>(builder, kLayoutFloat, 1, static_cast<int>(kFamilyYcc601));
}
void AddFamily8FloatToRgbaStage(CConversionGraphBuilder& builder)
{
    AddThreePlaneStage<CYccFloatToRgbaStage>(builder, kLayoutFloat, 1, static_cast<int>(kFamilyYcc709));
}
// The argument is the family to reach; the matrices are stored under their destination.
void AddFamily7To8Stage(CConversionGraphBuilder& builder) { AddFamilyChange(builder, kFamilyYcc709); }
void AddFamily8To7Stage(CConversionGraphBuilder& builder) { AddFamilyChange(builder, kFamilyYcc601); }

} // namespace sl
