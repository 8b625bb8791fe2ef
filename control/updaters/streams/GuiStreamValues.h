#pragma once
// Qt Gui values in older packages' data streams, read through Qt Gui opened on first use.

#include <QByteArray>
#include <QDataStream>
#include <QVariant>

namespace Zelk::QLMDataControl {

// Values of Qt Gui's types (images, colours, polygons, transforms, ...) in the data streams of
// older packages. The program does not link Qt Gui: its library is opened the first time such a
// value is met, which registers its types with Qt's type system, and the values are then read and
// written through the stream operators registered for them.
namespace GuiStreamValues {

// Opens Qt Gui once per process; false when it cannot be opened.
bool available();

// Decodes a PNG file as a data stream of `version` reads an image: a variant holding the image,
// or an invalid variant when Qt Gui is missing or the file does not decode.
QVariant decodePng(const QByteArray& png, int version);

// Writes the image a variant holds as the stream writes an image; anything else is written as
// the null image.
void writeImage(QDataStream& out, const QVariant& image);

} // namespace GuiStreamValues

} // namespace Zelk::QLMDataControl
