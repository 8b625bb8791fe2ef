#pragma once
// Reads a ".qlmasm" compiled assembly with the description beside it.

#include "package/io/importers/ImporterBase.h"

namespace Zelk::QLMDataControl {

// Reads a ".qlmasm" compiled assembly (any letter case) with the description of the same
// name beside it (".xml"): one compiled graph per described graph.
class QLMASMImporter : public ImporterBase
{
public:
    bool canImport(const QUrl& url) const override;
    Data::BaseObject* importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                 Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
