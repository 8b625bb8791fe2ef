/*
 * Decodes mesh-baking settings from a binary scene value and brings older layouts up to date.
 * readBakingSceneSettings reads an outer map, then the dialog state nested in it as a stream of
 * its own, and sends that map through migrateDialogState before readConverterSettings turns its
 * entries into records. The order matters because the record reader looks for the migrated keys.
 * Values fetched through take and takeInto count only when their type matches exactly; otherwise
 * the record keeps its default.
 */
#include "control/updaters/streams/BakingSettings.h"

#include "core/urls/Url.h"
#include "control/updaters/streams/CheckedStreamReader.h"

#include <QSize>
#include <QStringList>
#include <QUrl>

namespace Zelk::QLMDataControl {

namespace {

const QString ConvertersKey = QStringLiteral("converters");
const QString PropertiesKey = QStringLiteral("properties");
const QString OutputSizeKey = QStringLiteral("AbstractMapBaker.OutputSize");

// The value under key when it is valid and exactly of type id.
bool take(const QVariantMap& map, const QString& key, QMetaType::Type id, QVariant& out)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->isValid() || it->metaType().id() != id)
        return false;
    out = *it;
    return true;
}

// Leaves field untouched when the key is missing or the type differs, so the defaults set in the
// record survive. Nothing is converted: a number stored as text doesn't fill an int field.
template <class T>
void takeInto(const QVariantMap& map, const char* key, QMetaType::Type id, T& field)
{
    QVariant value;
    if (take(map, QString::fromLatin1(key), id, value))
        field = value.value<T>();
}

QString normalizedPackageUrl(const QString& text)
{
    if (text.startsWith(QLatin1String("pkg://")) && !text.startsWith(QLatin1String("pkg:///")))
        return QLatin1String("pkg:///") + text.mid(6);
    return text;
}

// A URL without a scheme is taken as a plain path, a file URL gives its local path, and any other
// scheme gives an empty folder.
QString outputFolderOf(const QUrl& url)
{
    if (url.isEmpty())
        return {};
    if (url.scheme().isEmpty())
        return url.toString();
    return url.scheme() == QLatin1String("file") ? url.toLocalFile() : QString();
}

} // namespace

BakingSceneSettings readBakingSceneSettings(const QByteArray& bytes, QString* error)
{
    BakingSceneSettings settings;
    CheckedStreamReader scene(bytes);
    QVariantMap map;
    // The version stands first in the stream and must be read before the map, since it sets how
    // the values are decoded. On failure the record keeps its defaults.
    if (!scene.readStreamVersion() || !scene.readVariantMap(map)) {
        if (error)
            *error = scene.error();
        return settings;
    }
    takeInto(map, "format", QMetaType::Int, settings.format);
    takeInto(map, "version", QMetaType::Int, settings.version);
    if (map.contains(QStringLiteral("resourcePath")))
        settings.resourcePath = map.value(QStringLiteral("resourcePath")).toString();
    QVariant state;
    // A scene without a dialog state isn't an error: the fields read so far are returned and error
    // stays untouched.
    if (!take(map, QStringLiteral("dialogState"), QMetaType::QByteArray, state))
        return settings;
    CheckedStreamReader nested(state.toByteArray());
    QVariantMap dialog;
    if (!nested.readStreamVersion() || !nested.readVariantMap(dialog)) {
        if (error)
            *error = nested.error();
        return settings;
    }
    settings.converters = readConverterSettings(migrateDialogState(dialog));
    return settings;
}

QVariantMap migrateDialogState(QVariantMap dialog)
{
    QVariant stored;
    if (!take(dialog, QStringLiteral("version"), QMetaType::Int, stored))
        return dialog;
    // Each turn applies the step that leads to the next version. A stored 1 runs both steps and
    // then reaches 4, which has no step of its own; a stored 2 runs only the step to 3.
    for (int version = stored.toInt(); version < 4;) {
        ++version;
        if (version == 2)
            dialog = migrateDialogStateTo2(dialog);
        else if (version == 3)
            dialog = migrateDialogStateTo3(dialog);
    }
    dialog.insert(QStringLiteral("version"), 4);
    return dialog;
}

