#include "core/settings/DefaultSettings.h"

#include "core/log/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

namespace Zelk::Core {

namespace {
const Log::ChannelLogger s_settingsLog("DefaultSettings");
}

struct DefaultSettings::Private
{
    // Owned here; a parent object may also delete it first, which the guarded pointer notices.
    QPointer<QSettings> settings;
    int kind = Undetermined;

    ~Private() { delete settings.data(); }

    // Native and INI are recognised from the store itself; anything else stays undetermined.
    void determineKind()
    {
        if (kind != Undetermined)
            return;
        const QSettings::Format format = settings->format();
        if (format == QSettings::NativeFormat)
            kind = Native;
        else if (format == QSettings::IniFormat)
            kind = Ini;
    }

    // Settings files are text: UTF-8 without NUL bytes.
    static bool isText(const QByteArray& bytes)
    {
        if (bytes.contains('\0'))
            return false;
        QStringDecoder utf8(QStringDecoder::Utf8);
        [[maybe_unused]] const QString text = utf8(bytes);
        return !utf8.hasError();
    }

    // QSettings replaces a file it cannot read at its next write: the user's file is kept aside
    // first when it can be copied, and one line says so either way.
    void keepUnreadableFile() const
    {
        const QString path = settings->fileName();
        QFile file(path);
        if (settings->status() == QSettings::AccessError && file.exists() && !file.open(QIODevice::ReadOnly)) {
            s_settingsLog.warning(QStringLiteral("Settings file '%1' cannot be read (%2): the run takes the default settings")
                                      .arg(path, file.errorString()));
            return;
        }
        const bool notText = settings->status() == QSettings::NoError && file.open(QIODevice::ReadOnly) && !isText(file.readAll());
        if (settings->status() != QSettings::FormatError && !notText)
            return;
        // Qt reads keys out of any bytes: those of a file that is not text are not the user's.
        settings->clear();
        const QString kept = path + QStringLiteral(".unreadable");
        QFile::remove(kept);
        if (QFile::copy(path, kept))
            s_settingsLog.warning(QStringLiteral("Unreadable settings file '%1' kept as '%2'").arg(path, kept));
        else
            s_settingsLog.warning(QStringLiteral("Unreadable settings file '%1' is replaced by the defaults").arg(path));
    }

    // QSettings on this platform compares keys case-sensitively even for a format registered
    // as case-insensitive; XML stores therefore reuse the spelling of an existing key or group,
    // segment by segment, so that keys differing only in letter case reach the same entry.
    QString resolve(const QString& key) const
    {
        if (kind != Xml)
            return key;
        QStringList parts = key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const QStringList existing = settings->allKeys();
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString wanted = parts.mid(0, i + 1).join(QLatin1Char('/'));
            for (const QString& candidate : existing) {
                const QString prefix = candidate.section(QLatin1Char('/'), 0, int(i));
                if (prefix.compare(wanted, Qt::CaseInsensitive) == 0) {
                    parts[i] = prefix.section(QLatin1Char('/'), int(i), int(i));
                    break;
                }
            }
        }
        return parts.join(QLatin1Char('/'));
    }
};

namespace {

// Whether a stored value already is the given one. Text stores read every value back as
// text, so a number or a flag stored earlier equals its text.
bool sameValue(const QVariant& stored, const QVariant& value)
{
    if (stored == value)
        return true;
    if (stored.typeId() != QMetaType::QString)
        return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toString() == stored.toString();
    default:
        return false;
    }
}

QString absoluteSettingsPath(const QString& fileName)
{
    if (fileName.isEmpty())
        return fileName;
    QString path = fileName;
    const QUrl url(fileName);
    if (url.isLocalFile())
        path = url.toLocalFile();
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

DefaultSettings::DefaultSettings(const QString& organization, const QString& application, QObject* parent)
    : d(std::make_unique<Private>())
{
    d->settings = new QSettings(QSettings::NativeFormat, QSettings::UserScope, organization, application, parent);
    d->determineKind();
    d->keepUnreadableFile();
}

DefaultSettings::DefaultSettings(const QString& fileName, int kind, QObject* parent)
    : d(std::make_unique<Private>())
{
    d->kind = kind;
    d->settings = new QSettings(absoluteSettingsPath(fileName), formatForKind(kind), parent);
    d->determineKind();
    d->keepUnreadableFile();
}

DefaultSettings::DefaultSettings(QObject* parent)
    : d(std::make_unique<Private>())
{
    d->settings = new QSettings(parent);
    d->determineKind();
}

DefaultSettings::~DefaultSettings() = default;

void DefaultSettings::beginGroup(const QString& prefix) { d->settings->beginGroup(d->resolve(prefix)); }
void DefaultSettings::endGroup() { d->settings->endGroup(); }
QString DefaultSettings::group() const { return d->settings->group(); }
int DefaultSettings::beginReadArray(const QString& prefix) { return d->settings->beginReadArray(d->resolve(prefix)); }
void DefaultSettings::beginWriteArray(const QString& prefix, int size)
{
    d->settings->beginWriteArray(d->resolve(prefix), size);
}
void DefaultSettings::endArray() { d->settings->endArray(); }
void DefaultSettings::setArrayIndex(int i) { d->settings->setArrayIndex(i); }
QStringList DefaultSettings::allKeys() const { return d->settings->allKeys(); }
QStringList DefaultSettings::childKeys() const { return d->settings->childKeys(); }
QStringList DefaultSettings::childGroups() const { return d->settings->childGroups(); }
void DefaultSettings::setValue(const QString& key, const QVariant& value)
{
    // QSettings writes its file for any value set: an unchanged one is not set, so a run that
    // changes no setting leaves the file as it was (or absent).
    const QString resolved = d->resolve(key);
    if (d->settings->contains(resolved) && sameValue(d->settings->value(resolved), value))
        return;
    d->settings->setValue(resolved, value);
}
QVariant DefaultSettings::value(const QString& key, const QVariant& defaultValue) const
{
    return d->settings->value(d->resolve(key), defaultValue);
}
void DefaultSettings::remove(const QString& key) { d->settings->remove(d->resolve(key)); }
bool DefaultSettings::contains(const QString& key) const { return d->settings->contains(d->resolve(key)); }
void DefaultSettings::sync() { d->settings->sync(); }

QString DefaultSettings::getFilePath() const
{
    return QFileInfo(d->settings->fileName()).absoluteFilePath();
}

bool DefaultSettings::isCaseSensitive() const
{
    return d->kind != Xml;
}

int DefaultSettings::kind() const
{
    return d->kind;
}

QSettings* DefaultSettings::settings() const
{
    return d->settings.data();
}

QSettings::Format DefaultSettings::formatForKind(int kind)
{
    switch (kind) {
    case Native: return QSettings::NativeFormat;
    case Ini: return QSettings::IniFormat;
    case Xml: return xmlFormat();
    default: return QSettings::InvalidFormat;
    }
}

QString DefaultSettings::suffixForKind(int kind)
{
    switch (kind) {
    case Ini: return QStringLiteral("ini");
    case Xml: return QStringLiteral("xml");
    default: return {};
    }
}

QSettings::Format DefaultSettings::xmlFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("xml"), &XmlSettingsFile::readXml, &XmlSettingsFile::writeXml,
                                  Qt::CaseInsensitive);
    return format;
}

IniSettingsFile::IniSettingsFile(const QString& fileName)
    : DefaultSettings(fileName, Ini)
{
}

XmlSettingsFile::XmlSettingsFile(const QString& fileName)
    : DefaultSettings(fileName, Xml)
{
}

} // namespace Zelk::Core
