#pragma once

// The MDL data factory registered for the length of a test, and the fixture packages of
// tests/data/mdl_graph.

#include "core/components/ComponentsTable.h"
#include "package/mdl/MDLDataFactory.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QString>

namespace MdlContentTest {

// Package content reaches the MDL graphs through the factories of the component registry.
class RegisteredFactory
{
public:
    RegisteredFactory()
        : m_factory(Zelk::Core::ComponentsTable::instance()->add(new Dyx::MDLData::MDLDataFactory))
    {
    }
    ~RegisteredFactory() { Zelk::Core::ComponentsTable::instance()->remove(m_factory); }
    RegisteredFactory(const RegisteredFactory&) = delete;
    RegisteredFactory& operator=(const RegisteredFactory&) = delete;

private:
    QSharedPointer<Dyx::MDLData::MDLDataFactory> m_factory;
};

// The text of a fixture below tests/data/mdl_graph; empty when it cannot be read.
inline QString fixture(const QString& name)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/mdl_graph/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace MdlContentTest
