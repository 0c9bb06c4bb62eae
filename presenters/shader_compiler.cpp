/*
 * Finds a D3DX9 library at run time and uses its functions to turn shader text into bytecode,
 * which the Direct3D device then turns into a pixel shader. The module is shared by the whole
 * process, while each CShaderCompiler looks up its own function pointers and holds a reference on
 * its device. Both ways of building a shader check those pointers before calling, so a missing
 * library shows up as a failure result.
 */
#include "presenters/shader_compiler.h"

#include "pictures/picture_queue.h"
#include "platform/wide_string.h"


namespace sl {

namespace {

// The June 2010 library first, then older ones down to the first that had
// the shader functions in this form.
constexpr int kNewestD3DX9Version = 43;
constexpr int kOldestD3DX9Version = 24;

const wchar_t kCompileErrorPrefix[] = L"Pixel shader compile error:\n";

HMODULE LoadNewestD3DX9()
{
    for (int version = kNewestD3DX9Version; version >= kOldestD3DX9Version; --version) {
        wchar_t name[32];
        wsprintfW(name, L"d3dx9_%d.dll", version);
        if (HMODULE module = LoadLibraryW(name))
            return module;
    }
    return nullptr;
}

std::wstring BufferText(ID3DXBuffer* buffer)
{
    const char* text = static_cast<const char*>(buffer->GetBufferPointer());
    size_t length = text ? buffer->GetBufferSize() : 0;
    // The compiler's texts carry their terminating zero inside the buffer.
    while (length > 0 && text[length - 1] == '\0')
        --length;
    return CodePageToWide(std::string_view(text, length), CP_ACP);
}

} // namespace

HMODULE GetD3DX9Module()
{
    // A null result is kept as well, so a failed search through the versions is not repeated.
    static const HMODULE module = LoadNewestD3DX9();
    return module;
}

CShaderCompiler::CShaderCompiler(IDirect3DDevice9* device) : m_device(device)
{
    if (m_device)
        m_device->AddRef();
    if (HMODULE module = GetD3DX9Module()) {
        m_compile = reinterpret_cast<CompileProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "D3DXCompileShader")));
        m_disassemble = reinterpret_cast<DisassembleProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "D3DXDisassembleShader")));
        m_assemble = reinterpret_cast<AssembleProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "D3DXAssembleShader")));
    }
}

CShaderCompiler::~CShaderCompiler()
{
    if (m_device)
        m_device->Release();
}

HRESULT CShaderCompiler::CompileShader(const char* source, const char* entryPoint,
                                       const char* profile, IDirect3DPixelShader9** shader,
                                       std::wstring* disassembly, std::wstring* errors)
{
    // Leaves through here without touching the out arguments, so errors gets no text when the
    // library is absent.
    if (!Available() || !source)
        return E_FAIL;
    ID3DXBuffer* codeBuffer = nullptr;
    ID3DXBuffer* errorBuffer = nullptr;
    const HRESULT compiled =
        m_compile(source, static_cast<UINT>(strlen(source)), nullptr, nullptr, entryPoint,
                  profile, 0, &codeBuffer, &errorBuffer, nullptr);
    // The buffers are adopted before the result is looked at, because a failed compile can still
    // return messages; each return below then releases both.
    InterfaceRef<ID3DXBuffer> code(codeBuffer);
    InterfaceRef<ID3DXBuffer> messages(errorBuffer);
    if (FAILED(compiled) || !code) {
        if (errors) {
            *errors = kCompileErrorPrefix;
            if (messages)
                *errors += BufferText(messages.get());
        }
        // A success code without a code buffer must not reach the caller as success.
        return FAILED(compiled) ? compiled : E_FAIL;
    }
    const auto* tokens = static_cast<const DWORD*>(code->GetBufferPointer());
    if (shader) {
        *shader = nullptr;
        if (!m_device)
            return E_FAIL;
        const HRESULT created = m_device->CreatePixelShader(tokens, shader);
        if (FAILED(created))
            return created;
    }
    // The disassembly is an extra: if it fails, the text is left as it was and the compile still
    // succeeds.
    if (disassembly) {
        ID3DXBuffer* text = nullptr;
        if (SUCCEEDED(m_disassemble(tokens, FALSE, nullptr, &text)) && text) {
            InterfaceRef<ID3DXBuffer> held(text);
            *disassembly = BufferText(held.get());
        }
    }
    return S_OK;
}

HRESULT CShaderCompiler::AssembleShader(const char* source, IDirect3DPixelShader9** shader,
                                        std::wstring* errors)
{
    if (!shader)
        return E_POINTER;
    *shader = nullptr;
    // Tests m_assemble rather than Available(), so assembling does not depend on the compile and
    // disassemble functions.
    if (!m_assemble || !m_device || !source)
        return E_FAIL;
    ID3DXBuffer* codeBuffer = nullptr;
    ID3DXBuffer* errorBuffer = nullptr;
    const HRESULT assembled = m_assemble(source, static_cast<UINT>(strlen(source)), nullptr,
                                         nullptr, 0, &codeBuffer, &errorBuffer);
    InterfaceRef<ID3DXBuffer> code(codeBuffer);
    InterfaceRef<ID3DXBuffer> messages(errorBuffer);
    if (FAILED(assembled) || !code) {
        // Unlike CompileShader, no prefix is added, and the text is emptied when the assembler
        // gave no messages.
        if (errors)
            *errors = messages ? BufferText(messages.get()) : std::wstring();
        return FAILED(assembled) ? assembled : E_FAIL;
    }
    return m_device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                       shader);
}

} // namespace sl
