#include "ShaderExport.h"

#include "linker/dyncl/shaders/ContainerChecksum.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace VornikGraph {

namespace {

std::uint32_t shaderWordAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

bool shaderDigestMatches(const std::string& bytes, std::size_t data, std::size_t size, std::size_t digest)
{
    std::uint8_t sum[16];
    Dyx::Linker::Detail::DynCl::containerChecksum(sum, reinterpret_cast<const std::uint8_t*>(bytes.data() + data),
                                                  static_cast<std::uint32_t>(size));
    return std::memcmp(sum, bytes.data() + digest, 16) == 0;
}

bool shaderStartsWith(const std::string& bytes, std::size_t at, std::string_view text)
{
    return at + text.size() <= bytes.size() && std::string_view(bytes).substr(at, text.size()) == text;
}

// A GLSL blob at `at`: header words, "SNYD" in the Vulkan form, the text from 32 (OpenGL) or 44
// (Vulkan), zero padding and the digest of everything from 32 to the padded end.
bool glslBlobAt(const std::string& bytes, std::size_t at, ShaderFile& file)
{
    const bool vulkan = shaderStartsWith(bytes, at + 32, "SNYD") && shaderStartsWith(bytes, at + 44, "#version 450\n");
    if (!vulkan && !shaderStartsWith(bytes, at + 32, "#version 330\n"))
        return false;
    const std::uint64_t length = shaderWordAt(bytes, at + 28);
    const std::uint64_t padded = (length / 4 + 1) * 4;
    const std::uint64_t textStart = vulkan ? 12 : 0;
    if (length <= textStart || at + 32 + padded > bytes.size() || !shaderDigestMatches(bytes, at + 32, padded, at + 12))
        return false;
    file.name = vulkan ? ".vulkan.frag" : ".opengl.frag";
    file.bytes = bytes.substr(at + 32 + textStart, length - textStart);
    return true;
}

// A DXBC container at `at`: "DXBC", the checksum of its bytes from 20 on, version 1 and its size,
// with the size also in the word before it (the blob's header).
bool dxbcAt(const std::string& bytes, std::size_t at, ShaderFile& file)
{
    if (at < 12 || !shaderStartsWith(bytes, at, "DXBC") || at + 32 > bytes.size())
        return false;
    const std::uint64_t size = shaderWordAt(bytes, at + 24);
    if (size < 32 || at + size > bytes.size() || shaderWordAt(bytes, at - 4) != size ||
        !shaderDigestMatches(bytes, at + 20, size - 20, at + 4))
        return false;
    file.name = ".dxbc";
    file.bytes = bytes.substr(at, size);
    return true;
}

} // namespace

std::vector<ShaderFile> findShaders(const std::string& linked)
{
    std::vector<ShaderFile> files;
    for (std::size_t at = 0; at + 44 <= linked.size(); at += 4) {
        ShaderFile file;
        if (!glslBlobAt(linked, at, file) && !dxbcAt(linked, at, file))
            continue;
        file.name = std::to_string(files.size()) + file.name;
        files.push_back(std::move(file));
    }
    return files;
}

} // namespace VornikGraph
