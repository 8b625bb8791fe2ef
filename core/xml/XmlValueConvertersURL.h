#pragma once
// Value converters for paths in a package file: relative to absolute and back, aliases to paths.

#include "core/xml/IXmlValueConverter.h"

#include <QDir>
#include <QList>

namespace Zelk::Core {

// A plain path (relative or absolute) into a clean absolute path from the package file's folder.
class XmlValueConverterURLRelativeToAbsolute : public IXmlValueConverter
{
public:
    explicit XmlValueConverterURLRelativeToAbsolute(const QString& filePath);
    bool convert(const QString& in, QString& out) const override;

private:
    QDir m_folder;
};

// A path into a path relative to the package file's folder; the counterpart for writing.
class XmlValueConverterURLAbsoluteToRelative : public IXmlValueConverter
{
public:
    explicit XmlValueConverterURLAbsoluteToRelative(const QString& filePath);
    bool convert(const QString& in, QString& out) const override;

private:
    QDir m_folder;
};

// "<alias>://<path>" into the path taken from the first folder; the query is dropped.
class XmlValueConverterURLPrefixReplacement : public IXmlValueConverter
{
public:
    XmlValueConverterURLPrefixReplacement(const QString& alias, const QList<QDir>& folders);
    bool convert(const QString& in, QString& out) const override;

private:
    QString m_alias;
    QList<QDir> m_folders;
};

} // namespace Zelk::Core
