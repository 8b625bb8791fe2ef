#pragma once
// Reads ".qlmar" archives: the described compiled graphs of every content folder.

#include "package/io/importers/ImporterBase.h"

namespace Zelk::QLMDataControl {

// Reads ".qlmar" archives (any letter case): the described compiled graphs of every
// content folder, and its metadata.
class QLMARImporter : public ImporterBase
{
public:
    bool canImport(const QUrl& url) const override;
    Data::BaseObject* importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                 Core::ProgressCB* progress) const override;
    Data::BaseObject* importWithFindings(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                         Core::ProgressCB* progress, ImportFindings& findings) const override;

private:
    // The package; null with the reasons under message, refusalNamed set when the one line
    // names the archive and what is wrong with it.
    static Data::BaseObject* read(QIODevice* device, const QSharedPointer<Core::Msg>& message, bool& refusalNamed);
};

} // namespace Zelk::QLMDataControl
