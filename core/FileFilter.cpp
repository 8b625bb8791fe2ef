#include "core/FileFilter.h"

#include <QCoreApplication>

#include <algorithm>

namespace Zelk::Core {

FileFilter::FileFilter(const QString& name, const QStringList& extensions)
    : name(name)
    , extensions(extensions)
{
}

QString FileFilter::toString() const
{
    return QStringLiteral("%1 (%2)").arg(name, QStringLiteral("*.") + extensions.join(QStringLiteral(" *.")));
}

bool FileFilter::fromString(const QString& text)
{
    const qsizetype open = text.lastIndexOf(u'(');
    if (open < 0)
        return false;
    const qsizetype close = text.indexOf(u')', open);
    if (close < 0)
        return false;
    QStringList found;
    const QStringList parts = text.mid(open + 1, close - open - 1).split(u' ', Qt::SkipEmptyParts);
    for (const QString& part : parts)
        if (part.startsWith(QStringLiteral("*.")))
            found.append(part.mid(2));
    if (found.isEmpty())
        return false;
    name = text.left(open).trimmed();
    extensions = found;
    return true;
}

bool FileFilter::isValid() const
{
    return !name.isEmpty() && !extensions.isEmpty();
}

bool FileFilter::intersects(const FileFilter& other) const
{
    return std::any_of(other.extensions.begin(), other.extensions.end(),
                       [this](const QString& extension) { return hasExtension(extension); });
}

bool FileFilter::hasExtension(const QString& extension) const
{
    return extensions.contains(extension, Qt::CaseInsensitive);
}

QString FileFilter::completeFileName(const QString& fileName) const
{
    QString text = fileName;
    while (text.endsWith(u')'))
        text.chop(1);
    const qsizetype slash = std::max(text.lastIndexOf(u'/'), text.lastIndexOf(u'\\'));
    const qsizetype dot = text.lastIndexOf(u'.');
    const QString suffix = dot > slash ? text.mid(dot + 1) : QString();
    if ((!suffix.isEmpty() && hasExtension(suffix)) || extensions.isEmpty())
        return text;
    if (!text.endsWith(u'.'))
        text += u'.';
    QString extension = extensions.first();
    if (extension.startsWith(u'.'))
        extension.remove(0, 1);
    return text + extension;
}

bool FileFilter::operator==(const FileFilter& other) const
{
    return name == other.name && extensions == other.extensions;
}

bool FileFilter::containsExtension(const QString& extension, const QList<FileFilter>& filters)
{
    return std::any_of(filters.begin(), filters.end(),
                       [&extension](const FileFilter& filter) { return filter.hasExtension(extension); });
}

QString FileFilter::allFormatsFilter(const QString& label, const QList<FileFilter>& filters)
{
    if (filters.isEmpty())
        return QString();
    QStringList all;
    for (const FileFilter& filter : filters)
        all += filter.extensions;
    return QStringLiteral("%1 (*.%2)").arg(label, all.join(QStringLiteral(" *.")));
}

void FileFilter::buildFilterString(const QList<FileFilter>& filters, bool addAllFormats, bool addAllFiles,
                                   int selection, QString& filterString, QString& selectedFilter)
{
    QStringList entries;
    for (const FileFilter& filter : filters)
        entries.append(filter.toString());
    QStringList tail;
    if (addAllFormats)
        tail.append(allFormatsFilter(QCoreApplication::translate("Zelk::Core::FileFilter", "All formats"), filters));
    if (addAllFiles)
        tail.append(QCoreApplication::translate("Zelk::Core::FileFilter", "All files") + QStringLiteral(" (*.*)"));
    const QStringList unsorted = entries + tail;
    const qsizetype count = unsorted.size();
    if (count == 0) {
        filterString.clear();
        selectedFilter.clear();
        return;
    }
    // The selection is taken before sorting.
    const qsizetype index = selection >= 0 ? selection % count : count - 1 - ((-qint64(selection) - 1) % count);
    selectedFilter = unsorted.at(index);
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) { return a < b; });
    filterString = (entries + tail).join(QStringLiteral(";;"));
}

void FileFilter::buildFilterString(const QList<FileFilter>& filters, QString& filterString, QString& selectedFilter)
{
    buildFilterString(filters, true, true, -2, filterString, selectedFilter);
}

} // namespace Zelk::Core
