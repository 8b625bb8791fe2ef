#pragma once
// The mesh-baking dialog settings older packages stored as binary resource options, and their reader.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace Zelk::QLMDataControl {

// The settings of one converter (baker) of the mesh-baking dialog, as older packages
// stored them in the option "BakingSceneResourceOptions".
struct BakingConverterSettings
{
    // The converter's parameters by name, package URLs normalised.
    QVariantMap properties;
    QByteArray meshConverterID;
    QString resourceName;
    QString identifier;
    QString outputFolder;
    QString format;
    // Not stored: 0 and false.
    int resourceMethod = 0;
    bool inSubFolder = false;
    bool isSelected = false;
    bool overrideOutputFileParams = false;
    bool overrideParamsCommonToAllBakers = false;
    bool overrideBakersParams = false;
    bool overrideSpecificBakerParams = false;
};

struct BakingSceneSettings
{
    int format = 0;
    int version = 0;
    QString resourcePath;
    QList<BakingConverterSettings> converters;
};

// Reads the decoded bytes of a "BakingSceneResourceOptions" value (Qt data streams: the
// scene map, and in it the dialog state as a nested stream). Data that cannot be read
// gives a record without converters; error (when given) then tells why.
BakingSceneSettings readBakingSceneSettings(const QByteArray& bytes, QString* error = nullptr);

// Brings a dialog map to layout version 4.
QVariantMap migrateDialogState(QVariantMap dialog);
QVariantMap migrateDialogStateTo2(const QVariantMap& dialog);
QVariantMap migrateDialogStateTo3(const QVariantMap& dialog);

// The converter entries of a migrated dialog map; entries without identifier or converter
// id are left out.
QList<BakingConverterSettings> readConverterSettings(const QVariantMap& dialog);

// "pkg://" texts (alone or in string lists) get the third slash of "pkg:///"; null and
// invalid values are dropped.
void normalizePackageUrls(QVariantMap& properties);

} // namespace Zelk::QLMDataControl
