// The rendering tests need an application object (main executor, event processing) and
// per-user preferences that never touch the real home folder.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class QtApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = std::make_unique<QTemporaryDir>();
        ::setenv("HOME", qPrintable(home->path()), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(home->filePath(QStringLiteral("config"))), 1);
        static int argc = 1;
        static char name[] = "rendering_tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("VornikTest"));
        QCoreApplication::setApplicationName(QStringLiteral("RenderingTests"));
    }
    void TearDown() override { application.reset(); }

private:
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<QCoreApplication> application;
};

[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
