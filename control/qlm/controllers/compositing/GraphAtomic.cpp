/*
 * Gives the neutral answers of a graph atomic, which derived kinds override, and keeps the
 * registry that passes lookups and listings on to its providers. The registry owns its providers
 * and asks them in the order they were added.
 */
#include "control/qlm/controllers/compositing/GraphAtomic.h"

#include "module/PluginDesc.h"

namespace Zelk::QLMDataControl {

GraphAtomic::GraphAtomic(const QString& url)
    : url(url)
{
}

GraphAtomic::~GraphAtomic() = default;

QString GraphAtomic::getLabel() const
{
    return {};
}

QStringList GraphAtomic::getList() const
{
    return {};
}

QColor GraphAtomic::getColor() const
{
    // Black, built from its components: the named-colour constructor is not inline.
    return QColor(0, 0, 0);
}

QColor GraphAtomic::getSecondColor() const
{
    return {};
}

QString GraphAtomic::getDescription() const
{
    return {};
}

QString GraphAtomic::getKindName() const
{
    return {};
}

bool GraphAtomic::isPassThrough() const
{
    return false;
}

std::shared_ptr<Module::PluginDesc> GraphAtomic::getPluginDesc() const
{
    return {};
}

QString GraphAtomic::getIconPath() const
{
    return {};
}

GraphAtomicRegistry& GraphAtomicRegistry::instance()
{
    // Built on the first call, so providers can be added even during static initialisation.
    static GraphAtomicRegistry registry;
    return registry;
}

void GraphAtomicRegistry::addProvider(std::unique_ptr<GraphAtomicProvider> provider)
{
    // Null providers are dropped here because the loops below dereference each entry unchecked.
    if (provider)
        providers.push_back(std::move(provider));
}

QSharedPointer<GraphAtomic> GraphAtomicRegistry::getGraphAtomic(const QString& key) const
{
    // When two providers know the same key, the earlier one hides the later.
    for (const auto& provider : providers)
        if (QSharedPointer<GraphAtomic> atomic = provider->getGraphAtomic(key))
            return atomic;
    return {};
}

QList<QSharedPointer<GraphAtomic>> GraphAtomicRegistry::getGraphAtomics() const
{
    // Duplicates are kept, so an atomic hidden from lookup by key still appears in this list.
    QList<QSharedPointer<GraphAtomic>> atomics;
    for (const auto& provider : providers)
        atomics.append(provider->getGraphAtomics());
    return atomics;
}

} // namespace Zelk::QLMDataControl
