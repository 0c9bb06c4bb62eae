// The line resamplers by taps and width, plain against SSE2, and the chroma
// scaling stages of a 1920x1080 4:2:0 frame (special 2:1 and 1:2 stages
// against the general resampler), one thread.
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_harness.h"
#include "convert/graph/chroma_scale_stages.h"
#include "convert/graph/graph_builder.h"
#include "convert/graph/leaf_nodes.h"
#include "convert/graph/resampler_kernels.h"
#include "convert/graph/resampler_loops.h"
#include "platform/cpu_features.h"

namespace {

using namespace sl;

// Times scaling at two levels. The line benchmark makes a plain and an SSE2 resampler from the
// same kernel and runs both over the same synthetic rows, so their figures compare directly. The
// chroma benchmark builds a conversion graph over one byte plane and pulls its output rows from
// the top node, so the graph's own cost is counted too. Each figure is the median of kRepeats
// runs, and one run covers a whole picture or plane.
constexpr int kWidth = 1920, kRows = 1080, kRepeats = 9;

// make is a plain function pointer, so the lambdas in the table must capture nothing; each call
// gives a new kernel that the caller owns.
struct KernelCase {
    const char* name;
    std::unique_ptr<CFilterKernel> (*make)();
};
const KernelCase kKernels[] = {
    {"linear", [] { return std::unique_ptr<CFilterKernel>(new CLinearFilter(1.0)); }},
    {"cubic", [] { return std::unique_ptr<CFilterKernel>(new CCubicFilter(1.0, -0.5)); }},
    {"lanczos", [] { return std::unique_ptr<CFilterKernel>(new CLanczosFilter(1.0)); }},
    {"cubic shrinking by 3", [] { return std::unique_ptr<CFilterKernel>(new CCubicFilter(1.0 / 3.0, -0.5)); }},
};

// Repeatable test bytes. i * 7 alone would repeat every 256 bytes, so i >> 9 alters the sequence
// every 512: byte 100 is 700 ^ 0, cut to 188, and byte 512 is 3584 ^ 1, cut to 1.
std::vector<uint8_t> Pattern(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
    return v;
}

void BenchVertical(const char* kernelName, const CFilterKernel& kernel, ResampleSamples samples, const char* what)
{
    int bytes = BytesPerResampleSample(samples);
    auto plain = CreateVerticalTableResampler(samples, kernel);
    auto simd = CreateVerticalPairedResamplerSse2(samples, kernel);
    int taps = plain->GetTaps();
    // A separate buffer for each tap, equal in content, so the loop reads from as many places in
    // memory as with real neighbouring rows.
    std::vector<std::vector<uint8_t>> rows(taps, Pattern(static_cast<size_t>(kWidth) * bytes));
    std::vector<const uint8_t*> pointers;
    for (auto& r : rows)
        pointers.push_back(r.data());
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * bytes);
    std::string label = std::string("vertical ") + what + " " + kernelName + " (" + std::to_string(taps) + " taps)";
    // Taking the base class lets both resamplers run the same loop. The position grows by 4096 per
    // row, so the rows differ in it.
    auto run = [&](const CVerticalResampler& r) {
        return slbench::MedianMs(kRepeats, [&] {
            for (int y = 0; y < kRows; ++y)
                r.ResampleRow(out.data(), pointers.data(), kWidth, static_cast<int64_t>(y) << 12);
        });
    };
    slbench::Report(label + " plain, 1920x1080", run(*plain), "ms");
    // Without an SSE2 resampler, or SSE2 in the CPU, only the plain figure appears.
    if (simd && (GetCpuFeatures() & kCpuSse2))
        slbench::Report(label + " SSE2, 1920x1080", run(*simd), "ms");
}

