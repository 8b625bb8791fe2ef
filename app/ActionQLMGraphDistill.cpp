#include "app/ActionQLMGraphDistill.h"

#include "app/AppLog.h"
#include "app/RuntimeReason.h"
#include "mdl/wrapper/distillation/BakedMapSurfaces.h"
#include "mdl/wrapper/distillation/TextureBake.h"
#include "mdl/wrapper/distillation/TextureMapFile.h"
#include "core/files/OutputStage.h"
#include "core/files/WrittenFilesRecord.h"
#include "core/log/Log.h"
#include "core/progress/ScopedProgressTask.h"
#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "control/mdl/graphs/MDLGraphController.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/distillation/DistilledMaterial.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/context/Context.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Vornik {

namespace {

constexpr std::uint32_t maxBakeSize = Zelk::IRay::DistilledMaterial::BakeRequest::maxSide;

// The names of the distiller's targets, "a, b and c" or "a, b or c".
QString targetNames(const QString& conjunction)
{
    QStringList names;
    for (const Zelk::IRay::DistilledMaterial::Target& target : Zelk::IRay::DistilledMaterial::targets())
        names.append(QString::fromStdString(target.name));
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return names.isEmpty()
               ? last
               : names.join(QStringLiteral(", ")) + QLatin1Char(' ') + conjunction + QLatin1Char(' ') + last;
}

} // namespace

ActionQLMGraphDistill::ActionQLMGraphDistill()
    : QLMGraphAction(
          QT_TR_NOOP("The path of the MDL graph to distill inside the package, such as \"myFolder/myGraphId\" (required)"))
{
}

QString ActionQLMGraphDistill::name() const
{
    return QStringLiteral("qlm-graph-distill");
}

QString ActionQLMGraphDistill::description() const
{
    return QObject::tr("Distils the material of one MDL graph of a QLM package and saves its baked maps as '<map>.exr'.");
}

void ActionQLMGraphDistill::logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent)
{
    QLMGraphAction::logExtraParameters(channel, indent);
    channel.info(indent + QStringLiteral("Size: %1 x %1").arg(bakeSize));
    channel.info(indent + QStringLiteral("Target: %1").arg(target));
}

void ActionQLMGraphDistill::addOptions(QCommandLineParser& parser)
{
    QLMGraphAction::addOptions(parser);
    targetOption =
        std::make_unique<QCommandLineOption>(QStringList{QStringLiteral("target")},
                                             QObject::tr("The target of the distillation: %1 (default: %2).")
                                                 .arg(targetNames(QStringLiteral("or")), QLatin1String(defaultTarget)),
                                             QObject::tr("target"), QString());
    parser.addOption(*targetOption);
    sizeOption = std::make_unique<QCommandLineOption>(
        QStringList{QStringLiteral("size")},
        QObject::tr("The side of the baked maps in texels, from 1 to %1 (default %2).")
            .arg(maxBakeSize)
            .arg(Zelk::IRay::DistilledMaterial::BakeRequest::defaultSide),
        QObject::tr("texels"), QString());
    parser.addOption(*sizeOption);
}

namespace {

// What the load of the material's module (or of a module it imports) said of a resource file
// that is there but could not be read, when the compile's failure names that file; empty when
// it names none.
std::string unreadableResourceReason(Zelk::IRay::Context* context, const Zelk::IRay::MaterialInstance& material,
                                     const std::string& failure)
{
    const std::shared_ptr<Zelk::IRay::MDLModuleMgr> modules = context ? context->getMDLModuleMgr() : nullptr;
    if (!modules || !material.getDefinition())
        return {};
    std::vector<std::string> pending{material.getDefinition()->getModuleDBName()};
    std::set<std::string> seen;
    while (!pending.empty()) {
        const std::string dbName = pending.back();
        pending.pop_back();
        if (!seen.insert(dbName).second)
            continue;
        // Each reads "resource '<file as the module writes it>' of module ... cannot be used: ...".
        for (const std::string& problem : modules->unreadableResources(dbName)) {
            const std::size_t open = problem.find('\'');
            const std::size_t close = open == std::string::npos ? open : problem.find('\'', open + 1);
            if (close != std::string::npos && failure.find(problem.substr(open, close - open + 1)) != std::string::npos)
                return problem;
        }
        if (const Zelk::IRay::MDLModule::SPtr module = modules->getModule(dbName))
            pending.insert(pending.end(), module->getImports().begin(), module->getImports().end());
    }
    return {};
}

} // namespace

