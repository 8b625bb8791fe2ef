#pragma once
// Writes evaluated MDL graphs as an MDLE file or as the materials of one MDL module.

#include "data/object/BaseObject.h"
#include "data/object/SecuredObject.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <string>
#include <vector>

namespace Zelk::Core {
class Msg;
}
namespace Zelk::IRay {
class Context;
}
namespace Zelk::QLMData::Content {
struct Package;
}
namespace Dyx::MDLData::Content {
struct MDLGraph;
}

namespace Dyx::MDLDataControl {

class MDLGraphController;

// Writes evaluated MDL graphs: one graph as an MDLE file, or every MDL graph of a package as
// the materials of one MDL module. Each export collects what it and the MDL runtime log
// into one root message (type 1 when written, 4 otherwise).
class MDLExporter
{
public:
    using PackageBox = Zelk::Data::DataPointerBox<Zelk::QLMData::Content::Package>;
    using GraphBox = Zelk::Data::DataPointerBox<MDLData::Content::MDLGraph>;
    using ObjectBox = Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>;

    // The context is not owned.
    explicit MDLExporter(Zelk::IRay::Context* context);
    ~MDLExporter();
    MDLExporter(const MDLExporter&) = delete;
    MDLExporter& operator=(const MDLExporter&) = delete;

    // True when the MDLE file was written. Logs on "MDLE Exporter".
    bool exportMDLE(MDLGraphController* graph, const QString& filePath);
    // True when the module file was written; exportedPath then holds its normalised path and
    // is left alone otherwise. Logs on "MDL Exporter".
    bool exportMDLPackage(QString& exportedPath, const PackageBox& package, const QString& modulePath);

    // The root messages of the last export (at most one).
    const QList<QSharedPointer<Zelk::Core::Msg>>& getMessages() const { return messages; }

    // The warning of a module-creation result code other than 0.
    static QString getResultText(int code);
    // The base name of the package's file, or its identifier when it has none.
    static QString getPackageModuleName(const PackageBox& package);
    // "<absolute folder>/<base name>.mdl", the base name made a module name that cannot
    // leave the folder (Zelk::IRay::toFileBaseName: "3-tone set" gives "module_3_tone_set",
    // an empty one "module").
    static QString makeMDLModuleFilePath(const QString& path);
    // Depth first in content order, folders at any depth.
    static std::vector<GraphBox> collectMDLGraphs(const PackageBox& package);
    // The identifiers of the folders and the graph from the package down, joined with "/";
    // empty for an object that is gone.
    static std::string getObjectPath(const ObjectBox& object);

private:
    Zelk::IRay::Context* context;
    QList<QSharedPointer<Zelk::Core::Msg>> messages;
};

} // namespace Dyx::MDLDataControl
