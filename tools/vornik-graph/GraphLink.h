#pragma once
// vornik-graph link: a compiled assembly linked for an engine platform.

#include <QString>

#include <cstdint>

namespace VornikGraph {

struct GraphLinkRequest
{
    QString assemblyFile;
    QString outputFile;
    // The engine platform id (0x13 when not given).
    std::uint32_t platform = 0x13;
    bool programs = false;
    // Empty: not written.
    QString mapFile;
    QString codeFile;
    // Empty: not written. Else the folder receives the shaders of the linked buffer
    // (ShaderExport.h) and its code piece as "code.bin" when it has one.
    QString shaderFolder;
};

// The platform id of a short name of the platform table or of a number (decimal or 0x...);
// false for anything else.
bool parsePlatform(const QString& text, std::uint32_t& platform);

// vornik-graph link: links through the rendering side's linkAssembly and writes the linked
// buffer, the output map, the code piece and the shaders; "Linker" log lines on stdout. Exit code 1 after
// a failed link or a file that cannot be read or written.
int linkGraph(const GraphLinkRequest& request);

// vornik-graph inspect of a linked buffer (bytes already read).
int inspectLinkedBuffer(const QString& file, const std::string& bytes);

} // namespace VornikGraph
