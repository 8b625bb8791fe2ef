#pragma once

// The resources directory beside a package file ("mat.qlm" keeps its resource copies in
// "mat.resources"), copies into it, and the small data and path helpers of resources.

#include <QByteArray>
#include <QDir>
#include <QString>

namespace Zelk::QLMData {

// Created when missing; a plain file of that name is deleted first. An empty package path
// (a package never saved) gives the temporary-files root.
QDir resourcesDirectory(const QString& packageFilePath);
// Copies the file into the package's resources directory and returns the destination.
// Without overwrite a taken name becomes "1-name", "2-name" ...; with it, the existing file
// is replaced. Copies for a package never saved are deleted when the process ends. A failed
// copy is not reported.
QString copyFileToResources(const QString& packageFilePath, const QString& sourceFilePath, bool overwrite);

// Qt's compressed format; empty data stays empty (no length header).
QByteArray compressData(const QByteArray& data);
QByteArray compressDataWithLevel(const QByteArray& data, int level);
QByteArray uncompressRawData(const QByteArray& data);
// The whole file; empty when it cannot be opened.
QByteArray readFileContents(const QString& filePath);
// Local date and time, ISO 8601.
QString currentDateTimeText();
// Separators converted; an absolute path gets its first character upper-cased (a drive
// letter, where paths have one).
QString fromNativePath(const QString& path);
QString toNativePath(const QString& path);

} // namespace Zelk::QLMData
