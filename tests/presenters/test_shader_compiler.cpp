/*
 * Checks that HLSL source text compiles to a pixel shader, with and without a Direct3D 9 device.
 * One test goes all the way to a shader object and its disassembly on a 64 by 64 test device; the
 * others pass a null device, because compiling and error reporting work without one. The fixture
 * skips its tests when the system has no D3DX9 library.
 */
#include "presenters/shader_compiler.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char kRedShader[] = "float4 main(float2 t : TEXCOORD0) : COLOR { return float4(1, 0, 0, 1); }";

class ShaderCompiler : public testing::Test {
protected:
    void SetUp() override
    {
        if (!sl::GetD3DX9Module())
            GTEST_SKIP() << "no D3DX9 library in this system";
    }
};

TEST_F(ShaderCompiler, CompilesCreatesAndDisassemblesOnARealDevice)
{
    sltest::CTestD3D9Device device(64, 64);
    ASSERT_NE(device.Device(), nullptr) << std::hex << device.CreationResult();
    sl::CShaderCompiler compiler(device.Device());
    ASSERT_TRUE(compiler.Available());
    IDirect3DPixelShader9* shader = nullptr;
    std::wstring disassembly, errors;
    ASSERT_EQ(compiler.CompileShader(kRedShader, "main", "ps_2_0", &shader, &disassembly, &errors),
              S_OK)
        << std::string(errors.begin(), errors.end());
    ASSERT_NE(shader, nullptr);
    shader->Release();
    EXPECT_NE(disassembly.find(L"ps_2_0"), std::wstring::npos);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShaderCompiler, CompileErrorsComeWithTheCompilersMessages)
{
    sl::CShaderCompiler compiler(nullptr);
    std::wstring errors;
    const HRESULT hr =
        compiler.CompileShader("float4 main() : COLOR { return undefined_name; }", "main",
                               "ps_2_0", nullptr, nullptr, &errors);
    EXPECT_TRUE(FAILED(hr));
    // Stops the test here if the text is empty, because back() below is undefined on an empty
    // string.
    ASSERT_GT(errors.size(), 10u);
    EXPECT_EQ(errors.rfind(L"Pixel shader compile error:\n", 0), 0u);
    // The buffer's terminating zero is not part of the text.
    EXPECT_NE(errors.back(), L'\0');
}

TEST_F(ShaderCompiler, AShaderNeedsADevice)
{
    sl::CShaderCompiler compiler(nullptr);
    // The non-null start value proves that a failed call clears the output itself. A caller that
    // releases any non-null result would otherwise touch a stale pointer.
    IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
    std::wstring disassembly;
    EXPECT_EQ(compiler.CompileShader(kRedShader, "main", "ps_2_0", &shader, nullptr, nullptr),
              E_FAIL);
    EXPECT_EQ(shader, nullptr);
    // Compiling alone works without one.
    EXPECT_EQ(compiler.CompileShader(kRedShader, "main", "ps_2_0", nullptr, &disassembly, nullptr),
              S_OK);
    EXPECT_FALSE(disassembly.empty());
    EXPECT_EQ(compiler.CompileShader(nullptr, "main", "ps_2_0", nullptr, nullptr, nullptr), E_FAIL);
}

} // namespace
