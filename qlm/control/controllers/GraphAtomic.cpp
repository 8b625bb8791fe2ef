/*
 * Supplies neutral answers for a graph atomic and a process-wide registry that finds atomics
 * through providers. The registry owns its providers and stores no atomics itself: each query is
 * passed on to them in the order they were added.
 */
#include "qlm/control/controllers/GraphAtomic.h"

#include "module/PluginDesc.h"

#include <QIconEngine>
#include <QPainter>

namespace Zelk::QLMDataControl {

namespace {

// Fills the target with the background, without outline, then paints the icon centred.
class BackgroundIconEngine : public QIconEngine
{
public:
    BackgroundIconEngine(QIcon icon, QColor background)
        : icon(std::move(icon))
        , background(std::move(background))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->fillRect(rect, background);
        icon.paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // QIcon clones its engine when a shared icon has to be detached, so the copy must carry both
    // the icon and the colour.
    QIconEngine* clone() const override { return new BackgroundIconEngine(icon, background); }

private:
    QIcon icon;
    QColor background;
};

} // namespace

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
    return QColor(Qt::black);
}

QColor GraphAtomic::getSecondColor() const
{
    // A default QColor is invalid, which callers can tell apart from the black of getColor.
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

QIcon GraphAtomic::getIcon() const
{
    return {};
}

QIcon GraphAtomic::getIconWithBackground(const QColor& background) const
{
    // QIcon takes ownership of the engine. The icon is fetched once, here; if it is empty, only
    // the background is painted.
    return QIcon(new BackgroundIconEngine(getIcon(), background));
}

GraphAtomicRegistry& GraphAtomicRegistry::instance()
{
    // Built on the first call, so it is ready even for code that registers providers during static
    // initialisation.
    static GraphAtomicRegistry registry;
    return registry;
}

void GraphAtomicRegistry::addProvider(std::unique_ptr<GraphAtomicProvider> provider)
{
    // Null providers are dropped here, which lets the query loops dereference without a test.
    if (provider)
        providers.push_back(std::move(provider));
}

QSharedPointer<GraphAtomic> GraphAtomicRegistry::getGraphAtomic(const QString& key) const
{
    // The first provider with an answer wins, so registration order decides when two know the same
    // key.
    for (const auto& provider : providers)
        if (QSharedPointer<GraphAtomic> atomic = provider->getGraphAtomic(key))
            return atomic;
    return {};
}

QList<QSharedPointer<GraphAtomic>> GraphAtomicRegistry::getGraphAtomics() const
{
    QList<QSharedPointer<GraphAtomic>> atomics;
    // The lists are joined without removing duplicates: an atomic offered by two providers appears
    // twice.
    for (const auto& provider : providers)
        atomics.append(provider->getGraphAtomics());
    return atomics;
}

} // namespace Zelk::QLMDataControl
