#include "control/updaters/streams/GuiStreamValues.h"

#include <QBuffer>
#include <QMetaType>

#include <dlfcn.h>

namespace Zelk::QLMDataControl::GuiStreamValues {

namespace {

// The data stream's marker before an image: 0 for the null image, 1 before its PNG file.
constexpr qint32 NullImageMarker = 0;
constexpr qint32 ImageMarker = 1;

} // namespace

bool available()
{
    // Kept open for the life of the process: the registered types point into it.
    static const bool opened = dlopen(VORNIK_QT_GUI_LIBRARY, RTLD_NOW | RTLD_GLOBAL) != nullptr &&
                               QMetaType(QMetaType::QImage).isValid();
    return opened;
}

QVariant decodePng(const QByteArray& png, int version)
{
    if (!available())
        return {};
    QByteArray framed;
    {
        QDataStream out(&framed, QIODevice::WriteOnly);
        out.setVersion(version);
        out << ImageMarker;
        out.writeRawData(png.constData(), int(png.size()));
    }
    QDataStream in(framed);
    in.setVersion(version);
    const QMetaType type(QMetaType::QImage);
    QVariant image(type);
    // The image reader marks the stream when the file does not decode.
    if (!type.load(in, image.data()) || in.status() != QDataStream::Ok)
        return {};
    return image;
}

void writeImage(QDataStream& out, const QVariant& image)
{
    if (image.metaType().id() == QMetaType::QImage)
        image.metaType().save(out, image.constData());
    else
        out << NullImageMarker;
}

} // namespace Zelk::QLMDataControl::GuiStreamValues
