#pragma once
// The base of an entity's components: parameter ids, change signals, copies and hashes.

#include <QObject>

#include <cstdint>

namespace Zelk::SceneGraph {

class Entity;

// The base of the components an entity carries. Each concrete class has its own
// ParameterId, its own parameterChanged signal and a static getParameterName; setters emit
// only real changes (a NaN always counts as one), copyFrom takes over the parameters of a
// component of the same class, and hash folds the parameters in the class's order.
class EntityComponent : public QObject
{
    Q_OBJECT
public:
    EntityComponent() = default;
    ~EntityComponent() override = default;

    Entity* getEntity() const { return m_entity; }
    // Set by the entity that adopts the component; never reset.
    void setEntity(Entity* entity) { m_entity = entity; }

    // Does nothing for a component of an unrelated class.
    virtual void copyFrom(const EntityComponent& other) = 0;
    virtual std::uint64_t hash() const = 0;

private:
    Entity* m_entity = nullptr;
};

// Floating-point inequality: a NaN on either side is a change.
template<class T>
bool storeIfChanged(T& field, const T& value)
{
    if (!(field != value))
        return false;
    field = value;
    return true;
}

} // namespace Zelk::SceneGraph
