/* Orientation figures for bench_colour_kernels: the same 1920x1080 pairs
 * through Debian's libyuv, natively on Linux, one thread (not part of the
 * build). Build and run:
 *   apt-get install libyuv-dev
 *   gcc -O2 -o /tmp/libyuv_figures bench/native/libyuv_figures.c -lyuv && /tmp/libyuv_figures
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <libyuv.h>

/* An odd repeat count leaves one middle value, times[12] after sorting, so no two have to be
   averaged. */
enum { W = 1920, H = 1080, REPEATS = 25 };

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Compares instead of subtracting: qsort wants an int, and 0.7 - 0.3 cut to an int would read as
   equal. */
static int CompareDoubles(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* The statement runs once untimed, so that first-touch page faults on its output and cold caches
   stay out of the 25 timings. Its commas must sit inside the call's parentheses, or the
   preprocessor would see further macro arguments. */
#define MEDIAN_MS(label, statement)                                                                           \
    do {                                                                                                      \
        double times[REPEATS];                                                                                \
        statement;                                                                                            \
        for (int i = 0; i < REPEATS; ++i) {                                                                   \
            double start = NowMs();                                                                           \
            statement;                                                                                        \
            times[i] = NowMs() - start;                                                                       \
        }                                                                                                     \
        qsort(times, REPEATS, sizeof times[0], CompareDoubles);                                               \
        printf("libyuv %s %.3f ms\n", label, times[REPEATS / 2]);                                             \
    } while (0)

int main(void)
{
    /* C11's aligned_alloc wants a size that is a multiple of the alignment: 1920 * 1080 * 3 / 2 =
       3110400 bytes is 48600 * 64. Check this again when W or H changes. */
    uint8_t* yuv = aligned_alloc(64, W * H * 3 / 2);
    uint8_t* yuy2 = aligned_alloc(64, W * H * 2);
    uint8_t* argb = aligned_alloc(64, W * H * 4);
    uint8_t* rgb24 = aligned_alloc(64, W * H * 3);
    uint8_t* argb2 = aligned_alloc(64, W * H * 4);
    memset(argb2, 1, W * H * 4);
    for (size_t i = 0; i < (size_t)W * H * 3 / 2; ++i)
        yuv[i] = (uint8_t)((i * 7) ^ (i >> 11));
    memset(yuy2, 100, W * H * 2);
    memset(rgb24, 50, W * H * 3);
    /* Three planes in one block: luma takes 2073600 bytes, then each quarter-size chroma plane
       518400, so v starts at byte 2592000. */
    uint8_t *y = yuv, *u = yuv + W * H, *v = u + W * H / 4;
    MEDIAN_MS("memcpy of an RGB32 frame", memcpy(argb, argb2, W * H * 4));
    MEDIAN_MS("I420 to RGB32", I420ToARGB(y, W, u, W / 2, v, W / 2, argb, W * 4, W, H));
    MEDIAN_MS("I420 to RGB32 bilinear chroma", I420ToARGBMatrixFilter(y, W, u, W / 2, v, W / 2, argb, W * 4,
                                                                      &kYuvI601Constants, W, H, kFilterBilinear));
    MEDIAN_MS("YUY2 to RGB32", YUY2ToARGB(yuy2, W * 2, argb, W * 4, W, H));
    /* Reads the argb picture the YUY2 step left and overwrites yuy2, so the constant YUY2 source
       filled above is gone after this. */
    MEDIAN_MS("RGB32 to YUY2", ARGBToYUY2(argb, W * 4, yuy2, W * 2, W, H));
    MEDIAN_MS("YV12 to YUY2", I420ToYUY2(y, W, u, W / 2, v, W / 2, yuy2, W * 2, W, H));
    MEDIAN_MS("RGB24 to RGB32", RGB24ToARGB(rgb24, W * 3, argb, W * 4, W, H));
    return 0;
}
