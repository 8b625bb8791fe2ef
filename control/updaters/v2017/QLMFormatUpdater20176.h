#pragma once
// Splits the binary "psdExporter" option of graphs into one readable option per leaf.

#include "control/updaters/framework/FormatUpdater.h"

#include <QMap>
#include <QVariant>

namespace Zelk::QLMDataControl {

// Graphs kept the settings of the PSD exporter in one option "psdExporter" (Base64 of a
// nested Qt variant map: target file, layer stack, layers with image and mask data);
// replaces it by one readable option per leaf, named "psd/" and the flattened key path:
// layers numbered from 1, data URLs reduced to file names, version entries dropped, raw
// bytes and preview images as Base64.
class QLMFormatUpdater20176 : public FormatUpdater
{
public:
    using FormatUpdater::FormatUpdater;

    QString name() const override;
    QString description() const override;

    // The leaves of the exporter's nested map by their flattened keys.
    static QMap<QString, QVariant> flattenPsdExporter(const QVariantMap& exporter);

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
