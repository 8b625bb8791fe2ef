#include "core/DefaultSettings.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace Zelk::Core {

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
};

namespace {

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
}

DefaultSettings::DefaultSettings(const QString& fileName, int kind, QObject* parent)
    : d(std::make_unique<Private>())
{
    d->kind = kind;
    d->settings = new QSettings(absoluteSettingsPath(fileName), formatForKind(kind), parent);
    d->determineKind();
}

DefaultSettings::DefaultSettings(QObject* parent)
    : d(std::make_unique<Private>())
{
    d->settings = new QSettings(parent);
    d->determineKind();
}

DefaultSettings::~DefaultSettings() = default;

void DefaultSettings::beginGroup(const QString& prefix) { d->settings->beginGroup(prefix); }
void DefaultSettings::endGroup() { d->settings->endGroup(); }
QString DefaultSettings::group() const { return d->settings->group(); }
int DefaultSettings::beginReadArray(const QString& prefix) { return d->settings->beginReadArray(prefix); }
void DefaultSettings::beginWriteArray(const QString& prefix, int size) { d->settings->beginWriteArray(prefix, size); }
void DefaultSettings::endArray() { d->settings->endArray(); }
void DefaultSettings::setArrayIndex(int i) { d->settings->setArrayIndex(i); }
QStringList DefaultSettings::allKeys() const { return d->settings->allKeys(); }
QStringList DefaultSettings::childKeys() const { return d->settings->childKeys(); }
QStringList DefaultSettings::childGroups() const { return d->settings->childGroups(); }
void DefaultSettings::setValue(const QString& key, const QVariant& value) { d->settings->setValue(key, value); }
QVariant DefaultSettings::value(const QString& key, const QVariant& defaultValue) const
{
    return d->settings->value(key, defaultValue);
}
void DefaultSettings::remove(const QString& key) { d->settings->remove(key); }
bool DefaultSettings::contains(const QString& key) const { return d->settings->contains(key); }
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
