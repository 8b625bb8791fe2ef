/*
 * Renames the output "diffuse" to "basecolor" on graph instances that come from the PBR materials
 * of the library. The visitor is called for each instance, finds the file of its graph through the
 * uid in the instance's path and edits the output bridgings in place. renameDiffuseToBaseColor
 * runs it and then reports its count, if there is a message to add to.
 */
#include "control/updaters/packages/PackageUpdateRow.h"

#include "core/messages/Msg.h"
#include "package/content/graphs/CompNode.h"
#include "package/content/components/DataVisitor.h"
#include "package/content/Package.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

namespace {

const char* const packageDiffuseToBaseColorContext = "Zelk::QLMDataControl::PackageUpdaterDiffuseToBaseColor";

class DiffuseToBaseColorVisitor : public QLMData::DataVisitor
{
public:
    using DataVisitor::DataVisitor;

    unsigned int treated = 0;

protected:
    void visitCompInstance(QLMData::Content::CompInstance* instance) override
    {
        const unsigned int uid = PkgUrl::dependencyUid(QString::fromStdString(instance->path.value()));
        if (uid == 0)
            return; // a graph of the same package
        const QString filename = getDependencyFilename(uid);
        if (filename.isEmpty() || !filename.startsWith(QLatin1String("qlm://materials/pbr/")))
            return;
        for (Data::BaseObject* item : instance->outputBridgings) {
            auto* bridging = static_cast<QLMData::Content::OutputBridging*>(item);
            // Only the exact identifier is renamed; "Diffuse" or "diffuse2" would stay.
            if (bridging->identifier.value() == "diffuse")
                bridging->identifier.setValueWithoutHistory("basecolor");
        }
        ++treated;
    }
};

bool renameDiffuseToBaseColor(QLMData::Content::Package* package, const QString&,
                              const QSharedPointer<Core::Msg>& message, Core::ProgressCB*)
{
    // A null package gives false, whereas a package without matching instances gives true and adds
    // no message.
    if (!package)
        return false;
    DiffuseToBaseColorVisitor visitor(package, message);
    visitor.run(package, message);
    if (message && visitor.treated != 0)
        message->addChild(QCoreApplication::translate(packageDiffuseToBaseColorContext, "Node Instance changed: ") +
                              QString::number(visitor.treated),
                          Core::Msg::Info);
    return true;
}

} // namespace

const PackageUpdateRow diffuseToBaseColorUpdate{
    packageDiffuseToBaseColorContext, "Diffuse To BaseColor",
    "Rename node instance connector 'diffuse' to 'basecolor' for PBR graphs of the library", &renameDiffuseToBaseColor};

} // namespace Zelk::QLMDataControl
