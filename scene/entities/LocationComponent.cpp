/*
 * Keeps a tree of locations and works out their global matrices on demand. Setters that change a
 * transform or the parent drop the cached results of the location and everything below it;
 * getGlobalTransforms later refills a cache, asking the parent for its own list first. Parent and
 * sibling pointers do not own anything, so the destructor unlinks the location on both sides. Any
 * new code that changes an input of the global matrices must call invalidateGlobalTransform too.
 */
#include "scene/entities/LocationComponent.h"

#include "core/log/Log.h"
#include "scene/entities/Hashing.h"

namespace Zelk::SceneGraph {

namespace {

const Zelk::Core::Log::ChannelLogger locationLog("SceneGraph");

// Exact element comparison: a NaN element never equals.
bool sameMatrix(const Eigen::Matrix4f& a, const Eigen::Matrix4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(a.data()[i] == b.data()[i]))
            return false;
    return true;
}

} // namespace

// Eigen leaves a fixed-size matrix uninitialised by default, so the identity is set explicitly.
LocationComponent::LocationComponent()
    : m_localTransform(Eigen::Matrix4f::Identity()), m_geometricTransform(Eigen::Matrix4f::Identity())
{
}

LocationComponent::~LocationComponent()
{
    // Each call unlinks the current first child and moves m_firstChild on, which ends the loop.
    // The children are not deleted.
    while (m_firstChild)
        m_firstChild->setParentLocation(nullptr);
    // Without this the parent's child list would keep a pointer to a destroyed location.
    setParentLocation(nullptr);
}

void LocationComponent::setLocalTransform(const Eigen::Matrix4f& transform)
{
    if (sameMatrix(m_localTransform, transform))
        return;
    m_localTransform = transform;
    // Must precede the signal, or a slot asking for a global transform would get the old cached
    // one.
    invalidateGlobalTransform();
    emit parameterChanged(LocalTransform);
}

void LocationComponent::setGeometricTransform(const Eigen::Matrix4f& transform)
{
    if (sameMatrix(m_geometricTransform, transform))
        return;
    m_geometricTransform = transform;
    invalidateGlobalTransform();
    emit parameterChanged(GeometricTransform);
}

bool LocationComponent::isSelfOrAncestorOf(const LocationComponent* location) const
{
    // Climbs from the given location to its root, so the cost is the depth and not the size of the
    // subtree. Null gives false.
    for (; location; location = location->m_parent)
        if (location == this)
            return true;
    return false;
}

void LocationComponent::setParentLocation(LocationComponent* parent)
{
    if (parent == m_parent)
        return;
    // With A above B above C, making C the parent of A climbs C, B, A and finds A. The call then
    // returns with the tree unchanged and no signal.
    if (parent && isSelfOrAncestorOf(parent)) {
        locationLog.warning("Can't set a parent location that would make a cycle");
        return;
    }
    // The old parent must unlink the child while m_parent still points to it; afterwards its list
    // could no longer be reached from here.
    if (m_parent)
        m_parent->detachChild(this);
    m_parent = parent;
    invalidateGlobalTransform();
    if (parent)
        parent->attachChild(this);
    emit parameterChanged(Parent);
}

void LocationComponent::attachChild(LocationComponent* child)
{
    // Expects a child whose sibling links are null, as construction or detachChild leaves them.
    // Its previous link stays null because it becomes the head.
    child->m_nextSibling = m_firstChild;
    if (m_firstChild)
        m_firstChild->m_previousSibling = child;
    m_firstChild = child;
}

void LocationComponent::detachChild(LocationComponent* child)
{
    // The head moves on first, then the neighbours are joined. Removing B from the list C, B, A
    // leaves the head at C, with C and A pointing at each other.
    if (m_firstChild == child)
        m_firstChild = child->m_nextSibling;
    if (child->m_previousSibling)
        child->m_previousSibling->m_nextSibling = child->m_nextSibling;
    if (child->m_nextSibling)
        child->m_nextSibling->m_previousSibling = child->m_previousSibling;
    // Stale links would corrupt the next list this child is attached to.
    child->m_previousSibling = nullptr;
    child->m_nextSibling = nullptr;
}

void LocationComponent::setInstanceTransforms(std::vector<Eigen::Matrix4f> transforms)
{
    m_instanceTransforms = std::move(transforms);
    invalidateGlobalTransform();
}

