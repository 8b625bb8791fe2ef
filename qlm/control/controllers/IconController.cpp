/*
 * Keeps a graph's icon as text in the data tree and converts it to and from images. Writing goes
 * from image to PNG, compression and base64; reading takes the same steps backwards. Messages
 * about the icon come in through the listener and leave as iconChangedSignal.
 */
#include "qlm/control/controllers/IconController.h"

#include "core/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "qlm/content/ResourceFiles.h"
#include "qlm/control/resources/ResourceResolver.h"

#include <QBuffer>

namespace Zelk::QLMDataControl {

IconController::IconController(const IconBox& icon)
    : icon(icon)
{
    // Connected before it is attached, so no message can arrive while the listener has no target.
    // The icon handle must be set, as it is dereferenced next.
    listener.connect(this, &IconController::onIconDataMessage);
    icon->addListener(&listener);
}

IconController::~IconController() = default;

void IconController::setImage(const QImage& image)
{
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    modifier->modify(
        [this, image](Data::ModificationContext& context) {
            // Looked up inside the modification, because the icon may have gone since the request
            // was made.
            QLMData::Content::Icon* target = icon.get();
            if (!target)
                return true;
            // A null image means "no icon": text, length and format are reset together so that
            // they stay consistent.
            if (image.isNull()) {
                target->strdata.setValue(context, std::string());
                target->datalength.setValue(context, 0u);
                target->format.setValue(context, std::string());
                return true;
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "png");
            target->strdata.setValue(context, QLMData::compressData(png).toBase64().toStdString());
            // This is the PNG's size before compression and base64: a 3000-byte PNG stores 3000,
            // whatever the length of the text.
            target->datalength.setValue(context, static_cast<unsigned int>(png.size()));
            target->format.setValue(context, std::string("png"));
            return true;
        },
        tr("Change graph icon"), QString());
}

QImage IconController::getImage() const
{
    const QByteArray bytes = getImageData();
    if (bytes.isEmpty())
        return QImage();
    QImage image;
    // The format is detected from the bytes, not from the stored format field; data that cannot be
    // read leaves the image null.
    image.loadFromData(bytes);
    return image;
}

QByteArray IconController::getImageData() const
{
    if (!icon || icon->strdata.value().empty())
        return QByteArray();
    const std::string& text = icon->strdata.value();
    return uncompressData(QByteArray::fromBase64(QByteArray(text.data(), static_cast<qsizetype>(text.size()))));
}

void IconController::onIconDataMessage(const Data::DataMessage&)
{
    emit iconChangedSignal();
}

} // namespace Zelk::QLMDataControl
