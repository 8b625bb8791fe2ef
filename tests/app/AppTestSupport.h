#pragma once
// The fixture of the action tests: command lines parsed by a fresh action manager, the log
// recorded.

#include "app/ActionManager.h"
#include "core/log/Log.h"
#include "tests/support/LogRecorder.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace VornikTest {

// Parses command lines with a fresh action manager and records what the log receives. The
// working folder is the fixture's temporary folder, which holds an empty "pkg.qlm" (the QLM
// actions check their package file while they parse).
class ActionManagerFixture : public ::testing::Test
{
protected:
    ActionManagerFixture()
        : guard(recorder)
        , previousFolder(QDir::currentPath())
    {
        QDir::setCurrent(tempDir.path());
        makeFile(QStringLiteral("pkg.qlm"));
    }
    ~ActionManagerFixture() override { QDir::setCurrent(previousFolder); }

    // The arguments after the program name.
    int parse(const QStringList& arguments)
    {
        return manager.parse(QStringList{QStringLiteral("vornik")} + arguments);
    }

    QStringList loggedParameters()
    {
        recorder->messages.clear();
        manager.logParameters();
        return recorder->texts();
    }

    // A file in the fixture's temporary folder.
    QString makeFile(const QString& name)
    {
        const QString path = tempDir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    QSharedPointer<LogRecorder> recorder = QSharedPointer<LogRecorder>::create();
    Zelk::Core::Log::ScopedPushLogDelegate guard;
    QTemporaryDir tempDir;
    QString previousFolder;
    Vornik::ActionManager manager;
};

} // namespace VornikTest
