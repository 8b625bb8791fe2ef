/*
 * Checks the order in which Services fills the components table and the order in which it empties
 * it. For three selections of parts the test puts one object of its own in the table, constructs
 * the services, reads the table back as a list of short names, and hooks each object's destroyed
 * signal. Resetting the services must then release the objects in exactly the reverse order, the
 * test's own one last, and leave the table empty for the next round.
 */
#include "app/Services.h"
#include "core/commands/CommandManager.h"
#include "core/FontDatabase.h"
#include "core/components/ComponentsTable.h"
#include "core/urls/UrlAliasesMgr.h"
#include "package/content/components/QLMDataComponent.h"
#include "control/qlm/behaviors/DependenciesDictionary.h"
#include "rendering/EngineComponent.h"
#include "rendering/vumo/VumoComponent.h"

#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

using Zelk::Core::ComponentsTable;

// The casts come first because they also match derived classes, so the expected list does not
// depend on the names of those classes. What no cast matches falls back to the object name and
// then the class name, which is how the test's plain QObject reads as "earlier".
QString kindOf(const QSharedPointer<QObject>& object)
{
    if (object.dynamicCast<Zelk::Core::UrlAliasesMgr>())
        return QStringLiteral("aliases");
    if (object.dynamicCast<Zelk::Core::CommandManager>())
        return QStringLiteral("commands");
    if (object.dynamicCast<Dyx::DataRendering::EngineComponent>())
        return QStringLiteral("engine");
    if (object.dynamicCast<Zelk::VumoUtils::VumoComponent>())
        return QStringLiteral("render device");
    if (object.dynamicCast<Zelk::QLMDataControl::DependenciesDictionary>())
        return QStringLiteral("dictionary");
    if (object.dynamicCast<Zelk::QLMDataControl::QLMDataComponent>())
        return QStringLiteral("qlm data");
    if (object.dynamicCast<Zelk::Font::FontDatabase>())
        return QStringLiteral("fonts");
    // Unnamed components by their class.
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

TEST(Services, registersAfterEarlierComponentsAndReleasesEverythingLastFirst)
{
    // Teardown releases the application settings: keep them away from the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    // A runtime library that does not load (whatever runtime an earlier test of this program
    // left loaded): the MDL component is registered, its manager is not.
    const QString library = home.filePath(QStringLiteral("libmdl_sdk.so"));
    QFile notALibrary(library);
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.close();
    // In registration order, since the table's content is compared element by element; the reverse
    // of it is the expected release order.
    const QStringList everything{"earlier",
                                 "aliases",
                                 "commands",
                                 "Zelk::Data::DataModifierAsync",
                                 "Dyx::Editor::Components::IRay::Component",
                                 "Zelk::QLMDataControl::PackagesListManager",
                                 "dictionary",
                                 "Zelk::QLMDataControl::DependencyManager",
                                 "qlm data",
                                 "Zelk::QLMDataControl::DataNotifier",
                                 "fonts",
                                 "Dyx::DataRendering::GraphRenderManager",
                                 "render device",
                                 "engine",
                                 "Dyx::MDLData::MDLDataFactory",
                                 "Dyx::MDLDataControl::MDLDataComponent",
                                 "Dyx::MDLDataControl::MDLResources",
                                 "Dyx::MDLDataEvaluation::MDLGraphNodeEvaluatorCache",
                                 "Zelk::QLMDataControl::StoredSceneTiles"};
    // Removing names keeps the order of the rest: the full list has 19 entries, so the case
    // without the render device expects 18 and the compositing case 16.
    const auto without = [&everything](const QStringList& left) {
        QStringList kept = everything;
        for (const QString& kind : left)
            kept.removeOne(kind);
        return kept;
    };
    using Parts = Vornik::Services::Parts;
    const struct
    {
        Parts parts;
        QStringList components;
    } cases[] = {
        {Parts::Everything, everything},
        {Parts::WithoutRenderDevice, without({"render device"})},
        // The package services whole, the MDL components idle without their runtime.
        {Parts::CompositingRender, without({"Dyx::Editor::Components::IRay::Component", "render device", "engine"})},
    };
    for (const auto& c : cases) {
        auto* earlier = new QObject;
        earlier->setObjectName(QStringLiteral("earlier"));
        ComponentsTable::instance()->add(earlier);

        // Declared before the services, so it outlives them: the destroyed handlers append to it
        // while they are torn down.
        QStringList released;
        auto services = std::make_unique<Vornik::Services>(library.toStdString(), c.parts);
        QStringList registered;
        for (const QSharedPointer<QObject>& object : ComponentsTable::getAll<QObject>()) {
            const QString kind = kindOf(object);
            registered.append(kind);
            // The name is worked out now and captured by value, because destroyed is emitted from
            // the QObject destructor, when the derived part is gone and the casts in kindOf no
            // longer match.
            QObject::connect(object.data(), &QObject::destroyed, [&released, kind] { released.append(kind); });
        }
        EXPECT_EQ(registered, c.components) << int(c.parts);

        // The loop's pointers are gone by now, so the test holds no reference that would delay a
        // release.
        services.reset();
        QStringList reversed(c.components.rbegin(), c.components.rend());
        EXPECT_EQ(released, reversed) << int(c.parts);
        EXPECT_TRUE(ComponentsTable::getAll<QObject>().isEmpty());
        EXPECT_FALSE(ComponentsTable::get<Zelk::Core::UrlAliasesMgr>());
    }
}

} // namespace