// Replaces the file path of an entry with a URL under a new key; items that aren't maps are
// dropped. An empty path loses its key without getting a URL.
QVariantMap migrateDialogStateTo2(const QVariantMap& dialog)
{
    QVariant converters;
    if (!take(dialog, ConvertersKey, QMetaType::QVariantList, converters))
        return dialog;
    QVariantList migrated;
    for (const QVariant& item : converters.toList()) {
        if (!item.isValid() || item.metaType().id() != QMetaType::QVariantMap)
            continue;
        QVariantMap entry = item.toMap();
        QVariant path;
        if (take(entry, QStringLiteral("resourceFilePath"), QMetaType::QString, path)) {
            const QString text = path.toString();
            if (!text.isEmpty())
                entry.insert(QStringLiteral("resourceFileUrl"),
                             QUrl(Core::Url::upperCaseDriveLetter(text), QUrl::TolerantMode));
            entry.remove(QStringLiteral("resourceFilePath"));
        }
        migrated.append(entry);
    }
    QVariantMap result = dialog;
    result.insert(ConvertersKey, migrated);
    return result;
}

// Turns a single output size number into a QSize: a stored 5 becomes QSize(10, 10), since 5 is
// added for both sides. An item that isn't a map becomes an entry without identifier, which
// readConverterSettings leaves out.
QVariantMap migrateDialogStateTo3(const QVariantMap& dialog)
{
    QVariantList migrated;
    for (const QVariant& item : dialog.value(ConvertersKey).toList()) {
        QVariantMap entry = item.toMap();
        QVariantMap properties = entry.value(PropertiesKey).toMap();
        const auto size = properties.find(OutputSizeKey);
        if (size != properties.end()) {
            const int t = size->toInt();
            *size = QSize(t + 5, t + 5);
        }
        // properties is a copy, so the change reaches the entry only by being inserted again.
        entry.insert(PropertiesKey, properties);
        migrated.append(entry);
    }
    QVariantMap result = dialog;
    result.insert(ConvertersKey, migrated);
    return result;
}

QList<BakingConverterSettings> readConverterSettings(const QVariantMap& dialog)
{
    QList<BakingConverterSettings> result;
    QVariant converters;
    if (!take(dialog, ConvertersKey, QMetaType::QVariantList, converters))
        return result;
    for (const QVariant& item : converters.toList()) {
        if (!item.isValid() || item.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap entry = item.toMap();
        BakingConverterSettings settings;
        takeInto(entry, "identifier", QMetaType::QString, settings.identifier);
        if (settings.identifier.isEmpty())
            continue;
        takeInto(entry, "meshConverterID", QMetaType::QByteArray, settings.meshConverterID);
        if (settings.meshConverterID.isEmpty())
            continue;
        takeInto(entry, "resourceName", QMetaType::QString, settings.resourceName);
        QVariant url;
        // This is the key that migrateDialogStateTo2 writes; a leftover file path isn't looked at.
        if (take(entry, QStringLiteral("resourceFileUrl"), QMetaType::QUrl, url))
            settings.outputFolder = outputFolderOf(url.toUrl());
        takeInto(entry, "format", QMetaType::QString, settings.format);
        takeInto(entry, "inSubFolder", QMetaType::Bool, settings.inSubFolder);
        takeInto(entry, "overrideOutputFileParams", QMetaType::Bool, settings.overrideOutputFileParams);
        takeInto(entry, "overrideParamsCommonToAllBakers", QMetaType::Bool, settings.overrideParamsCommonToAllBakers);
        takeInto(entry, "overrideBakersParams", QMetaType::Bool, settings.overrideBakersParams);
        takeInto(entry, "overrideSpecificBakerParams", QMetaType::Bool, settings.overrideSpecificBakerParams);
        takeInto(entry, "resourceMethod", QMetaType::Int, settings.resourceMethod);
        takeInto(entry, "isSelected", QMetaType::Bool, settings.isSelected);
        takeInto(entry, "properties", QMetaType::QVariantMap, settings.properties);
        normalizePackageUrls(settings.properties);
        result.append(settings);
    }
    return result;
}

// Collects the kept values in a new map and replaces the old one at the end. Other types, nested
// maps included, are carried over without looking inside.
void normalizePackageUrls(QVariantMap& properties)
{
    QVariantMap result;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QVariant& value = *it;
        if (!value.isValid() || value.isNull())
            continue;
        const int id = value.metaType().id();
        if (id == QMetaType::QString) {
            result.insert(it.key(), normalizedPackageUrl(value.toString()));
        } else if (id == QMetaType::QStringList || (id == QMetaType::QVariantList && value.canConvert<QStringList>())) {
            // A variant list that takes this branch is stored back as a string list.
            QStringList texts = value.toStringList();
            for (QString& text : texts)
                text = normalizedPackageUrl(text);
            result.insert(it.key(), texts);
        } else {
            result.insert(it.key(), value);
        }
    }
    properties = result;
}

} // namespace Zelk::QLMDataControl
