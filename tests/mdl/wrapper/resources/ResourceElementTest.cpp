/*
 * Loads light profiles and BSDF measurements from files written to a temporary folder and checks
 * how their managers share, release and refuse them. Each test gets its managers from the context
 * of the running runtime. Results are judged by the returned pointers, the database elements
 * behind them and the messages in the runtime's log.
 */
#include "mdl/wrapper/resources/BSDFMeasurement.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/resources/LightProfile.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

using namespace Zelk::IRay;
using mi::base::Handle;

namespace {

// Builds a small photometric file with three vertical angles and one horizontal angle. The
// argument is the intensity at angle 0, so 1000 gives the values 1000, 700 and 0. Two files with
// different arguments can be told apart after loading.
QByteArray iesText(int peakCandela)
{
    return "IESNA:LM-63-2002\n[TEST] light\nTILT=NONE\n1 1000 1 3 1 1 2 0.1 0.1 0.0\n1.0 1.0 100\n0 45 90\n0\n" +
           QByteArray::number(peakCandela) + " 700 0\n";
}

} // namespace

class ResourceElementTest : public VornikTest::SuiteRuntimeTest<ResourceElementTest>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries());
        context = runtime->context();
        // Messages from startup or an earlier test would otherwise count in the log checks below.
        runtime->log->clear();
        ASSERT_TRUE(folder.isValid());
    }

    // The parent folders are made first, because opening a file does not create them. The
    // canonical path can be taken only once the file exists, as it is empty for a missing one. The
    // file is closed on return, so the caller can load the full content.
    std::string write(const QString& relative, const QByteArray& content) const
    {
        QDir().mkpath(QFileInfo(folder.filePath(relative)).absolutePath());
        QFile file(folder.filePath(relative));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return QFileInfo(file).canonicalFilePath().toStdString();
    }

    // Reads the multiplier from the database element itself. A missing element gives -1, so two
    // missing ones compare equal and fail the test for different profiles.
    double candelaOf(const LightProfile& profile) const
    {
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        const Handle<const mi::neuraylib::ILightprofile> element(
            transaction->access<mi::neuraylib::ILightprofile>(profile.getDBName().c_str()));
        return element ? element->get_candela_multiplier() : -1.0;
    }

    bool logged(const std::string& text) const
    {
        const auto texts = runtime->log->texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    IRayContext* context = nullptr;
    QTemporaryDir folder;
};

TEST_F(ResourceElementTest, LightProfilesAreSharedPerPath)
{
    const auto manager = context->getLightProfileMgr();
    ASSERT_TRUE(manager);
    const std::string path = write("a/lamp.ies", iesText(1000));
    // Kept outside the block, because the profile that owns the name is released at its end.
    std::string firstName;
    {
        const auto profile = manager->getLightProfile(path);
        ASSERT_TRUE(profile) << ::testing::PrintToString(runtime->log->texts());
        EXPECT_EQ(manager->getLightProfile(path), profile);
        EXPECT_TRUE(manager->hasLightProfile(path));
        EXPECT_EQ(profile->getDBName().rfind("light_profile_", 0), 0u);
        EXPECT_EQ(profile->getFileName(), path);
        firstName = profile->getDBName();
    }
    // The manager does not keep a profile alive: once the last user lets go, the path is unknown
    // again. The next request loads it anew under another name.
    EXPECT_FALSE(manager->hasLightProfile(path));
    const auto again = manager->getLightProfile(path);
    ASSERT_TRUE(again);
    EXPECT_NE(again->getDBName(), firstName);
}

TEST_F(ResourceElementTest, SameFileNameInTwoFoldersStaysApart)
{
    const auto manager = context->getLightProfileMgr();
    // The two files share a name but differ in folder and peak value, so sharing by file name
    // alone would return the first profile twice.
    const auto first = manager->getLightProfile(write("one/lamp.ies", iesText(1000)));
    const auto second = manager->getLightProfile(write("two/lamp.ies", iesText(4000)));
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first->getDBName(), second->getDBName());
    EXPECT_NE(candelaOf(*first), candelaOf(*second));
}

TEST_F(ResourceElementTest, LoadFailures)
{
    const auto lights = context->getLightProfileMgr();
    // A missing absolute path is refused without a log message and without moving the transaction
    // time stamp. The relative path below also fails, but leaves a message.
    const auto stamp = context->getTransactionTimeStamp();
    EXPECT_FALSE(lights->getLightProfile(folder.filePath("missing.ies").toStdString()));
    EXPECT_TRUE(runtime->log->texts().empty());
    EXPECT_EQ(context->getTransactionTimeStamp(), stamp);

    EXPECT_FALSE(lights->getLightProfile("relative/missing.ies"));
    EXPECT_TRUE(logged("Failure to resolve the given filename, e.g., the file does not exist."));
    EXPECT_FALSE(lights->hasLightProfile("relative/missing.ies"));

    const std::string broken = write("broken.ies", "not a light profile");
    EXPECT_FALSE(lights->getLightProfile(broken));
    EXPECT_TRUE(logged("File format error."));

    const auto bsdfs = context->getBSDFMeasurementMgr();
    ASSERT_TRUE(bsdfs);
    // The broken light profile has already logged the same text, so without clearing the log the
    // next check would pass whatever the measurement did.
    runtime->log->clear();
    EXPECT_FALSE(bsdfs->getBSDFMeasurement(write("broken.mbsdf", "not a measurement")));
    EXPECT_TRUE(logged("File format error."));
    EXPECT_FALSE(bsdfs->hasBSDFMeasurement(folder.filePath("broken.mbsdf").toStdString()));
}
