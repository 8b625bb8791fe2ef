#pragma once
// Copies of fixture folders for tests that change their files.

#include "tests/support/TestPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace VornikTest {

// Copies the files below tests/data/<relative> into target, keeping their folders, for tests
// that change fixture files; fails naming the first file that does not copy.
inline ::testing::AssertionResult copyDataFolder(const QString& relative, const QDir& target)
{
    const QDir source(QString::fromStdString(dataDir()) + QStringLiteral("/") + relative);
    QDirIterator files(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString copy = target.filePath(source.relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).path());
        if (!QFile::copy(file, copy))
            return ::testing::AssertionFailure() << "cannot copy " << file.toStdString() << " to " << copy.toStdString();
    }
    return ::testing::AssertionSuccess();
}

} // namespace VornikTest
