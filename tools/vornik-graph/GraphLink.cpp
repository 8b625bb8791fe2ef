/*
 * Links an assembly file for a platform and writes the results, and also dumps a buffer that is
 * already linked. linkGraph writes the linked buffer first, then the optional map, code piece and
 * shaders, and stops at the first failure, so files written before it stay on disk. The code piece
 * and shaders are cut out of the linked bytes, with readLinkedHeader giving their bounds for the
 * code.
 */
#include "GraphLink.h"

#include "LinkedBufferDump.h"
#include "ShaderExport.h"

#include "core/log/LogToConsoleDelegate.h"
#include "linker/api/LinkerApi.h"
#include "rendering/graph/Linking.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <iostream>

namespace VornikGraph {

namespace {

// Returns the exit code so that a caller can report and leave in one statement.
int failLink(const QString& line)
{
    std::cerr << "vornik-graph: " << line.toStdString() << '\n';
    return 1;
}

// Written whole or not at all.
bool writeWhole(const QString& path, const char* data, std::size_t size)
{
    // QSaveFile writes to a temporary file and replaces the target at commit. If opening or a full
    // write fails, the && chain skips commit, and an older file at the path keeps its content.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size)
           && file.commit();
}

} // namespace

bool parsePlatform(const QString& text, std::uint32_t& platform)
{
    // The table ends with a row whose id is 0. Names are compared case-sensitively and before
    // numbers.
    for (const Dyx::Linker::Api::PlatformInfo* row = Dyx::Linker::Api::getPlatformTable(); row->id != 0; ++row)
        if (text == QString::fromLatin1(row->shortName)) {
            platform = row->id;
            return true;
        }
    bool ok = false;
    // Base 0 follows the C prefixes: "19" and "0x13" both give 19, and so does "023", which is
    // read as octal.
    const std::uint32_t id = text.toUInt(&ok, 0);
    if (!ok)
        return false;
    // A number is accepted if the table has a row for it. Thus 0 is refused, and platform keeps
    // its old value on failure.
    for (const Dyx::Linker::Api::PlatformInfo* row = Dyx::Linker::Api::getPlatformTable(); row->id != 0; ++row)
        if (row->id == id) {
            platform = id;
            return true;
        }
    return false;
}

int linkGraph(const GraphLinkRequest& request)
{
    QFile input(request.assemblyFile);
    if (!input.open(QIODevice::ReadOnly))
        return failLink(QStringLiteral("cannot read %1").arg(request.assemblyFile));
    const QByteArray bytes = input.readAll();
    const std::string assembly(bytes.constData(), std::size_t(bytes.size()));

    // Declared outside the block because the buffer and handle are needed after the console
    // delegate has been removed.
    Dyx::DataRendering::LinkResult result;
    {
        // The "Linker" messages go to standard output as they are logged.
        const Zelk::Core::Log::ScopedPushLogDelegate console(
            QSharedPointer<Zelk::Core::Log::AbstractDelegate>(new Zelk::Core::Log::LogToConsoleDelegate));
        Dyx::DataRendering::LinkRequest options;
        options.programs = request.programs;
        result = Dyx::DataRendering::linkAssembly(assembly, request.platform, options);
    }
    std::cout.flush();
    if (result.buffer.empty())
        return failLink(QStringLiteral("link failed: %1").arg(request.assemblyFile));
    // Points into result.buffer, so result has to outlive all uses of it below.
    const auto* linked = reinterpret_cast<const char*>(result.buffer.data.get());
    if (!writeWhole(request.outputFile, linked, std::size_t(result.buffer.size)))
        return failLink(QStringLiteral("cannot write %1").arg(request.outputFile));
    if (!request.mapFile.isEmpty()) {
        const void* map = nullptr;
        std::size_t size = 0;
        if (Dyx::Linker::Api::getOutputMap(result.handle.get(), &map, &size, nullptr) != Dyx::Linker::Api::Success || !map)
            return failLink(QStringLiteral("no output map for %1").arg(request.assemblyFile));
        if (!writeWhole(request.mapFile, static_cast<const char*>(map), size))
            return failLink(QStringLiteral("cannot write %1").arg(request.mapFile));
    }
    if (request.codeFile.isEmpty() && request.shaderFolder.isEmpty())
        return 0;
    // The header is parsed just when a piece of the buffer was asked for; a plain link ends above.
    const std::string whole(linked, std::size_t(result.buffer.size));
    std::string error;
    const std::optional<LinkedHeader> header = readLinkedHeader(whole, error);
    if (!header)
        return failLink(QStringLiteral("%1: %2").arg(request.outputFile, QString::fromStdString(error)));
    // A requested code file is written even when the code size is 0, as an empty file, whereas the
    // shader folder gets no code.bin then. With code at 64 and size 16, bytes 64 to 79 are
    // written.
    if (!request.codeFile.isEmpty() && !writeWhole(request.codeFile, linked + header->code, header->codeSize))
        return failLink(QStringLiteral("cannot write %1").arg(request.codeFile));
    if (!request.shaderFolder.isEmpty()) {
        const QDir folder(request.shaderFolder);
        if (!folder.mkpath(QStringLiteral(".")))
            return failLink(QStringLiteral("cannot create %1").arg(request.shaderFolder));
        std::vector<ShaderFile> files = findShaders(whole);
        if (header->codeSize > 0)
            files.push_back(ShaderFile{"code.bin", whole.substr(header->code, header->codeSize)});
        for (const ShaderFile& file : files) {
            const QString path = folder.filePath(QString::fromStdString(file.name));
            if (!writeWhole(path, file.bytes.data(), file.bytes.size()))
                return failLink(QStringLiteral("cannot write %1").arg(path));
        }
    }
    return 0;
}

// Parses the header before dumping, so a damaged one gives an error line and no dump.
int inspectLinkedBuffer(const QString& file, const std::string& bytes)
{
    std::string error;
    const std::optional<LinkedHeader> header = readLinkedHeader(bytes, error);
    if (!header)
        return failLink(QStringLiteral("%1: %2").arg(file, QString::fromStdString(error)));
    dumpLinkedBuffer(bytes, *header, std::cout);
    return 0;
}

} // namespace VornikGraph
