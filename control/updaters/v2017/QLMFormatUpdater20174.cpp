/*
 * Redirects shader file URLs stored inside the binary "scene" option of resources. The transform
 * step decodes the option's Base64 text into map entries, corrects the matching URLs among them,
 * and encodes the map again only when a URL changed. Entries carry both a decoded value and raw
 * bytes, and the two helpers share one rule: raw bytes, when present, are what gets written. An
 * option that cannot be decoded is noted and left as it was.
 */
#include "control/updaters/v2017/QLMFormatUpdater20174.h"

#include "core/settings/ApplicationSettings.h"
#include "core/messages/Msg.h"
#include "control/updaters/streams/CheckedStreamReader.h"
#include "control/updaters/packages/PackageDom.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QUrl>

#include <optional>

namespace Zelk::QLMDataControl {

namespace {

const char* const format20174Context = "Dyx::Core::QLMFormatUpdater20174";

using Entries = QMap<QString, CheckedStreamReader::MapEntry>;

// Program URLs of the 3D view that point into an older installation's shaders folder are
// moved to the running installation's copy; true when some value changed.
bool fixProgramUrls(Entries& entries, const QSharedPointer<Core::Msg>& message)
{
    bool changed = false;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!it.key().endsWith(QLatin1String("/program/url")))
            continue;
        const QUrl url = it->value.toUrl();
        const QString localPath = url.toLocalFile();
        // toLocalFile() is empty for URLs that are not local files, so those are skipped, as are
        // files outside a folder whose path ends in the shaders folder.
        if (!url.isValid() || localPath.isEmpty() ||
            !QFileInfo(localPath).absolutePath().endsWith(QLatin1String("/resources/view3d/shaders")))
            continue;
        // Only the file name survives from the old path: "/old/resources/view3d/shaders/a.frag"
        // gives "view3d/shaders/a.frag", resolved below against the running installation.
        const QString shader = QLatin1String("view3d/shaders/") + QFileInfo(localPath).fileName();
        const std::optional<QDir> resources = Core::ApplicationSettings::instance().getResourcesDir();
        // Without a resources folder the running installation has no copy to point to.
        const QString newPath = resources ? resources->absoluteFilePath(shader) : shader;
        // A URL that already points at the running installation is no change, so a second run
        // leaves the option alone.
        if (newPath == localPath)
            continue;
        // Without a file at the new place the old URL stays, and the message names the path that
        // was looked for.
        if (!resources || !QFileInfo::exists(newPath)) {
            if (message)
                message->addChild(QStringLiteral("Program File not found '%1'").arg(newPath), Core::Msg::Important);
            continue;
        }
        const QString newUrl = QUrl::fromLocalFile(newPath).toString();
        if (message)
            message->addChild(QStringLiteral("Fix: %1 to %2").arg(url.toString(), newUrl), Core::Msg::Important);
        it->value = newUrl;
        // Required for the change to take effect: writtenMap() prefers raw bytes, so leaving them
        // would write the old URL back.
        it->rawValue.clear(); // written anew
        changed = true;
    }
    return changed;
}

// Writes the layout in which QDataStream stores a map: a 32-bit count, then key and variant for
// each entry. The stream version has to be the one the option is read with.
QString writtenMap(const Entries& entries)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(OptionStreamVersion);
    out << quint32(entries.size());
    for (const CheckedStreamReader::MapEntry& entry : entries) {
        out << entry.key;
        // Untouched entries go out as the bytes they were read from, without a length prefix, so
        // their values need not survive a decode and encode round trip.
        if (entry.rawValue.isEmpty())
            out << entry.value;
        else
            out.writeRawData(entry.rawValue.constData(), int(entry.rawValue.size()));
    }
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

QString QLMFormatUpdater20174::name() const
{
    return QCoreApplication::translate(format20174Context,
                                       "Fix Material program url of the Mesh resource for QA 2017.1");
}

QString QLMFormatUpdater20174::description() const
{
    return QCoreApplication::translate(format20174Context,
                                       "Fix Material program url of the Mesh resource for QA 2017.1");
}

bool QLMFormatUpdater20174::transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                                      Core::ProgressCB*) const
{
    bool changed = false;
    const QDomElement content = PackageDom(&document).contentElement();
    for (const QDomElement& resource : PackageDom::findElements(content, QStringLiteral("resource"), true)) {
        const QDomElement options = resource.firstChildElement(QStringLiteral("options"));
        for (QDomElement option = options.firstChildElement(QStringLiteral("option")); !option.isNull();
             option = option.nextSiblingElement(QStringLiteral("option"))) {
            const QDomElement name = option.firstChildElement(QStringLiteral("name"));
            const QDomElement value = option.firstChildElement(QStringLiteral("value"));
            if (name.isNull() || PackageDom::valueAttribute(name) != QLatin1String("scene") || value.isNull())
                continue;
            QList<CheckedStreamReader::MapEntry> read;
            QString error;
            if (!readOptionVariantMap(PackageDom::valueAttribute(value), read, error)) {
                noteUnreadableOption(
                    message, format20174Context, QStringLiteral("scene"),
                    PackageDom::valueAttribute(resource.firstChildElement(QStringLiteral("identifier"))), error);
                continue;
            }
            // The map is keyed by entry name, so of two entries with the same key the later one
            // read remains.
            Entries entries;
            for (CheckedStreamReader::MapEntry& entry : read)
                entries.insert(entry.key, std::move(entry));
            if (fixProgramUrls(entries, message)) {
                PackageDom::setValueAttribute(value, writtenMap(entries));
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace Zelk::QLMDataControl
