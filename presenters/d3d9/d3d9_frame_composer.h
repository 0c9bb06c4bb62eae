// CD3D9FrameComposer: the video half of the Direct3D 9 presenters. It holds
// the video surfaces into which the renderer's frames land and draws the
// current one into the back buffer, either as a textured quad through the
// placement matrix (the texture path) or with StretchRect (the stretch
// path). The device itself belongs to the derived presenter.
#pragma once

#include "presenters/d3d9/d3d9_colour_pass.h"
#include "presenters/d3d9/d3d9_resizer.h"
#include "presenters/d3d9/d3d9_shader_passes.h"
#include "presenters/shader_compiler.h"
#include "presenters/video_presenter_base.h"

#include <windows.h>
#include <d3d9.h>

#include <memory>
#include <vector>

namespace sl {

class CD3D9FrameComposer : public CVideoPresenterBase {
public:
    // The most video surfaces a presenter keeps (the EVR's sample count).
    static constexpr int kMaximumVideoSurfaces = 60;

protected:
    CD3D9FrameComposer(HWND window, HRESULT* result, std::wstring* error);
    ~CD3D9FrameComposer() override;

    // The device the passes draw with (the derived presenter's), or null.
    virtual IDirect3DDevice9* DrawingDevice() const = 0;

    // How frames are drawn, fixed by AllocSurfaces.
    enum DrawPath : int { StretchPath = 0, TexturePath = 1 };

    // Releases every video surface and texture.
    void ReleaseVideoSurfaces();
    // The surface holding the frame to show, or null.
    IDirect3DSurface9* CurrentVideoSurface() const;
    IDirect3DTexture9* CurrentVideoTexture() const;

    // The texture path: the pre-resize shader passes at the video's size,
    // the resize of source onto destination of the back buffer through the
    // placement matrix, then the post-resize passes at the screen's size.
    // A shader that does not compile is left out. S_OK without a current
    // video texture.
    HRESULT RenderVideoPasses(IDirect3DSurface9* backBuffer, const RECT& source,
                              const RECT& destination);
    // The stretch path: the current surface's source into backBuffer's
    // destination, both clipped to their surfaces and taken at even
    // coordinates.
    HRESULT StretchVideo(const RECT& source, IDirect3DSurface9* backBuffer,
                         const RECT& destination);

    // Adds a pass compiled with the presenter's profile; E_FAIL without a
    // compiler, else the compiler's failure, and then nothing is added.
    HRESULT AddShaderPass(bool afterResize, const std::string& source);
    // Empties one list.
    void ClearShaderPasses(bool afterResize);
    // The device is gone: compiled shaders and pass textures with it.
    void ReleaseDrawingResources();
    // How the shader resizers were last built (None: not built or failed).
    CD3D9Resizer::Route ResizerRoute() const { return m_resizerShaders.BuiltBy(); }
    CD3D9Resizer::Route ColourPassRoute() const { return m_colourPass.BuiltBy(); }
    size_t ShaderPassCount(bool afterResize) const
    {
        return afterResize ? m_postResizeShaders.size() : m_preResizeShaders.size();
    }

    int m_bufferCount = 1;
    int m_currentSurface = 0;
    D3DFORMAT m_surfaceFormat = D3DFMT_A8R8G8B8;
    int m_path = StretchPath;
    IDirect3DTexture9* m_videoTextures[kMaximumVideoSurfaces] = {}; // owned
    IDirect3DSurface9* m_videoSurfaces[kMaximumVideoSurfaces] = {}; // owned
    bool m_floatProcessing = false;
    bool m_halfFloatProcessing = false;
    int m_resizer = 1; // the resizer setting (ResizerForSetting)
    std::unique_ptr<CShaderCompiler> m_shaderCompiler; // with each device
    std::string m_pixelShaderProfile = "ps_2_0";
    DWORD m_pixelShaderVersion = 0; // the device's
    // The colour pass's settings, from the presenter's settings copy.
    bool m_colourManagement = false;
    int m_colourParameters[3] = {};
    bool m_tenBitOptions = false;             // either 10-bit option is on
    D3DFORMAT m_passDisplayFormat = D3DFMT_UNKNOWN;
    SIZE m_passDisplaySize = {};  // the display's size, for the screen-sized pass textures
    SIZE m_maxTextureSize = {};   // the device's largest texture

private:
    IDirect3DPixelShader9* CompiledShader(PixelShaderEntry& entry);
    // Runs the pre-resize passes from input; returns the texture the resize
    // reads (input itself when no pass ran).
    IDirect3DTexture9* RunPreResizePasses(IDirect3DDevice9* device, IDirect3DTexture9* input,
                                          RECT& inputRect);
    // The post-resize passes from the first screen texture; the last one
    // draws into backBuffer unless the colour pass follows and does.
    HRESULT RunPostResizePasses(IDirect3DDevice9* device, IDirect3DSurface9* backBuffer,
                                const RECT& area, bool colourPass);
    // Whether the colour pass ends the texture path, and with what.
    bool ColourPassActive() const;
    ColourPassSettings ColourSettings();
    // The resize of inputRect of input onto corners of target (render
    // target 0): a shader resizer for the setting when it can be built,
    // else point or bilinear sampling.
    HRESULT Resize(IDirect3DDevice9* device, IDirect3DTexture9* input, const RECT& inputRect,
                   const RECT& destination, const float corners[4][3],
                   IDirect3DSurface9* target);

    std::vector<PixelShaderEntry> m_preResizeShaders;
    std::vector<PixelShaderEntry> m_postResizeShaders;
    CPassTargets m_videoTargets;  // video size, before the resize
    CPassTargets m_screenTargets; // screen size, after it
    CD3D9Resizer m_resizerShaders;
    CD3D9ColourPass m_colourPass;
    DisplayProfile m_displayProfile; // read when colour management first needs it
    bool m_displayProfileRead = false;
    CPassClock m_preClock;
    CPassClock m_postClock;
};

} // namespace sl
