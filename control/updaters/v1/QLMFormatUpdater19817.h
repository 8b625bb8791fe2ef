#pragma once
// Marks the package format of the sixth application generation; changes no text.

#include "package/io/BaseUpdater.h"
#include "package/io/UpdaterRegistrations.h"

namespace Zelk::QLMDataControl {

// Changes no text: it marks the package format of the sixth application generation, so
// every older package read through the chain ends at least at its version.
class QLMFormatUpdater19817 : public BaseUpdater<Core::Extensions::IDataFormatUpdater>
{
public:
    explicit QLMFormatUpdater19817(const UpdaterRecord& record);

    QString name() const override;
    QString description() const override;
    uint8_t options() const override { return m_options; }
    bool accepts(const Core::Extensions::IDataImporter* importer) const override;
    bool update(QIODevice* device, const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const override;

private:
    uint8_t m_options;
};

} // namespace Zelk::QLMDataControl
