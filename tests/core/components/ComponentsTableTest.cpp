#include "core/components/ComponentsTable.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QStringList>

#include <functional>
#include <thread>

using Zelk::Core::ComponentsTable;

namespace {

class IGreeter
{
public:
    virtual ~IGreeter() = default;
    virtual QString greet() const = 0;
};

// A component whose destructor can run a check while the registry clears.
class Component : public QObject
{
public:
    explicit Component(QString name, std::function<void(Component*)> onDestroy = {})
        : name(std::move(name))
        , onDestroy(std::move(onDestroy))
    {
    }
    ~Component() override
    {
        if (onDestroy)
            onDestroy(this);
    }

    QString name;
    std::function<void(Component*)> onDestroy;
};

class OtherComponent : public QObject
{
};

class Greeter : public Component, public IGreeter
{
public:
    using Component::Component;
    QString greet() const override { return "hello " + name; }
};

class ComponentsTableTest : public ::testing::Test
{
protected:
    void SetUp() override { holder()->clear(); }
    void TearDown() override { holder()->clear(); }

    static ComponentsTable::Holder* holder() { return ComponentsTable::instance(); }

    static QStringList names(const QList<QSharedPointer<Component>>& list)
    {
        QStringList result;
        for (const auto& c : list)
            result.append(c->name);
        return result;
    }
};

TEST_F(ComponentsTableTest, EmptyRegistryFindsNothing)
{
    EXPECT_NE(ComponentsTable::instance(), nullptr);
    EXPECT_TRUE(ComponentsTable::get<Component>().isNull());
    EXPECT_TRUE(ComponentsTable::getAll<IGreeter>().isEmpty());
}

TEST_F(ComponentsTableTest, FirstRegisteredWinsUntilRemoved)
{
    auto a = holder()->add(new Component("a"));
    auto b = ComponentsTable::add(holder(), new Component("b"));
    holder()->add(new OtherComponent);

    EXPECT_EQ(ComponentsTable::get<Component>(), a);
    EXPECT_EQ(names(ComponentsTable::getAll<Component>()), QStringList({"a", "b"}));

    holder()->remove(a);
    EXPECT_EQ(ComponentsTable::get<Component>(), b);
    EXPECT_EQ(names(ComponentsTable::getAll<Component>()), QStringList({"b"}));
    // The caller's pointer still keeps the removed component alive.
    EXPECT_EQ(a->name, "a");
}

TEST_F(ComponentsTableTest, InterfaceIsFoundByCrossCast)
{
    holder()->add(new Component("plain"));
    holder()->add(new Greeter("world"));
    auto greeter = ComponentsTable::get<IGreeter>();
    ASSERT_FALSE(greeter.isNull());
    EXPECT_EQ(greeter->greet(), "hello world");
    EXPECT_EQ(ComponentsTable::getAll<QObject>().size(), 2);
}

TEST_F(ComponentsTableTest, LookupsSeeEveryChange)
{
    holder()->add(new Component("a"));
    EXPECT_EQ(ComponentsTable::getAll<IGreeter>().size(), 0);
    holder()->add(new Greeter("g1"));
    EXPECT_EQ(ComponentsTable::getAll<IGreeter>().size(), 1);
    holder()->add(new Greeter("g2"));
    EXPECT_EQ(ComponentsTable::getAll<IGreeter>().size(), 2);
    EXPECT_EQ(names(ComponentsTable::getAll<Component>()), QStringList({"a", "g1", "g2"}));
}

TEST_F(ComponentsTableTest, RemovingUnregisteredObjectOnlyMovesCounter)
{
    auto a = holder()->add(new Component("a"));
    ASSERT_EQ(ComponentsTable::get<Component>(), a);
    const int before = holder()->table.objectList()->modificationCount();

    auto stranger = QSharedPointer<Component>::create("stranger");
    holder()->remove(stranger);

    EXPECT_EQ(holder()->table.objectList()->modificationCount(), before + 1);
    EXPECT_EQ(holder()->table.objectList()->registeredObjects().size(), 1);
    EXPECT_EQ(ComponentsTable::get<Component>(), a);
}

TEST_F(ComponentsTableTest, ClearDestroysLastFirstWithRegistryUsable)
{
    QStringList destroyed;
    QStringList seenDuringB;
    auto record = [&](Component* self) { destroyed.append(self->name); };

    holder()->add(new Component("A", record));
    holder()->add(new Greeter("B", [&](Component* self) {
        record(self);
        auto first = ComponentsTable::get<Component>();
        seenDuringB.append(first ? first->name : "none");
        seenDuringB.append(ComponentsTable::get<IGreeter>() ? "B" : "no greeter");
        seenDuringB.append(ComponentsTable::get<OtherComponent>() ? "C" : "no C");
        // Another thread must be able to use the registry: the mutex is free here.
        std::thread other([&] { seenDuringB.append(ComponentsTable::get<Component>() ? "other" : "none"); });
        other.join();
    }));
    holder()->add(new OtherComponent);

    holder()->clear();

    EXPECT_EQ(destroyed, QStringList({"B", "A"}));
    EXPECT_EQ(seenDuringB, QStringList({"A", "no greeter", "no C", "other"}));
    EXPECT_TRUE(ComponentsTable::get<Component>().isNull());
    EXPECT_TRUE(holder()->table.objectList()->registeredObjects().isEmpty());
}

TEST_F(ComponentsTableTest, HeldObjectSurvivesClearButIsNotFound)
{
    auto kept = holder()->add(new Component("kept"));
    ASSERT_EQ(ComponentsTable::get<Component>(), kept);
    holder()->clear();
    EXPECT_EQ(kept->name, "kept");
    EXPECT_TRUE(ComponentsTable::get<Component>().isNull());

    auto later = holder()->add(new Component("later"));
    EXPECT_EQ(ComponentsTable::get<Component>(), later);
}

TEST_F(ComponentsTableTest, TableOperationsUnderHeldMutex)
{
    QMutexLocker lock(&holder()->mutex);
    auto a = holder()->table.add(new Component("a"));
    EXPECT_EQ(holder()->table.getFirst<Component>(), a);
    // The mutex is recursive: the locking forms work while it is held.
    EXPECT_EQ(ComponentsTable::get<Component>(), a);
    holder()->table.remove(a);
    EXPECT_TRUE(holder()->table.getFirst<Component>().isNull());
}

} // namespace
