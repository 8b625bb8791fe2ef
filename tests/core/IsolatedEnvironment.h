#pragma once
// A private home, XDG and temporary folder for a test process, so no test touches the user's files.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace VornikTest {

// Points the home, XDG and temporary folders of this test process into a private folder
// and provides the Qt application object with the program's names, so that settings
// and folder code never touches the real user's files. Call before any such code runs.
inline QDir isolatedEnvironment()
{
    static QTemporaryDir root;
    static const bool ready = [] {
        const QByteArray base = root.path().toUtf8();
        qputenv("HOME", base + "/home");
        qputenv("XDG_CONFIG_HOME", base + "/home/.config");
        qputenv("XDG_DATA_HOME", base + "/home/.local/share");
        qputenv("XDG_CACHE_HOME", base + "/home/.cache");
        qputenv("TMPDIR", base + "/tmp");
        QDir::root().mkpath(root.path() + "/home");
        QDir::root().mkpath(root.path() + "/tmp");
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "core_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        QCoreApplication::setOrganizationName("Quorvane");
        QCoreApplication::setApplicationName("Vornik");
        return true;
    }();
    (void)ready;
    return QDir(root.path());
}

} // namespace VornikTest
