/*
 * Rewrites URL texts between the forms used in a file and absolute paths. Each converter fixes its
 * folders at construction; convert then either writes the result and returns true, or returns
 * false and leaves out untouched.
 */
#include "core/xml/XmlValueConvertersURL.h"

#include "core/urls/Url.h"

#include <QFileInfo>

namespace Zelk::Core {

namespace {

QDir directoryOfFile(const QString& filePath)
{
    // Made absolute here, so a relative filePath is resolved against the working directory at
    // construction, not at each conversion.
    return QDir(QFileInfo(filePath).absoluteDir().absolutePath());
}

// Only plain paths are rewritten: not aliased or other-scheme URLs, nor values whose path
// part is empty such as the self-reference "?himself".
bool isConvertiblePlainPath(const QString& value)
{
    if (value.isEmpty())
        return false;
    const QString normalised = Url::upperCaseDriveLetter(value);
    return !Url::hasAlias(normalised) && !Url::getPath(normalised).isEmpty();
}

} // namespace

XmlValueConverterURLRelativeToAbsolute::XmlValueConverterURLRelativeToAbsolute(const QString& filePath)
    : m_folder(directoryOfFile(filePath))
{
}

bool XmlValueConverterURLRelativeToAbsolute::convert(const QString& in, QString& out) const
{
    if (!isConvertiblePlainPath(in))
        return false;
    // An absolute input passes through absoluteFilePath unchanged; cleanPath then resolves the
    // dots. From folder /a/b, "../c.png" becomes /a/b/../c.png and then /a/c.png.
    out = QDir::cleanPath(m_folder.absoluteFilePath(in));
    return true;
}

XmlValueConverterURLAbsoluteToRelative::XmlValueConverterURLAbsoluteToRelative(const QString& filePath)
    : m_folder(directoryOfFile(filePath))
{
}

bool XmlValueConverterURLAbsoluteToRelative::convert(const QString& in, QString& out) const
{
    if (!isConvertiblePlainPath(in))
        return false;
    // From folder /a/b, /a/c.png becomes "../c.png".
    out = m_folder.relativeFilePath(in);
    return true;
}

XmlValueConverterURLPrefixReplacement::XmlValueConverterURLPrefixReplacement(const QString& alias,
                                                                             const QList<QDir>& folders)
    : m_alias(alias)
    , m_folders(folders)
{
}

bool XmlValueConverterURLPrefixReplacement::convert(const QString& in, QString& out) const
{
    const QString normalised = Url::upperCaseDriveLetter(in);
    // The empty check comes first because first() below needs at least one folder.
    if (m_folders.isEmpty() || Url::getAlias(normalised) != m_alias)
        return false;
    out = m_folders.first().absoluteFilePath(Url::getPath(normalised));
    return true;
}

} // namespace Zelk::Core
