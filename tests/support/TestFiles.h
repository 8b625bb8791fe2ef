#pragma once

// The files a test writes for the code under test to read, and reads back.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace VornikTest {

// Writes the bytes to the file, its folders made first, replacing what it held (WriteOnly
// truncates a QFile) unless the mode says Append; a file that does not open fails the test.
inline void writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(bytes);
}

// The file's bytes, "<unreadable>" when it cannot be read.
inline QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Every entry below the folder, hidden ones too, with a file's bytes.
inline QStringList treeOf(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString name = QDir(folder).relativeFilePath(entry.filePath());
        entries << (entry.isFile() && !entry.isSymLink() ? name + "=" + bytesOf(entry.filePath()) : name);
    }
    entries.sort();
    return entries;
}

} // namespace VornikTest