void LocationComponent::forEachChild(const std::function<bool(LocationComponent*)>& visitor) const
{
    // The next link is read after the visitor returns, so the visitor must not reparent or destroy
    // the child it is given. Use getChildren for that: it returns a separate list.
    for (LocationComponent* child = m_firstChild; child; child = child->m_nextSibling)
        if (!visitor(child))
            return;
}

std::vector<LocationComponent*> LocationComponent::getChildren() const
{
    std::vector<LocationComponent*> children;
    for (LocationComponent* child = m_firstChild; child; child = child->m_nextSibling)
        children.push_back(child);
    return children;
}

void LocationComponent::invalidateGlobalTransform()
{
    m_withGeometric.valid = false;
    m_withoutGeometric.valid = false;
    for (LocationComponent* child = m_firstChild; child; child = child->m_nextSibling)
        child->invalidateGlobalTransform();
}

const std::vector<Eigen::Matrix4f>& LocationComponent::getGlobalTransforms(bool withGeometricTransform)
{
    GlobalTransformCache& cache = withGeometricTransform ? m_withGeometric : m_withoutGeometric;
    if (cache.valid)
        return cache.transforms;
    cache.valid = true;
    cache.transforms.clear();
    const Eigen::Matrix4f& local = m_localTransform;
    const Eigen::Matrix4f& geometric = m_geometricTransform;
    auto append = [&](const Eigen::Matrix4f& m) {
        cache.transforms.push_back(withGeometricTransform ? Eigen::Matrix4f(m * geometric) : m);
    };
    if (m_parent) {
        // A matrix takes 64 bytes, so a filled cache of a non-root location reserves about 640 kB.
        // clear keeps the capacity, so refills reuse it.
        if (cache.transforms.capacity() < 10000)
            cache.transforms.reserve(10000);
        // A parent's geometric transform never reaches its children.
        const std::vector<Eigen::Matrix4f>& parents = m_parent->getGlobalTransforms(false);
        // An empty instance list acts like a single identity instance.
        if (m_instanceTransforms.empty()) {
            for (const Eigen::Matrix4f& g : parents)
                append(g * local);
        } else {
            // Instances form the outer loop: with 2 instances and 3 parent matrices, entry 4 is
            // instance 1 under parent matrix 1, counting from 0.
            for (const Eigen::Matrix4f& instance : m_instanceTransforms) {
                const Eigen::Matrix4f m = local * instance;
                for (const Eigen::Matrix4f& g : parents)
                    append(g * m);
            }
        }
    } else if (m_instanceTransforms.empty()) {
        append(local);
    } else {
        for (const Eigen::Matrix4f& instance : m_instanceTransforms)
            append(local * instance);
    }
    return cache.transforms;
}

const Eigen::Matrix4f& LocationComponent::getGlobalTransform(bool withGeometricTransform)
{
    // The list has at least one entry: a root adds its local matrix or one per instance, and a
    // child adds at least one for each parent entry.
    return getGlobalTransforms(withGeometricTransform).front();
}

const char* LocationComponent::getParameterName(ParameterId id)
{
    switch (id) {
    case All: return "all";
    case Parent: return "parent";
    case LocalTransform: return "local_transform";
    case GeometricTransform: return "geometric_transform";
    }
    return "";
}

void LocationComponent::copyFrom(const EntityComponent& other)
{
    const auto* location = dynamic_cast<const LocationComponent*>(&other);
    if (!location)
        return;
    // The parent is not copied, so the location keeps its place in the tree.
    setLocalTransform(location->m_localTransform);
    setGeometricTransform(location->m_geometricTransform);
    setInstanceTransforms(location->m_instanceTransforms);
}

std::uint64_t LocationComponent::hash() const
{
    std::uint64_t seed = 0;
    hashCombineInto(seed, hashMatrix(m_localTransform));
    hashCombineInto(seed, hashMatrix(m_geometricTransform));
    // The parent counts by address, so the hash can differ between runs and between copies placed
    // under different parents.
    hashCombineInto(seed, hashPointer(m_parent));
    for (const Eigen::Matrix4f& instance : m_instanceTransforms)
        hashCombineInto(seed, hashMatrix(instance));
    return seed;
}

} // namespace Zelk::SceneGraph
