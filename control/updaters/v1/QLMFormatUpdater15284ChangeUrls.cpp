/*
 * Applies two rule tables to a package document: one to the file names of its dependencies, the
 * other to the paths of its component instances. Both tables describe the same renames, so a name
 * added to one needs its counterpart in the other, or an instance would name a graph under a
 * different name than its package file.
 */
#include "control/updaters/v1/QLMFormatUpdater15284ChangeUrls.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

constexpr const char* format15284ChangeUrlsContext = "Dyx::Core::QLMFormatUpdater15284ChangeUrls";

} // namespace

QString QLMFormatUpdater15284ChangeUrls::name() const
{
    return QCoreApplication::translate(format15284ChangeUrlsContext, "Aliased URl format Fix");
}

QString QLMFormatUpdater15284ChangeUrls::description() const
{
    return QCoreApplication::translate(format15284ChangeUrlsContext, "Fix wrong formated aliased url");
}

PackageDom::Rules QLMFormatUpdater15284ChangeUrls::fileUrlRules()
{
    // A dependency names the package file and nothing more, so the whole value is matched.
    return {
        {QStringLiteral("qlm://materials/pbr/concrete_06.qlm"),
         QStringLiteral("qlm://materials/pbr/classic_brown_concrete.qlm"), PackageDom::Exact},
        {QStringLiteral("qlm://materials/pbr/concrete_08.qlm"),
         QStringLiteral("qlm://materials/pbr/rough_concrete_with_lines.qlm"), PackageDom::Exact},
        {QStringLiteral("qlm://materials/pbr/tiles_11.qlm"), QStringLiteral("qlm://materials/pbr/tiles_011.qlm"),
         PackageDom::Exact},
    };
}

PackageDom::Rules QLMFormatUpdater15284ChangeUrls::instanceUrlRules()
{
    return {
        {QStringLiteral("pkg://concrete_06?"), QStringLiteral("pkg://classic_brown_concrete?"), PackageDom::Prefix},
        {QStringLiteral("pkg://concrete_08?"), QStringLiteral("pkg://rough_concrete_with_lines?"), PackageDom::Prefix},
        {QStringLiteral("pkg://tiles_11?"), QStringLiteral("pkg://tiles_011?"), PackageDom::Prefix},
    };
}

bool QLMFormatUpdater15284ChangeUrls::transform(QDomDocument& document, const QSharedPointer<Core::Msg>&,
                                                Core::ProgressCB*) const
{
    const PackageDom dom(&document);
    const bool filesChanged = PackageDom::replaceValues(dom.dependencyFileNameElements(), fileUrlRules());
    // Kept as a statement of its own so that it also runs when the file names have changed; both
    // replacements are needed.
    const bool instancesChanged = PackageDom::replaceValues(dom.compInstancePathValueElements(), instanceUrlRules());
    return filesChanged || instancesChanged;
}

} // namespace Zelk::QLMDataControl
