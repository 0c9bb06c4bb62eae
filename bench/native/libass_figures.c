/* Side-by-side figures for bench_peer_scripts: the same script files drawn
 * by Debian's libass, natively on Linux, one thread, 300 frames at 25 fps
 * into a 1920x1080 BGRA frame (render plus a plain blend of its images).
 * An outside check, not part of the build; bench/side_by_side_libass.sh
 * builds and runs it:
 *   gcc -O2 -o /tmp/libass_figures bench/native/libass_figures.c -lass
 *   /tmp/libass_figures FOLDER file.ass ...
 * Prints one line per script: "<file> <median ms> <mean ms> <first frame ms>".
 */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <ass/ass.h>

enum { W = 1920, H = 1080, FRAMES = 300 };

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int CompareDoubles(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

/* Straight alpha blend of one coverage image in colour 0xRRGGBBTT (TT the
 * transparency) over a BGRA frame. */
static void BlendImage(uint8_t* frame, const ASS_Image* image)
{
    const unsigned opacity = 255 - (image->color & 0xFF);
    const unsigned r = image->color >> 24, g = (image->color >> 16) & 0xFF, b = (image->color >> 8) & 0xFF;
    for (int y = 0; y < image->h; ++y) {
        const int fy = image->dst_y + y;
        if (fy < 0 || fy >= H)
            continue;
        const uint8_t* source = image->bitmap + y * image->stride;
        uint8_t* row = frame + (size_t)fy * W * 4;
        for (int x = 0; x < image->w; ++x) {
            const int fx = image->dst_x + x;
            if (fx < 0 || fx >= W || !source[x])
                continue;
            const unsigned a = source[x] * opacity / 255;
            uint8_t* p = row + fx * 4;
            p[0] = (uint8_t)((b * a + p[0] * (255 - a)) / 255);
            p[1] = (uint8_t)((g * a + p[1] * (255 - a)) / 255);
            p[2] = (uint8_t)((r * a + p[2] * (255 - a)) / 255);
        }
    }
}

/* Only libass's errors and warnings: its informational lines would bury the
 * figures. */
static void QuietMessages(int level, const char* format, va_list args, void* data)
{
    (void)data;
    if (level > 2)
        return;
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s FOLDER FILE...\n", argv[0]);
        return 2;
    }
    uint8_t* frame = malloc((size_t)W * H * 4);
    if (!frame)
        return 1;
    for (int k = 2; k < argc; ++k) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%s", argv[1], argv[k]);
        const double opened = NowMs();
        ASS_Library* library = ass_library_init();
        if (!library)
            return 1;
        ass_set_message_cb(library, QuietMessages, NULL);
        ASS_Renderer* renderer = ass_renderer_init(library);
        if (!renderer)
            return 1;
        ass_set_frame_size(renderer, W, H);
        ass_set_fonts(renderer, NULL, "sans-serif", ASS_FONTPROVIDER_AUTODETECT, NULL, 1);
        ASS_Track* track = ass_read_file(library, path, NULL);
        if (!track) {
            printf("%s unreadable\n", argv[k]);
            continue;
        }
        double times[FRAMES];
        double first = 0;
        for (int n = 0; n < FRAMES; ++n) {
            memset(frame, 0x30, (size_t)W * H * 4);
            const double start = NowMs();
            int changed = 0;
            for (ASS_Image* image = ass_render_frame(renderer, track, (long long)n * 1000 / 25, &changed); image;
                 image = image->next)
                BlendImage(frame, image);
            const double end = NowMs();
            if (n == 0)
                first = end - opened;
            times[n] = end - start;
        }
        double sum = 0;
        for (int n = 0; n < FRAMES; ++n)
            sum += times[n];
        qsort(times, FRAMES, sizeof times[0], CompareDoubles);
        printf("%s %.3f %.3f %.3f\n", argv[k], times[FRAMES / 2], sum / FRAMES, first);
        fflush(stdout);
        ass_free_track(track);
        ass_renderer_done(renderer);
        ass_library_done(library);
    }
    free(frame);
    return 0;
}