void BenchHorizontal(const char* kernelName, const CFilterKernel& kernel, ResampleSamples samples, const char* what)
{
    int bytes = BytesPerResampleSample(samples);
    auto plain = CreateHorizontalTableResampler(samples, kernel);
    auto simd = CreateHorizontalPairedResamplerSse2(samples, kernel);
    int taps = plain->GetTaps();
    // Outputs a little over one input sample apart, so the run covers the row.
    std::vector<uint8_t> in = Pattern((static_cast<size_t>(kWidth) * 2 + taps) * bytes);
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * bytes);
    std::string label = std::string("horizontal ") + what + " " + kernelName + " (" + std::to_string(taps) + " taps)";
    // The step 0x14000 is 1.25 samples in 16.16 fixed point, so 1920 outputs advance about 2400
    // input samples, inside the 3840 plus taps that the input row holds. The start varies from 0
    // to 255 with the row.
    auto run = [&](const CHorizontalResampler& r) {
        return slbench::MedianMs(kRepeats, [&] {
            for (int y = 0; y < kRows; ++y)
                r.ResampleRun(out.data(), in.data(), kWidth, y & 0xff, 0x14000);
        });
    };
    slbench::Report(label + " plain, 1920x1080", run(*plain), "ms");
    if (simd && (GetCpuFeatures() & kCpuSse2))
        slbench::Report(label + " SSE2, 1920x1080", run(*simd), "ms");
}

// Pulls every row of a chroma plane scaled by AddScale.
double TimeChromaScale(int w, int h, float hOffset, float hStep, int outW, float vOffset, float vStep, int outH)
{
    std::vector<uint8_t> plane = Pattern(static_cast<size_t>(w) * h);
    return slbench::MedianMs(kRepeats, [&] {
        // Each run makes a new graph, so building and preparing it are timed along with the rows;
        // the pattern is made once, outside the timing.
        CConversionGraphBuilder builder;
        builder.AddPlaneSource(0, 0, 0, w, h, MakePixelCode(kLayoutBytes, 1, kFamilyYcc601), w);
        // The cast holds because the source just added is on top; after AddScale, Peek(0) gives
        // the node to pull from.
        static_cast<CPlaneSource*>(builder.Peek(0).node)->SetPlane(plane.data(), w, nullptr, 0);
        AddScale(builder, hOffset, hStep, outW, vOffset, vStep, outH);
        IPixelNode* top = builder.Peek(0).node;
        top->RequestRows(0, 0);
        top->Prepare();
        for (int y = 0; y < outH; ++y)
            top->GetRow(y, 0);
    });
}

} // namespace

SL_BENCHMARK(ResampleLineLoops)
{
    for (const KernelCase& k : kKernels) {
        auto kernel = k.make();
        BenchVertical(k.name, *kernel, ResampleSamples::Bytes, "bytes");
        BenchVertical(k.name, *kernel, ResampleSamples::Pixels32, "32-bit pixels");
        BenchHorizontal(k.name, *kernel, ResampleSamples::Bytes, "bytes");
        BenchHorizontal(k.name, *kernel, ResampleSamples::Pixels32, "32-bit pixels");
        BenchHorizontal(k.name, *kernel, ResampleSamples::Floats, "floats");
    }
}

SL_BENCHMARK(ResampleChromaPlanes)
{
    // One chroma plane of a 1920x1080 frame: MPEG-2 4:2:0 to 4:4:4 and back
    // take the special stages; centred 4:2:0 to 4:4:4 takes the general
    // resampler both ways.
    slbench::Report("4:2:0 MPEG-2 chroma to 4:4:4 (special stages)",
                    TimeChromaScale(960, 540, 0.5f, 0.5f, 1920, 0.25f, 0.5f, 1080), "ms");
    slbench::Report("4:4:4 chroma to 4:2:0 MPEG-2 (special stages)",
                    TimeChromaScale(1920, 1080, 0.5f, 2.0f, 960, 1.0f, 2.0f, 540), "ms");
    // Step times output size gives the input size: 0.5 * 1920 = 960 across and 0.5 * 1080 = 540
    // down. Only the horizontal offset differs from the first case, 0.25 against 0.5.
    slbench::Report("4:2:0 centred chroma to 4:4:4 (general resampler)",
                    TimeChromaScale(960, 540, 0.25f, 0.5f, 1920, 0.25f, 0.5f, 1080), "ms");
    slbench::Report("4:4:4 chroma to 4:2:0 centred (general resampler across, 2:1 stage down)",
                    TimeChromaScale(1920, 1080, 1.0f, 2.0f, 960, 1.0f, 2.0f, 540), "ms");
}
