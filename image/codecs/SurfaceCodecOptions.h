/*
 * Keeps two maps keyed by name that are filled and read independently: one of values, one of
 * descriptions. A name may have a value without a description or the reverse, and value() does not
 * fall back to a described default. The ICC profile and density accessors are fixed keys over the
 * same value map, so setValue() under those names changes what they return.
 */
#pragma once
// Named values passed between callers and codecs: image metadata and writing settings.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace Zelk::Image::Codec {

// Named values handed between callers and codecs: image metadata ("ICCProfile",
// "PixelsPerMeter") and per-format writing settings, with descriptions of declared settings.
class SurfaceCodecOptions
{
public:
    // Describes one setting but does not hold its current value. It is handed around by
    // shared_ptr, so a change to it shows in every options object that holds the same pointer.
    struct OptionDesc
    {
        QString label;
        int kind = 0; // Qt meta-type id: 1 bool, 2 int, 9 choice
        QVariant defaultValue;
        // Both limits are invalid QVariants unless the description has a range, as from makeInt.
        QVariant minimum;
        QVariant maximum;
        // Empty for the bool and int descriptions made below.
        QList<QPair<QString, QVariant>> choices;
        QString description;

        OptionDesc(const QString& label, int kind, const QVariant& defaultValue, const QVariant& minimum,
                   const QVariant& maximum, const QList<QPair<QString, QVariant>>& choices, const QString& description);
        OptionDesc(const QString& label, int kind, const QString& defaultText, const QVariant& minimum,
                   const QVariant& maximum, const QList<QPair<QString, QVariant>>& choices, const QString& description);

        static std::shared_ptr<OptionDesc> makeBool(const QString& label, bool defaultValue, const QString& description);
        static std::shared_ptr<OptionDesc> makeInt(const QString& label, int defaultValue, int minimum, int maximum,
                                                   const QString& description);
        static std::shared_ptr<OptionDesc> makeChoice(const QString& label, const QString& defaultValue,
                                                      const QList<QPair<QString, QVariant>>& choices,
                                                      const QString& description);
    };

    static constexpr int KindBool = 1;
    static constexpr int KindInt = 2;
    static constexpr int KindChoice = 9;

    // Declaring the destructor suppresses the implicit move operations, so moving an options
    // object copies its maps; the copies share the OptionDesc objects.
    ~SurfaceCodecOptions();

    // Tests for the key alone: a name stored with an invalid QVariant still counts as present,
    // which value() cannot tell from an absent one.
    bool contains(const QString& name) const { return values.contains(name); }
    QVariant value(const QString& name) const { return values.value(name); }
    void setValue(const QString& name, const QVariant& value) { values.insert(name, value); }
    // Null for a name that was never described.
    std::shared_ptr<OptionDesc> descriptor(const QString& name) const { return descriptors.value(name); }
    void setDescriptor(const QString& name, std::shared_ptr<OptionDesc> desc) { descriptors.insert(name, std::move(desc)); }
    // Lists the described settings in key order, not the names that have values.
    QStringList names() const { return descriptors.keys(); }

    bool hasICCProfile() const { return contains(QStringLiteral("ICCProfile")); }
    // Empty both when there is no profile and when an empty one was stored; hasICCProfile() tells
    // the two apart.
    QByteArray getICCProfile() const { return value(QStringLiteral("ICCProfile")).toByteArray(); }
    bool hasPixelsPerMeter() const { return contains(QStringLiteral("PixelsPerMeter")); }
    QSizeF getPixelsPerMeter() const;
    void setPixelsPerMeter(const QSizeF& size) { setValue(QStringLiteral("PixelsPerMeter"), QVariant::fromValue(size)); }

    QMap<QString, QVariant> values;
    QMap<QString, std::shared_ptr<OptionDesc>> descriptors;
};

} // namespace Zelk::Image::Codec
