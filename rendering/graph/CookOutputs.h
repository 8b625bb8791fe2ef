#pragma once
// Cooking the outputs of a compositing graph into an engine assembly: options, services, result.

#include "cooker/ObjectPathCache.h"
#include "cooker/OutList.h"
#include "data/object/SecuredObject.h"

#include <QSharedPointer>
#include <QStringList>
#include <QSize>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace Zelk::Cooker {
class CookContext;
class GraphCooker;
} // namespace Zelk::Cooker
namespace Zelk::QLMDataControl {
class DataDescAccessor;
}
namespace Zelk::QLMData::Content {
struct PackagesList;
}
namespace Zelk::Font {
class FontDatabase;
}
namespace Zelk::ColorManagement {
class ColorManagementEngine;
}

namespace Dyx::DataRendering {

// The settings of one cook.
struct CookOptions
{
    // log2 of width and height; invalid keeps the cooker's 8 x 8.
    QSize outputSize;
    // (NoTile, NoTile) keeps the cooker's default tile.
    static constexpr int NoTile = 2147483647;
    int uvTile[2] = {NoTile, NoTile};
    std::optional<int> sizeLimit;
    std::optional<std::set<std::string>> exposedParameters;
    // Hears how many of the cook's stages (loading, optimising, writing) are done, when set.
    std::function<void(int done, int total)> onStage;
};

// The shared services one cook uses; each may be missing.
struct CookServices
{
    Zelk::QLMDataControl::DataDescAccessor* dataDescriptions = nullptr;
    QSharedPointer<Zelk::Font::FontDatabase> fontDatabase;
    Zelk::Data::DataPointerBox<Zelk::QLMData::Content::PackagesList> packagesRoot;
    std::shared_ptr<Zelk::ColorManagement::ColorManagementEngine> colorEngine;
};

// The assembly and the cooker that wrote it; a failed cook gives an empty assembly (and no
// cooker when a stage failed), with the records that say why (or the stage that failed).
struct [[nodiscard]] CookResult
{
    CookResult();
    CookResult(CookResult&&) noexcept;
    CookResult& operator=(CookResult&&) noexcept;
    ~CookResult();

    std::string assembly;
    std::uint32_t contentId = 0;
    // The diagnostics of error level (logged as they came), of a failed cook too.
    QStringList errors;
    // The cooker refers to its context for as long as it lives (writeDescription reports
    // through it): the context is kept here and outlives the cooker.
    std::unique_ptr<Zelk::Cooker::CookContext> context;
    std::unique_ptr<Zelk::Cooker::GraphCooker> cooker;
};

// Cooks the entries of the output list with the services registered in this process. Mode:
// the cooker's options word (rendering cooks with 3; 0x40 adds deterministic output).
[[nodiscard]] CookResult cookOutputs(Zelk::Cooker::OutList& outputs, const std::list<Zelk::Cooker::OutList::SuppliedOutput>* supplied,
                       const CookOptions& options, Zelk::Core::ObjectPathCache cache, int mode = 3);
// Runs the cooker's three stages with the given services; the cooker's diagnostics reach
// the "Cooker" log channel (relayed by level after a successful cook).
[[nodiscard]] CookResult runCooker(Zelk::Cooker::OutList& outputs, const std::list<Zelk::Cooker::OutList::SuppliedOutput>* supplied,
                     const CookOptions& options, Zelk::Core::ObjectPathCache cache, const CookServices& services,
                     int mode = 3);

} // namespace Dyx::DataRendering
