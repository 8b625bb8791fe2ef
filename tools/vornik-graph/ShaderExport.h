#pragma once
// The shaders of a linked buffer, found for vornik-graph link --shaders.

#include <string>
#include <vector>

namespace VornikGraph {

// One file of `vornik-graph link --shaders`: its name in the folder and its bytes.
struct ShaderFile
{
    std::string name;
    std::string bytes;
};

// The shaders of a linked buffer, numbered in buffer order from 0: the text of every GLSL
// blob ("<n>.vulkan.frag" or "<n>.opengl.frag", by the blob's form) and every DXBC container
// ("<n>.dxbc"). Blobs are found by their layout and taken only when their digest (GLSL) or
// checksum (DXBC) matches their bytes, so no other data passes for one.
std::vector<ShaderFile> findShaders(const std::string& linked);

} // namespace VornikGraph
