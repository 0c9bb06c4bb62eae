// The colour kernels' entries in the blitter tables: small adapters that
// unpack the two image records into each kernel's arguments, and the lists
// of layout pairs each kernel serves.
#include <new>

#include "convert/blit_image.h"
#include "convert/blitter_table.h"
#include "convert/conversion_error.h"
#include "convert/kernels/packed_yuv_kernels.h"
#include "convert/kernels/palette_kernels.h"
#include "convert/kernels/planar_yuv_frames.h"
#include "convert/kernels/rgb_kernels.h"
#include "convert/kernels/rgb_to_yuv_rows.h"
#include "convert/kernels/to_planar_yuv_frame.h"
#include "convert/kernels/yuv_to_rgb_rows.h"

namespace sl {

namespace {

using F = PixelFormat;

// Single-plane kernels: plane 0 and its pitch on each side.
template <FrameKernel kKernel>
bool RunFrameKernel(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    // The kernel is a template argument, so each instantiation is a separate plain function that
    // fits the table's converter type. Planes 1 and 2 are not passed on, and the result is true
    // whatever the kernel did.
    kKernel(dst.plane0, dst.pitch0, src.plane0, src.pitch0, width, height);
    return true;
}

// Palette kernels: the source's own Rgb32 palette for Rgb32 destinations,
// otherwise the palette converted to the destination's layout first.
template <int kBits, int kBytes>
bool RunPaletteKernel(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, int width, int height,
                      const void* palette)
{
    // The kernel is looked up on each call by index bits and destination bytes per pixel. The
    // palette is untyped because its entries have the destination's layout, which differs between
    // instantiations.
    GetPaletteKernel(kBits, kBytes)(dst, dstPitch, src, srcPitch, width, height, palette);
    return true;
}
template <int kBits, int kBytes>
bool RunPaletteConverter(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    if constexpr (kBytes == 4) {
        return RunPaletteKernel<kBits, 4>(dst.plane0, dst.pitch0, src.plane0, src.pitch0, width, height,
                                          src.palette);
    } else {
        // RunPaletteKernel is handed over as a callback and receives the converted palette as its
        // last argument, which is why it takes loose addresses and pitches instead of two image
        // records.
        return ConvertPaletteThenBlit(dst, src, width, height, RunPaletteKernel<kBits, kBytes>);
    }
}

// Registers one paletted source for five destinations. kBits must be the index width of source, as
// nothing here ties the two together. The second template argument is the destination's bytes per
// pixel, so Rgb555 and Rgb565 share one instantiation; the dst record passed to
// ConvertPaletteThenBlit still tells them apart.
template <int kBits>
void RegisterPaletteSource(BlitterTable& table, PixelFormat source)
{
    RegisterConverterPairs(table, {source}, {F::Rgb555, F::Rgb565}, RunPaletteConverter<kBits, 2>);
    RegisterConverterPairs(table, {source}, {F::Rgb24}, RunPaletteConverter<kBits, 3>);
    RegisterConverterPairs(table, {source}, {F::Rgb32}, RunPaletteConverter<kBits, 4>);
    RegisterConverterPairs(table, {source}, {F::Grey8}, RunPaletteConverter<kBits, 1>);
}

// The planar layouts the frame converters know, by format.
bool PlanarLayoutOf(PixelFormat format, PlanarYuvLayout& layout)
{
    // An unlisted format returns false and leaves layout untouched. Grey8 is listed although it
    // has no chroma, so callers that need chroma must also test layout.grey.
    switch (format) {
    case F::Grey8: layout = kGrey8Layout; return true;
    case F::Yuv444P: layout = kYuv444PLayout; return true;
    case F::Yuv422P: layout = kYuv422PLayout; return true;
    case F::Yuv420P: layout = kYuv420PLayout; return true;
    case F::Yuv411P: layout = kYuv411PLayout; return true;
    case F::Yuv410P: layout = kYuv410PLayout; return true;
    case F::Yuv422PCentred: layout = kYuv422PCentredLayout; return true;
    case F::Yuv420PCentred: layout = kYuv420PCentredLayout; return true;
    default: return false;
    }
}

// Address and pitch at the same index belong to the same plane, in the order Y, Cb, Cr. For Grey8
// the two chroma entries are copied as they stand in the record.
PlanarImage PlanesOf(const ImageDesc& desc)
{
    return {{desc.plane0, desc.plane1, desc.plane2}, {desc.pitch0, desc.pitch1, desc.pitch2}};
}

// The packed layouts at the other end of the planar frame converters.
template <class Kind>
bool PackedKindOf(PixelFormat format, Kind& kind)
{
    // Kind is YuvFrameTarget or YuvFrameSource. Both enums must spell these six names alike, or
    // one of the two instantiations fails to compile. An unlisted format returns false and leaves
    // kind unset.
    switch (format) {
    case F::Rgb555: kind = Kind::Rgb555; return true;
    case F::Rgb565: kind = Kind::Rgb565; return true;
    case F::Rgb24: kind = Kind::Rgb24; return true;
    case F::Rgb32: kind = Kind::Rgb32; return true;
    case F::Uyvy: kind = Kind::Uyvy; return true;
    case F::Yuy2: kind = Kind::Yuy2; return true;
    default: return false;
    }
}

// The frame converters allocate a few rows; the library reports a failed
// allocation as CConversionError.
template <class Body>
bool ReportingAllocationFailure(Body body)
{
    // Only std::bad_alloc is translated; other exceptions pass through unchanged. A result of true
    // means that the body ran to its end.
    try {
        body();
    } catch (const std::bad_alloc&) {
        ThrowConversionError();
    }
    return true;
}

bool RunPlanarYuvFrame(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    PlanarYuvLayout layout;
    YuvFrameTarget target;
    // The order of the tests matters: layout.grey may be read only after PlanarLayoutOf has filled
    // layout. A refusal comes before any conversion starts. Grey8 sources are turned away here
    // because they have kernels of their own, such as ConvertGreyToRgb32.
    if (!PlanarLayoutOf(src.format, layout) || layout.grey || !PackedKindOf(dst.format, target))
        return false;
    // The body runs before this function returns, so capturing the locals by reference is enough.
    return ReportingAllocationFailure(
        [&] { ConvertPlanarYuvFrame(dst.plane0, dst.pitch0, target, PlanesOf(src), layout, width, height); });
}

bool RunToPlanarYuvFrame(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    PlanarYuvLayout layout;
    YuvFrameSource source;
    // The mirror of RunPlanarYuvFrame: the planar side is now the destination and the packed side
    // the source. Grey8 destinations are served by kernels such as ConvertRgb24ToGrey instead.
    if (!PlanarLayoutOf(dst.format, layout) || layout.grey || !PackedKindOf(src.format, source))
        return false;
    return ReportingAllocationFailure([&] {
        ConvertToPlanarYuvFrame(PlanesOf(dst), layout, src.plane0, src.pitch0, source, width, height);
    });
}

bool RunPlanarToPlanar(const ImageDesc& dst, const ImageDesc& src, int width, int height)
{
    PlanarYuvLayout from, to;
    // Grey is accepted on either side here, unlike in the two functions above, so Grey8 to Yuv420P
    // and the reverse both pass.
    if (!PlanarLayoutOf(src.format, from) || !PlanarLayoutOf(dst.format, to))
        return false;
    return ReportingAllocationFailure(
        [&] { ConvertPlanarToPlanar(PlanesOf(dst), to, PlanesOf(src), from, width, height); });
}

// Every entry needs a case in PlanarLayoutOf; a format without one would be registered and then
// refused at run time. Grey8 stays out because RunPlanarYuvFrame and RunToPlanarYuvFrame return
// false for it.
constexpr std::initializer_list<PixelFormat> kPlanarYuv = {
    F::Yuv444P, F::Yuv422P, F::Yuv420P, F::Yuv411P, F::Yuv410P, F::Yuv422PCentred, F::Yuv420PCentred};

// One kernel per (source, destination) pair.
struct KernelPair {
    // The source comes first, the opposite of the converter's own argument order. Both members
    // have the same type, so a swapped pair would still compile.
    PixelFormat source, destination;
    BlitFn converter;
};

void RegisterPairs(BlitterTable& table, std::initializer_list<KernelPair> pairs)
{
    // RegisterConverterPairs takes lists of sources and destinations, so a single pair goes in as
    // two lists of one element.
    for (const KernelPair& p : pairs)
        RegisterConverterPairs(table, {p.source}, {p.destination}, p.converter);
}

} // namespace

// Registers the converters other than most RGB to RGB pairs. Of those, only Rgb555 to Rgb24 and
// Rgb565 to Rgb24 are entered here; the remaining ten are in RegisterIntegerRgbConverters, so a
// table needs both functions for full RGB coverage.
void RegisterDirectConverters(BlitterTable& table)
{
    RegisterPaletteSource<1>(table, F::Pal1);
    RegisterPaletteSource<2>(table, F::Pal2);
    RegisterPaletteSource<4>(table, F::Pal4);
    RegisterPaletteSource<8>(table, F::Pal8);

    // SwapUyvyYuy2 serves both directions, since exchanging the bytes of each pair undoes itself:
    // U Y V Y becomes Y U Y V and back. PackedYuv32 is a destination for the four RGB layouts and
    // a source for Uyvy and Yuy2; the list has no entry straight from RGB to either of those two.
    RegisterPairs(table, {
                             {F::Rgb555, F::Rgb24, RunFrameKernel<ConvertRgb555ToRgb24>},
                             {F::Rgb565, F::Rgb24, RunFrameKernel<ConvertRgb565ToRgb24>},
                             {F::Rgb555, F::Grey8, RunFrameKernel<ConvertRgb555ToGrey>},
                             {F::Rgb565, F::Grey8, RunFrameKernel<ConvertRgb565ToGrey>},
                             {F::Rgb24, F::Grey8, RunFrameKernel<ConvertRgb24ToGrey>},
                             {F::Rgb32, F::Grey8, RunFrameKernel<ConvertRgb32ToGrey>},
                             {F::Rgb555, F::PackedYuv32, RunFrameKernel<ConvertRgb555ToPackedYuv32>},
                             {F::Rgb565, F::PackedYuv32, RunFrameKernel<ConvertRgb565ToPackedYuv32>},
                             {F::Rgb24, F::PackedYuv32, RunFrameKernel<ConvertRgb24ToPackedYuv32>},
                             {F::Rgb32, F::PackedYuv32, RunFrameKernel<ConvertRgb32ToPackedYuv32>},
                             {F::Grey8, F::Rgb555, RunFrameKernel<ConvertGreyToRgb555>},
                             {F::Grey8, F::Rgb565, RunFrameKernel<ConvertGreyToRgb565>},
                             {F::Grey8, F::Rgb24, RunFrameKernel<ConvertGreyToRgb24>},
                             {F::Grey8, F::Rgb32, RunFrameKernel<ConvertGreyToRgb32>},
                             {F::Uyvy, F::Rgb555, RunFrameKernel<ConvertUyvyToRgb555>},
                             {F::Uyvy, F::Rgb565, RunFrameKernel<ConvertUyvyToRgb565>},
                             {F::Uyvy, F::Rgb24, RunFrameKernel<ConvertUyvyToRgb24>},
                             {F::Uyvy, F::Rgb32, RunFrameKernel<ConvertUyvyToRgb32>},
                             {F::Yuy2, F::Rgb555, RunFrameKernel<ConvertYuy2ToRgb555>},
                             {F::Yuy2, F::Rgb565, RunFrameKernel<ConvertYuy2ToRgb565>},
                             {F::Yuy2, F::Rgb24, RunFrameKernel<ConvertYuy2ToRgb24>},
                             {F::Yuy2, F::Rgb32, RunFrameKernel<ConvertYuy2ToRgb32>},
                             {F::Uyvy, F::Grey8, RunFrameKernel<ConvertUyvyToGrey>},
                             {F::Yuy2, F::Grey8, RunFrameKernel<ConvertYuy2ToGrey>},
                             {F::Grey8, F::Uyvy, RunFrameKernel<ConvertGreyToUyvy>},
                             {F::Grey8, F::Yuy2, RunFrameKernel<ConvertGreyToYuy2>},
                             {F::Uyvy, F::Yuy2, RunFrameKernel<SwapUyvyYuy2>},
                             {F::Yuy2, F::Uyvy, RunFrameKernel<SwapUyvyYuy2>},
                             {F::PackedYuv32, F::Uyvy, RunFrameKernel<ConvertPackedYuv32ToUyvy>},
                             {F::PackedYuv32, F::Yuy2, RunFrameKernel<ConvertPackedYuv32ToYuy2>},
                         });

    // These six must stay in step with the cases of PackedKindOf, for the same reason as
    // kPlanarYuv with PlanarLayoutOf.
    const std::initializer_list<PixelFormat> kPacked = {F::Rgb555, F::Rgb565, F::Rgb24,
                                                        F::Rgb32,  F::Uyvy,   F::Yuy2};
    // Seven planar layouts by six packed ones give 42 pairs for a single function, which works out
    // the actual layouts from the two records on each call. The next line registers the same 42 in
    // reverse.
    RegisterConverterPairs(table, kPlanarYuv, kPacked, RunPlanarYuvFrame);
    RegisterConverterPairs(table, kPacked, kPlanarYuv, RunToPlanarYuvFrame);
    const std::initializer_list<PixelFormat> kPlanarAndGrey = {
        F::Grey8,   F::Yuv444P, F::Yuv422P,        F::Yuv420P,
        F::Yuv411P, F::Yuv410P, F::Yuv422PCentred, F::Yuv420PCentred};
    // The list stands on both sides, so this one call covers planar to planar as well as Grey8 to
    // planar and back.
    RegisterConverterPairs(table, kPlanarAndGrey, kPlanarAndGrey, RunPlanarToPlanar);
}

// Ten RGB pairs with the plain kernels. Eight of them also appear in RegisterMmxRgbConverters, so
// a new pair or a changed format may have to be entered in both lists.
void RegisterIntegerRgbConverters(BlitterTable& table)
{
    RegisterPairs(table, {
                             {F::Rgb555, F::Rgb565, RunFrameKernel<ConvertRgb555ToRgb565>},
                             {F::Rgb555, F::Rgb32, RunFrameKernel<ConvertRgb555ToRgb32>},
                             {F::Rgb565, F::Rgb555, RunFrameKernel<ConvertRgb565ToRgb555>},
                             {F::Rgb565, F::Rgb32, RunFrameKernel<ConvertRgb565ToRgb32>},
                             {F::Rgb24, F::Rgb555, RunFrameKernel<ConvertRgb24ToRgb555>},
                             {F::Rgb24, F::Rgb565, RunFrameKernel<ConvertRgb24ToRgb565>},
                             {F::Rgb24, F::Rgb32, RunFrameKernel<ConvertRgb24ToRgb32>},
                             {F::Rgb32, F::Rgb555, RunFrameKernel<ConvertRgb32ToRgb555>},
                             {F::Rgb32, F::Rgb565, RunFrameKernel<ConvertRgb32ToRgb565>},
                             {F::Rgb32, F::Rgb24, RunFrameKernel<ConvertRgb32ToRgb24>},
                         });
}

// Covers eight of the ten pairs above: Rgb24 to Rgb555 and Rgb24 to Rgb565 are absent and have to
// come from RegisterIntegerRgbConverters. The processor's flags are not tested here, so the caller
// must know that MMX is available before these kernels enter the table.
void RegisterMmxRgbConverters(BlitterTable& table)
{
    RegisterPairs(table, {
                             {F::Rgb555, F::Rgb565, RunFrameKernel<ConvertRgb555ToRgb565Mmx>},
                             {F::Rgb555, F::Rgb32, RunFrameKernel<ConvertRgb555ToRgb32Mmx>},
                             {F::Rgb565, F::Rgb555, RunFrameKernel<ConvertRgb565ToRgb555Mmx>},
                             {F::Rgb565, F::Rgb32, RunFrameKernel<ConvertRgb565ToRgb32Mmx>},
                             {F::Rgb24, F::Rgb32, RunFrameKernel<ConvertRgb24ToRgb32Mmx>},
                             {F::Rgb32, F::Rgb555, RunFrameKernel<ConvertRgb32ToRgb555Mmx>},
                             {F::Rgb32, F::Rgb565, RunFrameKernel<ConvertRgb32ToRgb565Mmx>},
                             {F::Rgb32, F::Rgb24, RunFrameKernel<ConvertRgb32ToRgb24Mmx>},
                         });
}

} // namespace sl
