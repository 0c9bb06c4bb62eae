/*
 * Answers the size and position queries from the presenter's geometry. Each query fetches size,
 * aspect and rectangle in one GetVideoGeometry call into zeroed locals, then copies out the parts
 * whose pointers are not null.
 */
#include "presenters/vmr9/vmr9_windowless_face.h"

#include "platform/hresult_error.h"

namespace sl {

HRESULT STDMETHODCALLTYPE CVmr9WindowlessFace::GetNativeVideoSize(LONG* width, LONG* height, LONG* aspectX,
                                                                  LONG* aspectY)
{
    return GuardHResult([&] {
        SIZE native = {}, aspect = {};
        RECT video = {};
        m_geometry->GetVideoGeometry(&native, &aspect, &video);
        if (width)
            *width = native.cx;
        if (height)
            *height = native.cy;
        if (aspectX)
            *aspectX = aspect.cx;
        if (aspectY)
            *aspectY = aspect.cy;
    });
}

HRESULT STDMETHODCALLTYPE CVmr9WindowlessFace::GetVideoPosition(RECT* source, RECT* destination)
{
    return GuardHResult([&] {
        SIZE native = {}, aspect = {};
        RECT video = {};
        m_geometry->GetVideoGeometry(&native, &aspect, &video);
        // The source is in frame pixels and the destination in window coordinates, so their sizes
        // differ when the video is scaled.
        if (source)
            *source = {0, 0, native.cx, native.cy};
        if (destination)
            *destination = video;
    });
}

} // namespace sl
