#include "presenters/d3d9/resizer_shader_texts.h"

#include <cstdio>

namespace sl {

namespace {

// Both kernels place the sample point x = u * size - 0.5 in texel-centre
// units; taps sit at the centres floor(x) + k. The Lanczos weights divide by
// the squared distance, so the fraction they use keeps clear of 0 and 1 (the
// 0/0 at a tap): at most 1/10000 of a texel off, far below what 8 or 10
// output bits show. Its weights are normalised, which also takes away the
// common factors of the window.
const char kResizerHlsl[] = R"(
sampler s0 : register(s0);
float4 p0 : register(c0);
float4 p1 : register(c1);

static const float kPi = 3.14159265;

float4 CubicWeights(float f)
{
    float B = ResizerParameter;
    float C = (1 - B) / 2;
    float4 d = abs(f + float4(1, 0, -1, -2));
    float4 d2 = d * d;
    float4 d3 = d2 * d;
    float4 inner = ((12 - 9 * B - 6 * C) * d3 + (-18 + 12 * B + 6 * C) * d2 + (6 - 2 * B)) / 6;
    float4 outer = ((-B - 6 * C) * d3 + (6 * B + 30 * C) * d2 + (-12 * B - 48 * C) * d +
                    (8 * B + 24 * C)) / 6;
    return float4(outer.x, inner.y, inner.z, outer.w);
}

// Where the taps of one pass sit: base is the texture coordinate of the tap
// at floor(x), delta the step to the next tap along the pass's axis, f the
// fraction of x past base.
struct Taps {
    float f;
    float2 base;
    float2 delta;
};

Taps PlaceTaps(float2 tex, float2 axis)
{
    float size = dot(p0.xy, axis);
    float step = dot(p1.xy, axis);
    float x = dot(tex, axis) * size - 0.5;
    Taps taps;
    taps.f = frac(x);
    taps.base = tex * (1 - axis) + axis * ((x - taps.f + 0.5) * step);
    taps.delta = axis * step;
    return taps;
}

float4 Cubic(float2 tex, float2 axis)
{
    Taps t = PlaceTaps(tex, axis);
    float4 w = CubicWeights(t.f);
    return tex2D(s0, t.base - t.delta) * w.x + tex2D(s0, t.base) * w.y +
           tex2D(s0, t.base + t.delta) * w.z + tex2D(s0, t.base + 2 * t.delta) * w.w;
}

float4 Lanczos(float2 tex, float2 axis)
{
    Taps t = PlaceTaps(tex, axis);
    float g = clamp(t.f, 0.0001, 0.9999);
    float4 d1 = g + float4(2, 1, 0, -1);
    float2 d2 = g + float2(-2, -3);
    float4 w1 = sin(kPi * d1) * sin(kPi * d1 / 3) / (d1 * d1);
    float2 w2 = sin(kPi * d2) * sin(kPi * d2 / 3) / (d2 * d2);
    float4 sum = tex2D(s0, t.base - 2 * t.delta) * w1.x + tex2D(s0, t.base - t.delta) * w1.y +
                 tex2D(s0, t.base) * w1.z + tex2D(s0, t.base + t.delta) * w1.w +
                 tex2D(s0, t.base + 2 * t.delta) * w2.x + tex2D(s0, t.base + 3 * t.delta) * w2.y;
    return sum / (dot(w1, 1) + w2.x + w2.y);
}

float4 CubicH(float2 tex : TEXCOORD0) : COLOR { return Cubic(tex, float2(1, 0)); }
float4 CubicV(float2 tex : TEXCOORD0) : COLOR { return Cubic(tex, float2(0, 1)); }
float4 LanczosH(float2 tex : TEXCOORD0) : COLOR { return Lanczos(tex, float2(1, 0)); }
float4 LanczosV(float2 tex : TEXCOORD0) : COLOR { return Lanczos(tex, float2(0, 1)); }
)";

// The cubic pass. c2 and c3 are the inner (|d| < 1) and outer (1 <= |d| < 2)
// polynomials' coefficients (d^3, d^2, d, 1), filled in from the parameter.
// One constant register per instruction, as ps_2_0 asks; numbers in plain
// decimals, which every assembler reads.
const char kCubicAssembly[] = R"(ps_2_0
def c2, %.9f, %.9f, 0, %.9f
def c3, %.9f, %.9f, %.9f, %.9f
def c4, 0.5, 1, 2, 0
def c5, 1, 0, -1, -2
dcl t0.xy
dcl_2d s0
mul r0.x, t0.@, c0.@
add r0.x, r0.x, -c4.x
frc r0.y, r0.x
add r0.z, r0.x, -r0.y
add r0.z, r0.z, c4.x
mul r0.z, r0.z, c1.@
add r0.w, c1.@, c1.@
add r1, r0.y, c5
abs r1, r1
mul r2, r1, r1
mul r3, r2, r1
mul r4, r3, c2.x
mad r4, r2, c2.y, r4
add r4, r4, c2.w
mul r5, r3, c3.x
mad r5, r2, c3.y, r5
mad r5, r1, c3.z, r5
add r5, r5, c3.w
mov r4.xw, r5
mov r6.xy, t0
add r6.@, r0.z, -c1.@
texld r7, r6, s0
mov r6.@, r0.z
texld r8, r6, s0
add r6.@, r0.z, c1.@
texld r9, r6, s0
add r6.@, r0.z, r0.w
texld r10, r6, s0
mul r7, r7, r4.x
mad r7, r8, r4.y, r7
mad r7, r9, r4.z, r7
mad r7, r10, r4.w, r7
mov oC0, r7
)";

