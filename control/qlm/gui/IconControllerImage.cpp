// The icon controller's image side, drawn with Qt Gui.
#include "control/qlm/controllers/parameters/IconController.h"

#include "core/components/ComponentsTable.h"
#include "data/modification/DataModifierAsync.h"
#include "data/modification/ModificationContext.h"
#include "package/content/resources/ResourceFiles.h"

#include <QBuffer>
#include <QImage>

namespace Zelk::QLMDataControl {

void IconController::setImage(const QImage& image)
{
    // The image is captured by value, so the modification holds its own copy. It returns true on
    // each path, even when the icon is gone and nothing was written.
    const auto modifier = Core::ComponentsTable::get<Data::DataModifierAsync>();
    modifier->modify(
        [this, image](Data::ModificationContext& context) {
            QLMData::Content::Icon* target = icon.get();
            if (!target)
                return true;
            // A null image clears all three fields together, so no length or format of the old
            // icon remains.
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
            // The length is that of the PNG bytes before compression and Base64: 900 bytes give
            // 900, whatever the length of strdata.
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
    // No format is given, so Qt detects it from the bytes; if they cannot be decoded, the image
    // stays null.
    image.loadFromData(bytes);
    return image;
}

} // namespace Zelk::QLMDataControl
