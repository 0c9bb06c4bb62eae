// CShaderCompiler: pixel-shader source text to a Direct3D 9 pixel shader,
// through the Direct3D 9 extension library (D3DX9). The library is loaded
// once per process; where it is absent GetD3DX9Module is null, every
// compile fails with E_FAIL and the presenters draw without shader passes.
#pragma once

#include <windows.h>
#include <d3d9.h>
#include <d3dx9shader.h>

#include <string>

namespace sl {

// The process-wide D3DX9 module: the newest version present, loaded on
// first use and kept for the process's life; null when none is installed.
HMODULE GetD3DX9Module();

class CShaderCompiler {
public:
    // device: the device shaders are created on (a reference is kept; may
    // be null, and then only compiling without a shader out works).
    explicit CShaderCompiler(IDirect3DDevice9* device);
    virtual ~CShaderCompiler();
    CShaderCompiler(const CShaderCompiler&) = delete;
    CShaderCompiler& operator=(const CShaderCompiler&) = delete;

    bool Available() const { return m_compile && m_disassemble; }
    bool CanAssemble() const { return m_assemble != nullptr; }

    // Compiles source (zero-terminated) for entryPoint and profile. Each out
    // argument may be null. *shader receives the created pixel shader with
    // one reference; *disassembly its disassembly text; on a compile failure
    // *errors the compiler's messages after a fixed prefix. E_FAIL without
    // the library or, when a shader is asked for, without a device; the
    // compiler's or the device's failure otherwise.
    HRESULT CompileShader(const char* source, const char* entryPoint, const char* profile,
                          IDirect3DPixelShader9** shader, std::wstring* disassembly,
                          std::wstring* errors);

    // Assembles shader assembly text (zero-terminated) into *shader (one
    // reference); *errors (may be null) receives the assembler's messages
    // on failure. E_FAIL without the library or a device.
    HRESULT AssembleShader(const char* source, IDirect3DPixelShader9** shader,
                           std::wstring* errors);

private:
    // Taken from the loaded library at run time, never linked.
    using CompileProc = decltype(&D3DXCompileShader);
    using DisassembleProc = decltype(&D3DXDisassembleShader);
    using AssembleProc = decltype(&D3DXAssembleShader);

    CompileProc m_compile = nullptr;
    DisassembleProc m_disassemble = nullptr;
    AssembleProc m_assemble = nullptr;
    IDirect3DDevice9* m_device = nullptr; // owned reference
};

} // namespace sl
