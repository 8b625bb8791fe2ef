#pragma once
// What the three package importers share: compatibility, version and file devices.

#include "package/io/ReadingExtensions.h"

#include <QObject>

namespace Zelk::QLMDataControl {

// What the three importers share: compatible with every reader, version 3.0.0.0, a QFile
// for "file" URLs and nothing for other schemes.
class ImporterBase : public QObject, public IQuelmDataImporter
{
public:
    bool isCompatible(const Core::Version& readerVersion) const override;
    QIODevice* createDevice(const QUrl& url) const override;
    Core::Version getVersion() const override;

protected:
    // Whether the URL text ends with the suffix, in any letter case.
    static bool urlEndsWith(const QUrl& url, const QString& suffix, Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive);
};

} // namespace Zelk::QLMDataControl
