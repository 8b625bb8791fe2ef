#pragma once
// Replaces the 0x1F separators of old font data, which XML does not allow, by "|".

#include "package/io/BaseUpdater.h"
#include "package/io/UpdaterRegistrations.h"

namespace Zelk::QLMDataControl {

// Older packages separated the fields of their font data with the byte 0x1F, which XML
// text does not allow; replaces every such byte of the raw text by "|" before anything
// parses it.
class QLMFormatUpdater20104 : public BaseUpdater<Core::Extensions::IDataFormatUpdater>
{
public:
    explicit QLMFormatUpdater20104(const UpdaterRecord& record);

    QString name() const override;
    QString description() const override;
    uint8_t options() const override { return m_options; }
    bool accepts(const Core::Extensions::IDataImporter* importer) const override;
    // Rewrites the text in place (same length) and reopens the device in its former mode;
    // false without a device or when no byte could be written (an empty text).
    bool update(QIODevice* device, const QSharedPointer<Core::Msg>& message, Core::ProgressCB* progress) const override;

private:
    uint8_t m_options;
};

} // namespace Zelk::QLMDataControl
