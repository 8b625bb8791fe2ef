#include "mdl/wrapper/saving/MDLModuleSaverSteps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Zelk::IRay {

namespace {

const std::string textureMarker = "texture_2d(\"";

class PostProcessMoveTextures final : public MDLModuleSaver::PostProcess
{
public:
    std::list<std::string> process(const std::string& path, std::list<std::string> lines) override
    {
        const QFileInfo module(QString::fromStdString(path));
        const QString baseName = module.fileName().section(QLatin1Char('.'), 0, 0);
        const QDir moduleFolder(module.absolutePath());
        const QString textureFolder = moduleFolder.absoluteFilePath(baseName);
        // A folder that cannot be made shows as a failed move below.
        QDir().mkpath(textureFolder);
        failure.clear();

        std::vector<QString> placed;
        for (std::string& line : lines) {
            std::size_t search = 0;
            for (std::size_t marker = line.find(textureMarker, search); marker != std::string::npos;
                 marker = line.find(textureMarker, search)) {
                const std::size_t start = marker + textureMarker.size();
                const std::size_t close = line.find('"', start + 1);
                search = start;
                if (close == std::string::npos)
                    continue;
                const QString source = QDir::cleanPath(
                    moduleFolder.absoluteFilePath(QString::fromStdString(line.substr(start, close - start))));
                // The runtime writes the module's textures beside it; a path that leads out of
                // the folder names nothing of this module and is left as it is.
                if (!source.startsWith(moduleFolder.absolutePath() + QLatin1Char('/')))
                    continue;
                const QString fileName = QFileInfo(source).fileName();
                const QString target = QDir(textureFolder).absoluteFilePath(fileName);
                if (std::find(placed.begin(), placed.end(), target) == placed.end()) {
                    // A texture the runtime did not write is named as it is.
                    if (!QFileInfo::exists(source))
                        continue;
                    // A rename within the module's folder: it needs no room on the disk, and
                    // one that fails fails the save, never leaving a texture beside the module.
                    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0) {
                        failure = "cannot move the texture to '" + target.toStdString() + "': " + std::strerror(errno);
                        return lines;
                    }
                    placed.push_back(target);
                }
                line = line.substr(0, start) + "./" + baseName.toStdString() + "/" + fileName.toStdString() +
                       line.substr(close);
            }
        }
        return lines;
    }

    std::string getName() const override { return "MoveTextures"; }
    std::string error() const override { return failure; }

private:
    std::string failure;
};

} // namespace

std::shared_ptr<MDLModuleSaver::PostProcess> createMoveTexturesStep()
{
    return std::make_shared<PostProcessMoveTextures>();
}

} // namespace Zelk::IRay
