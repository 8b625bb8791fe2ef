#pragma once
// Reads ".qlm" package files and their autosave copies with the generic XML reader.

#include "package/io/importers/ImporterBase.h"

namespace Zelk::Data {
class XmlDataReader;
}

namespace Zelk::QLMDataControl {

// Reads ".qlm" package files (any letter case) and their ".qlm.zelkautosave" copies
// (exact case) with the generic XML reader of the data model.
class QLMImporter : public ImporterBase
{
public:
    bool canImport(const QUrl& url) const override;
    Data::BaseObject* importData(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                 Core::ProgressCB* progress) const override;
    Data::BaseObject* importWithFindings(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                         Core::ProgressCB* progress, ImportFindings& findings) const override;

private:
    // Fills findings as it reads when they are given.
    static Data::BaseObject* read(QIODevice* device, const QSharedPointer<Core::Msg>& message,
                                  Core::ProgressCB* progress, ImportFindings* findings);
    // One line for each element the read passed over; false when any was.
    static bool nameSkippedElements(const Data::XmlDataReader& reader, QIODevice& device,
                                    const QSharedPointer<Core::Msg>& message);
};

} // namespace Zelk::QLMDataControl
