#pragma once
// The atomic node kinds of compositing graphs: built-in filters, graph inputs and the output.

#include "control/qlm/controllers/compositing/GraphAtomic.h"

#include <memory>

namespace Zelk::QLMData::Desc {
class Filter;
}

namespace Zelk::QLMDataControl {

// One kind of atomic node of compositing graphs: a built-in filter (URL
// "graphatomic://compnode?uid=<filter type id>") or one of the fixed kinds, the three graph
// input kinds and the graph output ("graphatomic://compnode_inputcolor" ...). Immutable;
// every answer is read anew from the filter library.
class CompGraphAtomic : public GraphAtomic
{
public:
    enum Kind : int { Filter = 0, InputGrayscale = 1, InputColor = 2, InputNumeric = 3, Output = 4 };

    explicit CompGraphAtomic(const QLMData::Desc::Filter& filter);
    explicit CompGraphAtomic(Kind kind);

    static const char* scheme() { return "graphatomic"; }
    // The path is empty for Filter and for a value outside the fixed kinds.
    static QString urlOfKind(Kind kind);
    static QString urlOfFilter(const QLMData::Desc::Filter& filter);
    // The fixed kind of that exact path; Filter for any other text.
    static Kind kindFromName(const QString& path);
    // The help text of a fixed kind; empty for Filter and any other value.
    static QString getKindDescription(Kind kind);
    static std::shared_ptr<QLMData::Desc::Filter> getFilterDesc(unsigned int filterId);
    // Null when the URL names no compositing atomic (alias and path compared exactly), or is a
    // Filter URL whose "uid" query is absent or no number.
    static QSharedPointer<GraphAtomic> fromUrl(const QString& url);
    // Null when no filter description has that id.
    static QSharedPointer<GraphAtomic> createFilterAtomic(unsigned int filterId);
    static QSharedPointer<GraphAtomic> createInputGrayscale();
    static QSharedPointer<GraphAtomic> createInputColor();
    static QSharedPointer<GraphAtomic> createInputNumeric();
    static QSharedPointer<GraphAtomic> createOutput();
    // The insertable filters, by type id.
    static QList<QSharedPointer<GraphAtomic>> getFilterAtomics();
    // The filter atomics, then Input Color, Input Grayscale, Input Value and Output.
    static QList<QSharedPointer<GraphAtomic>> getAllAtomics();

    unsigned int getFilterId() const { return filterId; }
    Kind getKind() const { return kind; }
    // The icon's file name in the icon resources; empty when the kind has none.
    QString getIconFileName() const;

    QString getLabel() const override;
    QStringList getList() const override;
    QColor getColor() const override;
    QString getDescription() const override;
    QString getKindName() const override;
    bool isPassThrough() const override;
    // A fresh description on every call: the kind's inputs and outputs with their types.
    std::shared_ptr<Module::PluginDesc> getPluginDesc() const override;
    QString getIconPath() const override;

private:
    // The filter id is a Filter URL's "uid" query, as fromUrl read it.
    CompGraphAtomic(const QString& url, Kind kind, unsigned int filterId);

    unsigned int filterId = 0;
    Kind kind = Filter;
};

} // namespace Zelk::QLMDataControl
