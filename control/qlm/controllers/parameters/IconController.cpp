/*
 * Turns the stored icon text back into PNG bytes on request and passes data messages about the
 * icon on as iconChangedSignal, so a view needs only that signal to know when to read again.
 */
#include "control/qlm/controllers/parameters/IconController.h"

#include "package/content/resources/ResourceFiles.h"
#include "control/qlm/resources/ResourceResolver.h"

namespace Zelk::QLMDataControl {

IconController::IconController(const IconBox& icon)
    : icon(icon)
{
    listener.connect(this, &IconController::onIconDataMessage);
    icon->addListener(&listener);
}

IconController::~IconController() = default;

QByteArray IconController::getImageData() const
{
    if (!icon || icon->strdata.value().empty())
        return QByteArray();
    const std::string& text = icon->strdata.value();
    // Base64 has to be undone first, because decompression works on the raw bytes.
    return uncompressData(QByteArray::fromBase64(QByteArray(text.data(), static_cast<qsizetype>(text.size()))));
}

void IconController::onIconDataMessage(const Data::DataMessage&)
{
    emit iconChangedSignal();
}

} // namespace Zelk::QLMDataControl
