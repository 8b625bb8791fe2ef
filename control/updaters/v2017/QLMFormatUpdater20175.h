#pragma once
// Splits the binary "scene" option of resources into one readable option per entry.

#include "control/updaters/framework/FormatUpdater.h"

#include <QMap>
#include <QStringList>
#include <QVariantMap>

namespace Zelk::QLMDataControl {

// Resources kept the settings of the 3D view and of baking in one option "scene" (Base64
// of a Qt variant map); replaces it by one readable option per entry, named "scene/" and
// the key, with indexed lists turned into entries keyed by name, vectors and colours into
// typed texts, and entries the new form does not need dropped. Options whose name begins
// with "bakingresource" get the prefix "baking/".
class QLMFormatUpdater20175 : public FormatUpdater
{
public:
    using FormatUpdater::FormatUpdater;

    QString name() const override;
    QString description() const override;

    // The readable texts of the entries of a decoded scene map, by their new keys.
    static QMap<QString, QString> sceneEntries(const QVariantMap& scene);
    // "word[n](a,b,...)" for 2 to 4 items, "list(...)" for more, the item alone for one.
    static QString formatValueList(const QStringList& items, const QString& typeWord, bool withCount);

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