int ActionQLMGraphDistill::readOptions(const QCommandLineParser& parser)
{
    if (const int result = QLMGraphAction::readOptions(parser); result != Ready)
        return result;
    target = parser.value(*targetOption);
    if (target.isEmpty())
        target = QString::fromLatin1(defaultTarget);
    // Told before anything is loaded or evaluated.
    if (!Zelk::IRay::DistilledMaterial::target(target.toStdString())) {
        appLog.error(QStringLiteral("Unknown distillation target '%1': the targets are %2")
                         .arg(target, targetNames(QStringLiteral("and"))));
        return InvalidOption;
    }
    if (parser.isSet(*sizeOption)) {
        // Digits alone: toUInt would also take blanks around them and a sign.
        const QString text = parser.value(*sizeOption);
        const bool digits =
            !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool number = false;
        const uint size = digits ? text.toUInt(&number) : 0;
        if (!number || size == 0 || size > maxBakeSize) {
            appLog.error(QStringLiteral("Invalid bake size '%1': the size is a whole number of texels from 1 to %2")
                             .arg(parser.value(*sizeOption))
                             .arg(maxBakeSize));
            return InvalidOption;
        }
        bakeSize = size;
    }
    return Ready;
}

bool ActionQLMGraphDistill::executeOnPackages(Services*, Zelk::IRay::Context*& context,
                                              const Zelk::Core::Log::ChannelLogger& channel,
                                              const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages)
{
    const bool baked = forEachRootMaterial(
        packages, channel,
        [&](Dyx::MDLDataControl::MDLGraphController&, const std::shared_ptr<Zelk::IRay::MaterialInstance>& material) {
            // The runtime tells why an instance could not be made only to its logger.
            std::optional<Zelk::IRay::RuntimeProblem> problem(std::in_place, context);
            const auto renderable = Zelk::IRay::createMaterialRootInstance(context, material);
            if (!renderable) {
                channel.error(withRuntimeReason(
                    QStringLiteral("Fail to convert the MDL Material to a renderable one '%1': no material "
                                   "instance of its definition '%2' could be made")
                        .arg(graphUrl, QString::fromStdString(material->getDefinitionDBName())),
                    *problem));
                return false;
            }
            problem.emplace(context);
            std::string compileFailure;
            // Texture maps are baked as they are written, a band of rows at a time.
            Zelk::IRay::DistilledMaterial::BakeRequest request;
            request.width = request.height = bakeSize;
            const auto distilled = Zelk::IRay::DistilledMaterial::create(
                *renderable, Zelk::IRay::DistilledMaterial::target(target.toStdString()), request, &compileFailure);
            if (!distilled) {
                // A material that does not compile says why in the same line, and a texture file its
                // module could not read why the load could not.
                if (const std::string reason = unreadableResourceReason(context, *material, compileFailure);
                    !reason.empty()) {
                    if (compileFailure.back() == '.')
                        compileFailure.pop_back();
                    compileFailure += "; " + reason;
                }
                // No compile failure: the distiller refused the compiled material for the target.
                channel.error(
                    compileFailure.empty()
                        ? withRuntimeReason(
                              QStringLiteral("Fail to distill material from MDL Graph '%1': it does not distill to the "
                                             "target '%2'")
                                  .arg(graphUrl, target),
                              *problem)
                        : QStringLiteral("Fail to distill material from MDL Graph '%1': it does not compile: %2")
                              .arg(graphUrl, QString::fromStdString(compileFailure)));
                return false;
            }
            return saveMaps(*distilled, channel);
        });
    return baked && recordPlacedMaps(channel);
}

bool ActionQLMGraphDistill::recordPlacedMaps(const Zelk::Core::Log::ChannelLogger& channel) const
{
    Zelk::Core::OutputStage* stage = Zelk::Core::OutputStage::runStage();
    if (!stage)
        return true;
    const QString folder = outputDir.absolutePath();
    std::string reason;
    if (!Zelk::Core::updateWrittenFilesRecord(*stage, QFile::encodeName(folder).toStdString(), ".vornik-distill",
                                              placedMaps, {"map", "distil"}, reason)) {
        channel.error(
            QStringLiteral("Cannot record the maps written to '%1': %2").arg(folder, QString::fromStdString(reason)));
        return false;
    }
    return true;
}

