#pragma once
// The command that distils an MDL graph's material to a target model and writes its baked maps.

#include "app/QLMGraphAction.h"
#include "mdl/wrapper/distillation/DistilledMaterial.h"

#include <cstdint>

namespace Vornik {

// Distils the material of one MDL graph of a QLM package to a target material model and
// writes the baked maps as image files.
class ActionQLMGraphDistill : public QLMGraphAction
{
public:
    static constexpr const char* defaultTarget = "ue4";

    ActionQLMGraphDistill();

    QString name() const override;
    QString description() const override;

protected:
    void logExtraParameters(const Zelk::Core::Log::ChannelLogger& channel, const QString& indent) override;
    void addOptions(QCommandLineParser& parser) override;
    int readOptions(const QCommandLineParser& parser) override;
    bool executeOnPackages(Services* services, Zelk::IRay::Context*& context,
                           const Zelk::Core::Log::ChannelLogger& channel,
                           const QList<Zelk::QLMDataControl::PackageDependencyRef>& packages) override;

private:
    // Writes every baked map of the material into the output folder; false when one failed to
    // save (after the count of those that failed, when there were several maps).
    bool saveMaps(const Zelk::IRay::DistilledMaterial& distilled, const Zelk::Core::Log::ChannelLogger& channel);
    // Records the maps the run wrote in the output folder, so that the next distil there removes
    // those it no longer writes (a map edited since stays, with a warning); false when the
    // record cannot be written.
    bool recordPlacedMaps(const Zelk::Core::Log::ChannelLogger& channel) const;

    std::unique_ptr<QCommandLineOption> targetOption;
    std::unique_ptr<QCommandLineOption> sizeOption;
    // One of the known targets once the options are read.
    QString target;
    // The side of the baked maps in texels.
    std::uint32_t bakeSize = Zelk::IRay::DistilledMaterial::BakeRequest::defaultSide;
    // The file names of the maps written, in the output folder.
    std::vector<std::string> placedMaps;
};

} // namespace Vornik
