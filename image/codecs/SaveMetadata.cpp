/*
 * Turns a save's pixel size and codec options into the metadata written beside the pixels. A
 * physical size among the options gives the dots per inch for the XMP packet and the pixels per
 * metre, which an explicit pixels-per-metre option then replaces. Without options the struct's
 * defaults come back and no packet is built.
 */
#include "image/codecs/SaveMetadata.h"

#include "image/codecs/SurfaceCodecOptions.h"

#include <QSizeF>
#include <QString>

namespace Zelk::Image::Codec {

SaveMetadata saveMetadata(unsigned width, unsigned height, const SurfaceCodecOptions* options)
{
    SaveMetadata metadata;
    if (!options)
        return metadata;
    const SurfaceCodecOptions& o = *options;
    const QSizeF physical = o.value("physical_size").toSizeF();
    // A side of zero or less counts as no size, so the divisions below never meet zero.
    const bool hasPhysical = physical.isValid() && !physical.isEmpty();
    // The physical size is taken in centimetres: 1000 pixels over 10 cm give 1000 * 2.54 / 10 =
    // 254 dots per inch here and 1000 * 100 / 10 = 10000 pixels per metre below. Adding 0.5 rounds
    // to the nearest; the metre fields drop their fraction.
    const int xDpi = hasPhysical ? int(width * 2.54 / physical.width() + 0.5) : 72;
    const int yDpi = hasPhysical ? int(height * 2.54 / physical.height() + 0.5) : 72;
    metadata.xmp = xmpPacket(width, height, xDpi, yDpi);
    // The resolution field is a signed 32-bit count of pixels per metre.
    metadata.xPixelsPerMeter =
        hasPhysical ? uint32_t(int32_t(double(uint32_t(width * 100u)) / physical.width())) : 2834;
    metadata.yPixelsPerMeter =
        hasPhysical ? uint32_t(int32_t(double(uint32_t(height * 100u)) / physical.height())) : 2834;
    if (o.hasPixelsPerMeter()) {
        const QSizeF ppm = o.getPixelsPerMeter();
        metadata.xPixelsPerMeter = unsigned(ppm.width());
        metadata.yPixelsPerMeter = unsigned(ppm.height());
    }
    if (o.contains("Description"))
        metadata.description = o.value("Description").toString().toUtf8();
    metadata.iccProfile = o.getICCProfile();
    return metadata;
}

QByteArray xmpPacket(unsigned width, unsigned height, int xDpi, int yDpi)
{
    // Each arg() fills every place of the lowest-numbered marker left, so the calls must keep this
    // order. TIFF's resolution unit 2 is the inch, which is why %3 and %4 take dots per inch.
    return QStringLiteral(
               "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Ostrell XMP Core 5.4-c002 1.000000, "
               "0000/00/00-00:00:00        \">"
               "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
               "<xmp:CreatorTool>Quelm Atelion</xmp:CreatorTool></rdf:Description>"
               "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">"
               "<exif:ExifVersion>0220</exif:ExifVersion><exif:PixelXDimension>%1</exif:PixelXDimension>"
               "<exif:PixelYDimension>%2</exif:PixelYDimension></rdf:Description>"
               "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">"
               "<tiff:ImageWidth>%1</tiff:ImageWidth><tiff:ImageLength>%2</tiff:ImageLength>"
               "<tiff:XResolution>%3</tiff:XResolution><tiff:YResolution>%4</tiff:YResolution>"
               "<tiff:ResolutionUnit>2</tiff:ResolutionUnit></rdf:Description>"
               "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
        .arg(width)
        .arg(height)
        .arg(xDpi)
        .arg(yDpi)
        .toUtf8();
}

} // namespace Zelk::Image::Codec
