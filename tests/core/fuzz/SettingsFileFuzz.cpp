// A settings file as the program reads one at start-up: our XML settings format through its
// reader, and the same bytes as an INI settings file through QSettings (Vornik.conf). Nothing
// may crash, read out of bounds or allocate without bound.
#include "core/settings/DefaultSettings.h"
#include "tests/support/ScratchFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer xml;
    xml.setData(bytes);
    xml.open(QIODevice::ReadOnly);
    QSettings::SettingsMap map;
    Zelk::Core::XmlSettingsFile::readXml(xml, map);

    static const QString path = QDir(QString::fromStdString(VornikTest::scratchFolder().string())).filePath(QStringLiteral("input.conf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    const QSettings ini(path, QSettings::IniFormat);
    for (const QString& key : ini.allKeys())
        ini.value(key);
    return 0;
}
