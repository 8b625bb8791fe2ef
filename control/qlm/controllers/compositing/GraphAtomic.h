#pragma once
// The description of one atomic node kind a graph offers, addressed by a URL.

#include <QColor>
#include <QIcon>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace Zelk::Module {
class PluginDesc;
}

namespace Zelk::QLMDataControl {

// The description of one atomic node kind a graph offers (an input, an output, an atomic
// filter), addressed by a URL. The base answers empty values; graph kinds derive from it.
class GraphAtomic
{
public:
    explicit GraphAtomic(const QString& url);
    virtual ~GraphAtomic();
    GraphAtomic(const GraphAtomic&) = delete;
    GraphAtomic& operator=(const GraphAtomic&) = delete;

    QString getUrl() const { return url; }

    virtual QString getLabel() const;
    virtual QStringList getList() const;
    // Black unless a kind says otherwise.
    virtual QColor getColor() const;
    // Invalid unless a kind says otherwise.
    virtual QColor getSecondColor() const;
    virtual QString getDescription() const;
    virtual QString getKindName() const;
    virtual bool isPassThrough() const;
    virtual std::shared_ptr<Module::PluginDesc> getPluginDesc() const;
    // The file (a Qt resource path) of the kind's icon; empty when it has none.
    virtual QString getIconPath() const;

    // Icons are drawn with Qt Gui: these two are defined in vornik_control_qlm_gui
    // (control/qlm/gui/), which only the programs that draw them link.
    // The icon of getIconPath(); null when there is none.
    QIcon getIcon() const;
    // The icon painted centred over a rectangle filled with the background colour.
    QIcon getIconWithBackground(const QColor& background) const;

private:
    QString url;
};

// A source of graph atomics.
class GraphAtomicProvider
{
public:
    virtual ~GraphAtomicProvider() = default;
    // Empty when the provider has no atomic for the key.
    virtual QSharedPointer<GraphAtomic> getGraphAtomic(const QString& key) const = 0;
    virtual QList<QSharedPointer<GraphAtomic>> getGraphAtomics() const = 0;
};

// The process-wide list of providers, asked in registration order. This program registers
// none of its own.
class GraphAtomicRegistry
{
public:
    static GraphAtomicRegistry& instance();

    void addProvider(std::unique_ptr<GraphAtomicProvider> provider);
    // The first provider's non-empty answer; empty when none has one.
    QSharedPointer<GraphAtomic> getGraphAtomic(const QString& key) const;
    // Every provider's atomics, in registration order.
    QList<QSharedPointer<GraphAtomic>> getGraphAtomics() const;

private:
    std::vector<std::unique_ptr<GraphAtomicProvider>> providers;
};

} // namespace Zelk::QLMDataControl
