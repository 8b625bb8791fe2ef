#pragma once

#include "package/io/importers/ImporterBase.h"

namespace Zelk::QLMDataControl {

// Reads ".qlm" package files (any letter case) and their ".qlm.zelkautosave" copies
// (exact case) with the generic XML reader of the data model.
class QLMImporter : public ImporterBase
{
public:
    bool canImport(const QUrl& url) const override;
    Data::BaseObject* importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                 Core::ProgressCB* progress) const override;
    Data::BaseObject* importWithFilePaths(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                          Core::ProgressCB* progress, Data::FilePathAttributes& filePaths) const override;

private:
    // Collects the file paths as it reads when filePaths is given.
    static Data::BaseObject* read(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                  Core::ProgressCB* progress, Data::FilePathAttributes* filePaths);
};

} // namespace Zelk::QLMDataControl
