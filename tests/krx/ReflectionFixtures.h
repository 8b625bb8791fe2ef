#pragma once
// Compiles a GLSL fixture of tests/data/krx/shaders/reflection with its debug names kept (the
// names reflection reports); an empty blob when the compile failed.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "krx/shaders/ShaderCompiler.h"

inline KRXShaderBlob krxCompileReflectionFixture(IKRXShaderCompiler2* compiler, const KRXAllocator* heap,
                                                 const std::string& file, uint32_t stage)
{
    const std::string path = std::string(std::getenv("VORNIK_TEST_DATA_DIR")) + "/krx/shaders/reflection/" + file;
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    const std::string source = text.str();
    const KRXShaderCompileDesc2 request{source.data(), source.size(), nullptr, "main", path.c_str(), stage,
                                        KRXShaderSource_GLSL, KRXShaderCompileFlag_KeepDebugInfo, nullptr, nullptr};
    KRXShaderBlob blob{};
    if (compiler->compile(&request, 0, heap, &blob) != 0)
        return {};
    return blob;
}
