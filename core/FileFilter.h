#pragma once
// One file format as a file dialog shows it: "Name (*.a *.b)".

#include <QList>
#include <QString>
#include <QStringList>

namespace Zelk::Core {

// One file format as a file dialog shows it: "Name (*.a *.b)". Extensions are kept without
// a dot and compared ignoring case.
class FileFilter
{
public:
    FileFilter() = default;
    FileFilter(const QString& name, const QStringList& extensions);

    QString toString() const;
    // Parses "Name (*.a *.b)"; on failure the filter keeps its fields and false is returned.
    bool fromString(const QString& text);
    bool isValid() const;
    bool intersects(const FileFilter& other) const;
    bool hasExtension(const QString& extension) const;
    // The name with the first extension appended unless it already has a listed one.
    QString completeFileName(const QString& fileName) const;
    bool operator==(const FileFilter& other) const;

    static bool containsExtension(const QString& extension, const QList<FileFilter>& filters);
    // "Label (*.a *.b ...)" over every filter's extensions; empty for no filter.
    static QString allFormatsFilter(const QString& label, const QList<FileFilter>& filters);
    // The dialog's filter string: the filters sorted, then "All formats" and "All files" when
    // asked for. selection picks an entry in the unsorted order (negative: from the end).
    static void buildFilterString(const QList<FileFilter>& filters, bool addAllFormats, bool addAllFiles, int selection,
                                  QString& filterString, QString& selectedFilter);
    static void buildFilterString(const QList<FileFilter>& filters, QString& filterString, QString& selectedFilter);

    QString name;
    QStringList extensions;
};

} // namespace Zelk::Core
