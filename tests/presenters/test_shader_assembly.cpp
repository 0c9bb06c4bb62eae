/*
 * Checks that pixel shader assembly text becomes real shader objects on a Direct3D 9 device, and
 * that bad input is refused with the right result. Each test creates its own small device and a
 * compiler on top of it, then assembles hand-written text or the text generated for the resizer
 * passes. A shader that is returned carries a reference, which the test releases. The fixture
 * skips all of this where the D3DX9 library is absent.
 */
#include "presenters/d3d9/resizer_shader_texts.h"
#include "presenters/shader_compiler.h"
#include "tests/support/test_d3d9_device.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ShaderAssembly : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so the bodies can assume
        // that the library is there.
        if (!sl::GetD3DX9Module())
            GTEST_SKIP() << "no D3DX9 library in this system";
    }
};

TEST_F(ShaderAssembly, AssemblesIntoAShaderOnARealDevice)
{
    sltest::CTestD3D9Device device(64, 64);
    ASSERT_NE(device.Device(), nullptr) << std::hex << device.CreationResult();
    sl::CShaderCompiler compiler(device.Device());
    ASSERT_TRUE(compiler.CanAssemble());
    IDirect3DPixelShader9* shader = nullptr;
    std::wstring errors;
    ASSERT_EQ(compiler.AssembleShader("ps_2_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n", &shader,
                                      &errors),
              S_OK)
        << std::string(errors.begin(), errors.end());
    ASSERT_NE(shader, nullptr);
    shader->Release();
}

TEST_F(ShaderAssembly, RefusesBadTextAndMissingArguments)
{
    sltest::CTestD3D9Device device(64, 64);
    ASSERT_NE(device.Device(), nullptr) << std::hex << device.CreationResult();
    sl::CShaderCompiler compiler(device.Device());
    // Non-null at first, so the null after the failed assembly proves that the output was cleared.
    IDirect3DPixelShader9* shader = reinterpret_cast<IDirect3DPixelShader9*>(1);
    std::wstring errors;
    EXPECT_TRUE(FAILED(compiler.AssembleShader("ps_2_0\nnot_an_instruction r0\n", &shader, &errors)));
    EXPECT_EQ(shader, nullptr);
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(compiler.AssembleShader(nullptr, &shader, nullptr), E_FAIL);
    EXPECT_EQ(compiler.AssembleShader("ps_2_0\nmov oC0, c0\n", nullptr, nullptr), E_POINTER);
    // Without a device there is nothing to create the shader on.
    sl::CShaderCompiler deviceless(nullptr);
    EXPECT_EQ(deviceless.AssembleShader("ps_2_0\nmov oC0, c0\n", &shader, nullptr), E_FAIL);
}

TEST_F(ShaderAssembly, EveryResizerPassAssembles)
{
    sltest::CTestD3D9Device device(64, 64);
    ASSERT_NE(device.Device(), nullptr) << std::hex << device.CreationResult();
    sl::CShaderCompiler compiler(device.Device());
    // Two kernels, two axes and three parameters give 12 texts; the parameter is tried at 0, 1 and
    // a fraction with no exact decimal form.
    for (sl::ResizeKernel kernel : {sl::ResizeKernel::Lanczos, sl::ResizeKernel::Cubic}) {
        for (sl::ResizeAxis axis : {sl::ResizeAxis::Horizontal, sl::ResizeAxis::Vertical}) {
            for (double parameter : {0.0, 1.0 / 3, 1.0}) {
                const std::string text = sl::ResizerAssembly(kernel, axis, parameter);
                IDirect3DPixelShader9* shader = nullptr;
                std::wstring errors;
                EXPECT_EQ(compiler.AssembleShader(text.c_str(), &shader, &errors), S_OK)
                    << sl::ResizerEntryPoint(kernel, axis) << " " << parameter << ": "
                    << std::string(errors.begin(), errors.end());
                // The check above does not stop the test, so after a failure the pointer may be
                // null and the loop goes on.
                if (shader)
                    shader->Release();
            }
        }
    }
}

} // namespace