bool ActionQLMGraphDistill::saveMaps(const Zelk::IRay::DistilledMaterial& distilled,
                                     const Zelk::Core::Log::ChannelLogger& channel)
{
    const std::vector<Zelk::IRay::DistilledMaterial::BakedMap> maps = distilled.getMaps();
    // A set of maps with one missing is no result: nothing is written, and what an earlier
    // run wrote stays as it was.
    const auto failBake = [&](const QStringList& names) {
        channel.error(QStringLiteral("Fail to bake %1 of %2 maps of MDL Graph '%3' (%4): no baked texture written")
                          .arg(names.size())
                          .arg(std::size_t(distilled.getUnbakedKinds().size() + maps.size()))
                          .arg(graphUrl, names.join(QStringLiteral(", "))));
        return false;
    };
    if (const std::vector<std::uint64_t>& unbaked = distilled.getUnbakedKinds(); !unbaked.empty()) {
        QStringList names;
        for (std::size_t position = 0; position < unbaked.size(); ++position)
            names.append(QString::fromStdString(
                Zelk::IRay::bakedMapName(distilled.getTarget().get(), unbaked[position], maps.size() + position)));
        return failBake(names);
    }
    std::size_t written = 0;
    std::size_t failed = 0;
    // Maps whose rows could not be baked, and maps that came out without pixels (a value of a
    // type no map holds, a canvas that gives no surface), told once every map was tried.
    QStringList unbakedTextures;
    // Each map's name and the file it goes to, in the run's stage: the maps are put in place
    // together, or none is.
    struct Target
    {
        std::string name;
        QString path;
        QString staged;
        std::shared_ptr<Zelk::Surfaces::Surface> surface; // a map of one value, saved as it is
    };
    std::vector<Target> targets;
    std::vector<Zelk::IRay::TextureMapToSave> textures;
    for (std::size_t position = 0; position < maps.size(); ++position) {
        Target target;
        target.name = Zelk::IRay::bakedMapName(distilled.getTarget().get(), maps[position].kind, position);
        const auto& texture = maps[position].texture;
        if (!texture)
            target.surface = Zelk::IRay::bakedMapSurface(maps[position], target.name);
        if (texture || target.surface) {
            target.path =
                outputDir.absoluteFilePath(texture ? Zelk::IRay::bakedMapFileName(target.name, texture->format())
                                                   : Zelk::IRay::bakedMapFileName(target.name, *target.surface));
            target.staged = QFile::decodeName(
                QByteArray::fromStdString(Zelk::Core::stagedPath(QFile::encodeName(target.path).toStdString())));
        }
        if (texture)
            textures.push_back({texture.get(), target.name, target.staged});
        targets.push_back(std::move(target));
    }
    // The texture maps baked band by band in turn as they are written, so that what they share
    // is computed once a texel; the figure rises with their bands, where the step's time goes.
    std::vector<Zelk::IRay::TextureMapSave> saves;
    {
        Zelk::Core::ScopedProgressTask task(QStringLiteral("Saving maps..."));
        saves = Zelk::IRay::saveTextureMaps(textures, Zelk::IRay::textureBandRows,
                                            [&](float bands) { task.setProgress(bands); });
        auto save = saves.begin();
        for (std::size_t position = 0; position < maps.size(); ++position) {
            const Target& target = targets[position];
            if (!maps[position].texture && !target.surface) {
                unbakedTextures.append(QString::fromStdString(target.name));
                continue;
            }
            QString reason;
            bool saved = false;
            if (maps[position].texture) {
                const Zelk::IRay::TextureMapSave& made = *save++;
                if (!made.baked) {
                    unbakedTextures.append(QString::fromStdString(target.name) + QStringLiteral(": ") + made.reason);
                    continue;
                }
                saved = made.saved;
                reason = made.reason;
            } else {
                saved = Zelk::Image::Codec::SurfaceCodecManager::instance()->save(target.surface, target.staged,
                                                                                  nullptr, &reason);
            }
            if (saved) {
                logWhenPlaced(QStringLiteral("Baked texture saved to '%1'").arg(target.path));
                placedMaps.push_back(QFile::encodeName(QFileInfo(target.path).fileName()).toStdString());
                ++written;
            } else {
                channel.error(QStringLiteral("Fail to save baked texture to '%1': %2").arg(target.path, reason));
                ++failed;
            }
        }
    }
    if (!unbakedTextures.isEmpty())
        return failBake(unbakedTextures);
    // After several maps, the count of those lost closes the run.
    if (failed > 0 && failed + written > 1)
        channel.error(QStringLiteral("%1 of %2 baked textures failed to save").arg(failed).arg(failed + written));
    return failed == 0;
}

} // namespace Vornik
