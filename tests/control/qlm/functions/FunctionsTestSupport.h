#pragma once
// The fixture of the function graph tests: a package of tests/data/qlm/functions opened at its
// function graphs.

#include "../ControlTestSupport.h"

#include "core/messages/Msg.h"
#include "package/content/graphs/Function.h"
#include "control/qlm/urls/PkgUrl.h"
#include "control/qlm/controllers/functions/FuncGraphController.h"
#include "control/qlm/controllers/functions/FuncNodeController.h"
#include "control/qlm/controllers/graphs/GraphControllerListener.h"
#include "package/io/importers/QLMImporter.h"

#include <QCoreApplication>
#include <QFile>
#include <QEvent>

namespace VornikTest {

// Opens a package of tests/data/qlm/functions and reaches its function graphs.
class FunctionsTest : public ControlTest
{
protected:
    PackageBox openFunctions(const QString& file, const std::string& identifier)
    {
        Refs loaded;
        const QString path = QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("qlm/functions/") + file);
        EXPECT_EQ(load(loaded, {path}), 0) << path.toStdString();
        package = openPackage(identifier);
        commands.clear();
        return package;
    }

    // Opens the package of functions as an edit leaves them: graphs whose generic nodes meet no
    // type, cycles, calls of missing functions, which a package read refuses (each input is
    // linked, each node of one type) and the controllers meet while a graph is edited. The
    // file is imported and registered as it stands.
    PackageBox openUnfinished(const QString& file, const std::string& identifier)
    {
        QFile text(QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("qlm/functions/") + file));
        EXPECT_TRUE(text.open(QIODevice::ReadOnly)) << text.fileName().toStdString();
        text.setObjectName(text.fileName());
        auto* read = dynamic_cast<Zelk::QLMData::Content::Package*>(
            Zelk::QLMDataControl::QLMImporter().importData(&text, QSharedPointer<Zelk::Core::Msg>::create(), nullptr));
        EXPECT_TRUE(read) << text.fileName().toStdString();
        if (read)
            manager->registerPackages({{0, text.fileName(), PackageBox(read), {}}});
        package = openPackage(identifier);
        commands.clear();
        return package;
    }

    Zelk::Data::BaseObject* resolve(const std::string& path) const
    {
        return Zelk::QLMDataControl::PkgUrl::resolve(package.get(), QStringLiteral("pkg:///") + QString::fromStdString(path)).get();
    }

    // The controller of a package function's graph.
    Zelk::QLMDataControl::FuncGraphController* functionGraph(const std::string& path) const
    {
        auto* function = dynamic_cast<Zelk::QLMData::Content::Function*>(resolve(path));
        auto* graph = function ? function->paramValue.valueAs<Zelk::QLMData::Content::FuncGraph>() : nullptr;
        return graph ? Zelk::QLMDataControl::GraphControllerListener::sGetFuncGraphController(
                           Zelk::Data::DataPointerBox<Zelk::Data::BaseObject>(graph))
                     : nullptr;
    }

    static Zelk::QLMDataControl::FuncNodeController* node(const Zelk::QLMDataControl::GraphController& graph,
                                                          unsigned int uid)
    {
        return dynamic_cast<Zelk::QLMDataControl::FuncNodeController*>(graph.getNodeController(uid));
    }

    // Removed node controllers are deleted after the dispatch.
    static void flushDeletions() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    PackageBox package;
};

} // namespace VornikTest
