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
};

} // namespace Zelk::QLMDataControl
