#include "app/Services.h"
#include "core/CommandManager.h"
#include "core/ComponentsTable.h"
#include "core/UrlAliasesMgr.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <gtest/gtest.h>

namespace {

using Zelk::Core::ComponentsTable;

QString kindOf(const QSharedPointer<QObject>& object)
{
    if (object.dynamicCast<Zelk::Core::UrlAliasesMgr>())
        return QStringLiteral("aliases");
    if (object.dynamicCast<Zelk::Core::CommandManager>())
        return QStringLiteral("commands");
    return object->objectName();
}

TEST(Services, registersAfterEarlierComponentsAndReleasesEverythingLastFirst)
{
    // Teardown releases the application settings: keep them away from the user's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());

    auto* earlier = new QObject;
    earlier->setObjectName(QStringLiteral("earlier"));
    ComponentsTable::instance()->add(earlier);

    QStringList released;
    auto services = std::make_unique<Vornik::Services>();
    QStringList registered;
    for (const QSharedPointer<QObject>& object : ComponentsTable::getAll<QObject>()) {
        const QString kind = kindOf(object);
        registered.append(kind);
        QObject::connect(object.data(), &QObject::destroyed, [&released, kind] { released.append(kind); });
    }
    EXPECT_EQ(registered, (QStringList{"earlier", "aliases", "commands"}));

    services.reset();
    EXPECT_EQ(released, (QStringList{"commands", "aliases", "earlier"}));
    EXPECT_TRUE(ComponentsTable::getAll<QObject>().isEmpty());
    EXPECT_FALSE(ComponentsTable::get<Zelk::Core::UrlAliasesMgr>());
}

} // namespace