// The Lanczos pass. sin and cos of t = pi f / 3 come from their series (t is
// below pi / 3: the error is under 2e-6), and the window of each tap k from
// sin(pi (f - k)) sin(pi (f - k) / 3) = sin(pi f) ((-1)^k sin(t - k pi / 3)),
// which is sin(pi f) (alpha_k sin t + beta_k cos t); sin(pi f) is common to
// all taps and drops out with the normalisation.
const char kLanczosAssembly[] = R"(ps_2_0
def c2, 0.5, 1, 0.0001, 0.9999
def c3, 2, 1, 0, -1
def c4, -2, -3, 0, 0
def c5, 0, 0.0000248015873, 0, 0
def c6, -0.000198412698, -0.00138888889, 0, 0
def c7, 0.00833333333, 0.0416666667, 0, 0
def c8, -0.166666667, -0.5, 0, 0
def c9, 1.04719755, 0, 0, 0
def c10, -0.5, -0.5, 1, -0.5
def c11, 0.866025404, -0.866025404, 0, 0.866025404
def c12, -0.5, 1, 0, 0
def c13, -0.866025404, 0, 0, 0
dcl t0.xy
dcl_2d s0
mul r0.x, t0.@, c0.@
add r0.x, r0.x, -c2.x
frc r0.y, r0.x
add r0.z, r0.x, -r0.y
add r0.z, r0.z, c2.x
mul r0.z, r0.z, c1.@
max r0.w, r0.y, c2.z
min r0.w, r0.w, c2.w
mul r1.x, r0.w, c9.x
mul r1.y, r1.x, r1.x
mul r2.xy, r1.y, c5
add r2.xy, r2, c6
mul r2.xy, r2, r1.y
add r2.xy, r2, c7
mul r2.xy, r2, r1.y
add r2.xy, r2, c8
mul r2.xy, r2, r1.y
add r2.xy, r2, c2.y
mul r2.x, r2.x, r1.x
mul r3, r2.x, c10
mad r3, r2.y, c11, r3
mul r4.xy, r2.x, c12
mad r4.xy, r2.y, c13, r4
add r5, r0.w, c3
add r6.xy, r0.w, c4
mul r5, r5, r5
mul r6.xy, r6, r6
rcp r7.x, r5.x
rcp r7.y, r5.y
rcp r7.z, r5.z
rcp r7.w, r5.w
rcp r8.x, r6.x
rcp r8.y, r6.y
mul r3, r3, r7
mul r4.xy, r4, r8
dp4 r9.x, r3, c2.y
add r9.x, r9.x, r4.x
add r9.x, r9.x, r4.y
rcp r9.x, r9.x
add r0.x, c1.@, c1.@
add r0.y, r0.x, c1.@
mov r10.xy, t0
add r10.@, r0.z, -r0.x
texld r1, r10, s0
mul r11, r1, r3.x
add r10.@, r0.z, -c1.@
texld r1, r10, s0
mad r11, r1, r3.y, r11
mov r10.@, r0.z
texld r1, r10, s0
mad r11, r1, r3.z, r11
add r10.@, r0.z, c1.@
texld r1, r10, s0
mad r11, r1, r3.w, r11
add r10.@, r0.z, r0.x
texld r1, r10, s0
mad r11, r1, r4.x, r11
add r10.@, r0.z, r0.y
texld r1, r10, s0
mad r11, r1, r4.y, r11
mul r11, r11, r9.x
mov oC0, r11
)";

// '@' in the assembly stands for the component of the pass's axis.
std::string ForAxis(std::string text, ResizeAxis axis)
{
    const char component = axis == ResizeAxis::Horizontal ? 'x' : 'y';
    for (char& c : text) {
        if (c == '@')
            c = component;
    }
    return text;
}

} // namespace

std::string ResizerHlslSource(double parameter)
{
    char definition[64];
    snprintf(definition, sizeof definition, "#define ResizerParameter %.9g\n", parameter);
    return definition + std::string(kResizerHlsl);
}

const char* ResizerEntryPoint(ResizeKernel kernel, ResizeAxis axis)
{
    const bool horizontal = axis == ResizeAxis::Horizontal;
    if (kernel == ResizeKernel::Lanczos)
        return horizontal ? "LanczosH" : "LanczosV";
    return horizontal ? "CubicH" : "CubicV";
}

std::string ResizerAssembly(ResizeKernel kernel, ResizeAxis axis, double parameter)
{
    if (kernel == ResizeKernel::Lanczos)
        return ForAxis(kLanczosAssembly, axis);
    const double b = parameter, c = (1 - b) / 2;
    char text[sizeof kCubicAssembly + 128];
    snprintf(text, sizeof text, kCubicAssembly, (12 - 9 * b - 6 * c) / 6,
             (-18 + 12 * b + 6 * c) / 6, (6 - 2 * b) / 6, (-b - 6 * c) / 6, (6 * b + 30 * c) / 6,
             (-12 * b - 48 * c) / 6, (8 * b + 24 * c) / 6);
    return ForAxis(text, axis);
}

} // namespace sl
