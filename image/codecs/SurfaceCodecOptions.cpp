/*
 * Fills in the descriptions of codec settings and reads back the pixel density. Each make function
 * passes its own kind to the full OptionDesc constructor and leaves the parts that kind does not
 * use as invalid QVariants or an empty list. A default given here stays in the description and is
 * not copied into the values map.
 */
#include "image/codecs/SurfaceCodecOptions.h"

namespace Zelk::Image::Codec {

SurfaceCodecOptions::OptionDesc::OptionDesc(const QString& l, int k, const QVariant& def, const QVariant& min,
                                            const QVariant& max, const QList<QPair<QString, QVariant>>& c,
                                            const QString& d)
    : label(l), kind(k), defaultValue(def), minimum(min), maximum(max), choices(c), description(d)
{
}

// Wraps the text and delegates, so the fields are set in one place only.
SurfaceCodecOptions::OptionDesc::OptionDesc(const QString& l, int k, const QString& defaultText, const QVariant& min,
                                            const QVariant& max, const QList<QPair<QString, QVariant>>& c,
                                            const QString& d)
    : OptionDesc(l, k, QVariant(defaultText), min, max, c, d)
{
}

std::shared_ptr<SurfaceCodecOptions::OptionDesc> SurfaceCodecOptions::OptionDesc::makeBool(const QString& label,
                                                                                           bool def,
                                                                                           const QString& description)
{
    return std::make_shared<OptionDesc>(label, KindBool, QVariant(def), QVariant(), QVariant(),
                                        QList<QPair<QString, QVariant>>(), description);
}

// The three numbers are stored as given, so the caller keeps def between min and max.
std::shared_ptr<SurfaceCodecOptions::OptionDesc> SurfaceCodecOptions::OptionDesc::makeInt(
    const QString& label, int def, int min, int max, const QString& description)
{
    return std::make_shared<OptionDesc>(label, KindInt, QVariant(def), QVariant(min), QVariant(max),
                                        QList<QPair<QString, QVariant>>(), description);
}

// The default is kept as text and is not looked up in choices here.
std::shared_ptr<SurfaceCodecOptions::OptionDesc> SurfaceCodecOptions::OptionDesc::makeChoice(
    const QString& label, const QString& def, const QList<QPair<QString, QVariant>>& choices,
    const QString& description)
{
    return std::make_shared<OptionDesc>(label, KindChoice, QVariant(def), QVariant(), QVariant(), choices, description);
}

// A description that someone else still holds through its shared_ptr outlives this object.
SurfaceCodecOptions::~SurfaceCodecOptions()
{
    descriptors.clear();
    values.clear();
}

// An absent entry gives a default QSizeF, whose sides are -1 and whose isValid() is false, so it
// cannot pass for a real density.
QSizeF SurfaceCodecOptions::getPixelsPerMeter() const
{
    const QVariant v = value(QStringLiteral("PixelsPerMeter"));
    return v.isValid() ? v.toSizeF() : QSizeF();
}

} // namespace Zelk::Image::Codec
