// The CSRI subtitle-renderer interface as its hosts see it: plain cdecl
// functions over opaque renderer and instance handles. These declarations
// follow the published binary layout (records, pixel-format codes, frame
// orientation); hosts built against the public header call us unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef void csri_rend;
typedef void csri_inst;

// Pixel-format codes. Frames are top-down; planar planes are Y, U, V... in
// the order the layout names them (YV12: Y, V, U).
enum csri_pixfmt : uint32_t {
    CSRI_F_BGR_ = 0x102,  // 32-bit packed, bytes B, G, R, X
    CSRI_F_BGR = 0x201,   // 24-bit packed, bytes B, G, R
    CSRI_F_YUY2 = 0x1100, // packed 4:2:2, bytes Y0 U Y1 V
    CSRI_F_YV12 = 0x2111, // planar 4:2:0, planes Y, V, U
};

struct csri_fmt {
    uint32_t pixfmt;
    unsigned width;
    unsigned height;
};

struct csri_frame {
    uint32_t pixfmt;
    unsigned char* planes[4];
    ptrdiff_t strides[4];
};

struct csri_info {
    const char* name;
    const char* specific;
    const char* longname;
    const char* author;
    const char* copyright;
};

// Open flags are passed through by hosts but not read by this renderer.
struct csri_openflag;

csri_rend* csri_renderer_default(void);
csri_info* csri_renderer_info(csri_rend* renderer);
csri_rend* csri_renderer_byname(const char* name, const char* specific);
csri_inst* csri_open_file(csri_rend* renderer, const char* fileNameUtf8, csri_openflag* flags);
csri_inst* csri_open_mem(csri_rend* renderer, const void* data, size_t length,
                         csri_openflag* flags);
void csri_close(csri_inst* instance);
int csri_request_fmt(csri_inst* instance, const csri_fmt* format);
void csri_render(csri_inst* instance, csri_frame* frame, double timeSeconds);

// Function-pointer types for hosts that load the DLL at run time.
typedef csri_rend* (*csri_renderer_default_fn)(void);
typedef csri_info* (*csri_renderer_info_fn)(csri_rend*);
typedef csri_rend* (*csri_renderer_byname_fn)(const char*, const char*);
typedef csri_inst* (*csri_open_file_fn)(csri_rend*, const char*, csri_openflag*);
typedef csri_inst* (*csri_open_mem_fn)(csri_rend*, const void*, size_t, csri_openflag*);
typedef void (*csri_close_fn)(csri_inst*);
typedef int (*csri_request_fmt_fn)(csri_inst*, const csri_fmt*);
typedef void (*csri_render_fn)(csri_inst*, csri_frame*, double);

} // extern "C"
