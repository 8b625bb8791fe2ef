/*
 * Walks IRayMgr through init, configure, start, stop and unload, and checks what each state
 * offers, refuses and logs. The RuntimeLifecycleTest cases own their manager and hand it a
 * RecordingDelegate through the init parameters, so log lines can be compared with return values.
 * The StartedRuntimeTest cases share one running runtime and its log, so they clear the log before
 * comparing lines and undo the scopes and search paths they add. Database work goes through
 * TransactionGuard objects, which end their transaction when they leave their block.
 */
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/context/IRayMgr.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/context/PathMgr.h"
#include "mdl/wrapper/context/PluginMgr.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"
#include "tests/support/TestPaths.h"

#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/surfaces/Surface.h"
#include "image/codecs/SurfaceCodec.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace Zelk::IRay {
namespace {

using VornikTest::MdlLogEntry;
using VornikTest::RecordingDelegate;

// Compares whole lines, not parts of them, so the leading spaces of indented log lines have to be
// given too.
bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class RuntimeLifecycleTest : public ::testing::Test
{
protected:
    // The delegate goes in with the parameters, not afterwards, so that lines written during init
    // itself are recorded.
    IRayMgr::InitParams params(const std::string& folder) const
    {
        IRayMgr::InitParams result;
        result.sdkPath = folder;
        result.logDelegates.push_back(log);
        return result;
    }

    // Shared with the manager through the parameters. The fixture keeps its own reference, so the
    // entries stay readable after unload.
    std::shared_ptr<RecordingDelegate> log = std::make_shared<RecordingDelegate>();
};

// Calls made before init return false or null and do not crash. The reason for a refusal is kept
// in failure() for the caller to read.
TEST_F(RuntimeLifecycleTest, UninitialisedManagerRefusesEverythingQuietly)
{
    IRayMgr manager;
    EXPECT_FALSE(manager.configure({}));
    EXPECT_FALSE(manager.start(false));
    EXPECT_FALSE(manager.stop(false));
    EXPECT_EQ(manager.failure(), "the runtime is not initialized") << "the reason is the caller's to log";
    EXPECT_FALSE(manager.unload());
    EXPECT_FALSE(manager.isStarted());
    EXPECT_EQ(manager.getContext(), nullptr);
}

TEST_F(RuntimeLifecycleTest, MissingLibraryFailsOnceAndKeepsTheCurrentFolder)
{
    QTemporaryDir empty;
    const QString before = QDir::currentPath();
    IRayMgr manager;
    // An empty folder holds no runtime library, so loading is the step that fails.
    EXPECT_EQ(manager.init(params(empty.path().toStdString())), IRayMgr::LibraryFailed);
    const auto entries = log->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, 1);
    // rfind with position 0 is a prefix test; the rest of the line is left open.
    EXPECT_EQ(entries[0].text.rfind("Failed to load library (ErrorCode: 2): ", 0), 0u) << entries[0].text;
    // Init must leave the process's current folder as it found it, also when loading fails.
    EXPECT_EQ(QDir::currentPath(), before);
    // A failed init still counts: a second one changes nothing.
    EXPECT_EQ(manager.init(params(VornikTest::runtimeFolder())), IRayMgr::AlreadyInitialized);
    // The failed init leaves a manager that refuses the later steps just like one that was never
    // initialized.
    EXPECT_FALSE(manager.start(false));
    EXPECT_FALSE(manager.configure({}));
    EXPECT_FALSE(manager.unload());
}

TEST_F(RuntimeLifecycleTest, FullLifeWithTheRuntime)
{
    IRayMgr manager;
    // The recorded log is printed on failure, since the result code alone does not tell why
    // loading failed.
    ASSERT_EQ(manager.init(params(VornikTest::runtimeFolder())), IRayMgr::InitOk) << ::testing::PrintToString(log->entries());
    const auto versions = log->texts();
    ASSERT_GE(versions.size(), 4u);
    // The two header lines are compared in full, because they come from the SDK headers the
    // program was built with. The library lines below are compared by prefix, as their values
    // depend on the runtime that was loaded.
    EXPECT_EQ(versions[0], "neuray header  API interface version = 47");
    EXPECT_EQ(versions[1], "neuray header  API version           = 4.1");
    EXPECT_EQ(versions[2].rfind("neuray library API interface version = ", 0), 0u);
    EXPECT_EQ(versions[3].rfind("neuray library build version string  = ", 0), 0u);

    // getContext gives the general Context interface; the cast reaches the SDK-specific getters
    // checked below. The pointer is borrowed from the manager and is not used after unload.
    auto* context = dynamic_cast<IRayContext*>(manager.getContext());
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->getFactory());
    EXPECT_TRUE(context->getMdlConfiguration());
    EXPECT_FALSE(context->getSDKDatabase());
    EXPECT_FALSE(context->getPathMgr()) << "database managers exist only while the runtime runs";
    // pushScope returns an optional reason: a text for a refusal, nullopt for success.
    EXPECT_EQ(context->pushScope(), "the runtime is not started");
    EXPECT_FALSE(context->getFunctionDefinitionMgr());
    EXPECT_FALSE(context->getMDLTypeEnumMgr());
    // These managers exist from init on, before the database does, and stay through a stop.
    EXPECT_TRUE(context->getMDLModuleMgr());
    EXPECT_TRUE(context->getTypeMgr());
    EXPECT_TRUE(context->getDataFactory());
    const std::optional<Context::Versions> runtimeVersions = context->getVersions();
    ASSERT_TRUE(runtimeVersions);
    EXPECT_FALSE(runtimeVersions->product.empty());
    EXPECT_EQ(runtimeVersions->product.find(' '), std::string::npos) << "fields are trimmed";

    // The image plug-in lies beside the runtime library.
    log->clear();
    IRayMgr::SDKConfig config;
    // The plug-in is chosen by number; the log lines below show that 0 stands for 'nv_freeimage'.
    config.plugins = {0};
    EXPECT_TRUE(manager.configure(config));
    const auto pluginLines = log->texts();
    EXPECT_TRUE(contains(pluginLines, "Loading plugin 'nv_freeimage'..."));
    EXPECT_TRUE(contains(pluginLines, "   Plugin successfully loaded."));
    EXPECT_FALSE(contains(pluginLines, "   Plugin file not found."));
    // A severity above 0 would mean that loading gave a warning or an error, even though configure
    // returned true.
    for (const MdlLogEntry& entry : log->entries())
        EXPECT_EQ(entry.severity, 0) << entry.text;

    log->clear();
    // The database, its scopes and the managers that work on it appear with this call.
    ASSERT_TRUE(manager.start(false));
    EXPECT_TRUE(manager.isStarted());
    EXPECT_EQ(log->texts()[0], "Starting IRay...");
    EXPECT_EQ(log->texts()[1], "   Done.");
    EXPECT_FALSE(manager.configure(config)) << "plug-ins only before the start";
    EXPECT_TRUE(context->getSDKDatabase());
    // No scope has been pushed yet, so the current scope is the global one.
    EXPECT_EQ(context->getCurrentScope(), context->getGlobalScope());
    ASSERT_TRUE(context->getPathMgr());
    EXPECT_TRUE(context->getMaterialDefinitionMgr() && context->getMaterialInstanceMgr() &&
                context->getFunctionDefinitionMgr() && context->getMDLTypeEnumMgr());

    log->clear();
    ASSERT_TRUE(manager.stop(false));
    // An empty text means that the last operation left no reason behind.
    EXPECT_EQ(manager.failure(), "");
    // The stop is a run's teardown: debug lines.
    EXPECT_EQ(log->entries(), (std::vector<MdlLogEntry>{{"Stopping IRay...", "", -1}, {"   Done.", "", -1}}));
    // The context object itself survives the stop and answers null for what belonged to the run.
    EXPECT_FALSE(context->getPathMgr());
    EXPECT_FALSE(context->getMaterialDefinitionMgr() || context->getMaterialInstanceMgr() ||
                 context->getFunctionDefinitionMgr() || context->getMDLTypeEnumMgr());
    EXPECT_TRUE(context->getMDLModuleMgr()) << "managers of init outlive the stop";
    EXPECT_TRUE(context->getTypeMgr());
    EXPECT_FALSE(context->getSDKDatabase());
    EXPECT_TRUE(context->getFactory());
    // Unload comes after the stop and takes the context with it, so the pointer held above must
    // not be used from here on.
    EXPECT_TRUE(manager.unload());
    EXPECT_EQ(manager.getContext(), nullptr);
    // Back to the first state: the library can be loaded again.
    EXPECT_EQ(manager.init(params(VornikTest::runtimeFolder())), IRayMgr::InitOk);
    EXPECT_TRUE(manager.unload());
}

// A started runtime shared by the tests that work on its database.
class StartedRuntimeTest : public VornikTest::SuiteRuntimeTest<StartedRuntimeTest>
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the cases can use the
    // database without checking again that the runtime started.
    void SetUp() override { ASSERT_TRUE(runtime->started()) << ::testing::PrintToString(runtime->log->entries()); }

    static IRayContext* context() { return runtime->context(); }

    // Initialized when the fixture object is constructed, which is before SetUp, so the shared
    // runtime must exist by then. The pointer is borrowed; the runtime owns the log.
    RecordingDelegate* log = runtime->log.get();
};

// createTransaction raises the time stamp by one and emits the signal once. A guard from
// ofCurrentScope does neither, which suits reads and helper work that should not be announced.
TEST_F(StartedRuntimeTest, CountedTransactionsAreAnnouncedBeforeTheyOpen)
{
    IRayContext* sdk = context();
    const std::uint32_t before = sdk->getTransactionTimeStamp();
    int announced = 0;
    QObject::connect(sdk, &Context::signalTransactionTimeStampChanged, [&announced] { ++announced; });
    {
        TransactionGuard counted = sdk->createTransaction();
        EXPECT_TRUE(counted);
        EXPECT_EQ(announced, 1);
        // Opened while the counted transaction is still open, so two guards on the same scope
        // exist side by side here.
        TransactionGuard quiet = TransactionGuard::ofCurrentScope(sdk);
        EXPECT_TRUE(quiet);
    }
    EXPECT_EQ(sdk->getTransactionTimeStamp(), before + 1);
    EXPECT_EQ(announced, 1);
    sdk->getDatabase()->generateUniqueName("texture");
    EXPECT_EQ(sdk->getTransactionTimeStamp(), before + 1) << "name search does not count";
    // The lambda refers to a local counter while the context lives on in the shared runtime, so
    // the connection has to go before the test returns. Without arguments, disconnect drops every
    // connection made to this object's signals.
    sdk->disconnect();
}

TEST_F(StartedRuntimeTest, AbortedGuardDropsItsWork)
{
    IRayContext* sdk = context();
    // Stores a texture in a transaction of its own. A failed ASSERT in here leaves only the
    // lambda, not the test.
    const auto storeTexture = [sdk](const char* name, bool abort) {
        TransactionGuard guard = TransactionGuard::ofCurrentScope(sdk);
        mi::base::Handle<mi::neuraylib::ITexture> texture(guard->create<mi::neuraylib::ITexture>("Texture"));
        ASSERT_TRUE(texture);
        EXPECT_EQ(guard->store(texture.get(), name), 0);
        // The flag takes effect when the guard is destroyed. The texture handle was declared after
        // the guard, so it is released before the transaction ends.
        guard.abort = abort;
    };
    storeTexture("kept_texture", false);
    storeTexture("dropped_texture", true);
    // A new transaction, opened after both others have ended, shows what was really kept. An
    // element type of 0 means that the name is not in the database.
    TransactionGuard check = TransactionGuard::ofCurrentScope(sdk);
    EXPECT_EQ(check->get_element_type("kept_texture"), mi::neuraylib::ELEMENT_TYPE_TEXTURE);
    EXPECT_EQ(check->get_element_type("dropped_texture"), 0);
}

TEST_F(StartedRuntimeTest, UniqueNamesSkipTakenOnes)
{
    IRayContext* sdk = context();
    Database& names = *sdk->getDatabase();
    // "texture_<seconds>_<counter>"
    const std::string first = names.generateUniqueName("texture");
    // Splits the name at its last separator: "texture_100_7" gives the stem "texture_100_" and the
    // counter 7.
    const std::size_t lastSeparator = first.rfind('_');
    const std::string stem = first.substr(0, lastSeparator + 1);
    const std::uint64_t counter = std::stoull(first.substr(lastSeparator + 1));
    // The counter already points at the next candidate, 8 in the example.
    EXPECT_EQ(names.getCounter(), counter + 1);
    {
        TransactionGuard guard = TransactionGuard::ofCurrentScope(sdk);
        mi::base::Handle<mi::neuraylib::ITexture> texture(guard->create<mi::neuraylib::ITexture>("Texture"));
        // Takes the name the next search would try first, "texture_100_8" in the example. The
        // block ends the transaction, so the search can see the stored texture.
        ASSERT_EQ(guard->store(texture.get(), (stem + std::to_string(counter + 1)).c_str()), 0);
    }
    const std::string next = names.generateUniqueName("texture");
    // Within the same second the taken candidate is skipped.
    if (next.rfind(stem, 0) == 0) {
        // In the example 8 is taken, so the answer is "texture_100_9". When the clock has moved to
        // another second the stem differs, no candidate is taken and the check does not apply.
        EXPECT_EQ(next, stem + std::to_string(counter + 2));
    }
    TransactionGuard check = TransactionGuard::ofCurrentScope(sdk);
    EXPECT_EQ(check->get_element_type(next.c_str()), 0);
    // The separator is added even to an empty prefix, and a prefix that already ends in one gets a
    // second.
    EXPECT_EQ(names.generateUniqueName("").front(), '_');
    EXPECT_EQ(names.generateUniqueName("texture_").rfind("texture__", 0), 0u) << "the prefix is used unchanged";
}

TEST_F(StartedRuntimeTest, ScopesStackOnTheGlobalScope)
{
    IRayContext* sdk = context();
    // The global scope is the bottom of the stack and cannot be popped.
    EXPECT_FALSE(sdk->popScope());
    ASSERT_EQ(sdk->pushScope(), std::nullopt);
    mi::neuraylib::IScope* first = sdk->getCurrentScope();
    ASSERT_EQ(sdk->pushScope(), std::nullopt);
    EXPECT_NE(sdk->getCurrentScope(), first);
    // Two scopes have been pushed, yet the privacy level is one above the global scope, not two:
    // the level does not grow with the depth of the stack.
    EXPECT_EQ(sdk->getCurrentScope()->get_privacy_level(), sdk->getGlobalScope()->get_privacy_level() + 1);
    EXPECT_TRUE(sdk->popScope());
    // Popping returns to the very scope that was current before the second push, not to a new one.
    EXPECT_EQ(sdk->getCurrentScope(), first);
    EXPECT_TRUE(sdk->popScope());
    EXPECT_EQ(sdk->getCurrentScope(), sdk->getGlobalScope());
}

TEST_F(StartedRuntimeTest, SearchPathsGiveTheirRefusalsAndRegisterOnce)
{
    IRayContext* sdk = context();
    PathMgr& paths = *sdk->getPathMgr();
    QTemporaryDir folder;
    log->clear();
    // A folder that does not exist is refused with its reason, the runtime not asked to refuse
    // it again; the reason is the caller's to tell.
    EXPECT_EQ(paths.addPath(PathMgr::ModulePath, ""), "MDL search dir path not found ''");
    EXPECT_EQ(paths.addPath(PathMgr::ModulePath, "/missing/folder"), "MDL search dir path not found '/missing/folder'");
    EXPECT_EQ(paths.addPath(2, "/missing/folder"), std::nullopt) << "another kind changes nothing";
    EXPECT_EQ(paths.removePath(PathMgr::ModulePath, "/never/added"), "Fail to remove Resource Path: /never/added");
    EXPECT_TRUE(log->texts().empty());
    // The module manager passes on the same reason as the path manager, so callers can treat both
    // alike.
    EXPECT_EQ(sdk->getMDLModuleMgr()->addSearchPath("/missing/folder"),
              "MDL search dir path not found '/missing/folder'");

    MDLModuleMgr& modules = *sdk->getMDLModuleMgr();
    const std::string added = folder.path().toStdString();
    // One refused folder does not stop the list. The existing folder is given twice and still ends
    // up registered once.
    EXPECT_EQ(modules.addSearchPaths({"/missing/folder", added, added, "/missing/other"}),
              (std::vector<std::string>{"MDL search dir path not found '/missing/folder'",
                                        "MDL search dir path not found '/missing/other'"}))
        << "the refused folders are named, the others added";
    EXPECT_TRUE(log->texts().empty()) << "the caller tells the refusals";
    EXPECT_EQ(std::count(modules.getSearchPaths().begin(), modules.getSearchPaths().end(), added), 1);
    // Adding a folder that is already registered counts as success.
    EXPECT_EQ(modules.addSearchPath(added), std::nullopt);
    // One removal is enough, however often the folder was added.
    EXPECT_EQ(modules.removeSearchPath(added), std::nullopt);
    EXPECT_EQ(std::count(modules.getSearchPaths().begin(), modules.getSearchPaths().end(), added), 0);
}

TEST_F(StartedRuntimeTest, ScanImportsModuleFilesFolderFirst)
{
    QTemporaryDir root;
    // Covers both cases of the "mdr" suffix, an archive, an unrelated suffix and a subfolder. The
    // names are not in alphabetical order, so the import order below does not come from the order
    // of creation.
    for (const char* file : {"a.mdr", "B.MDR", "c.axf", "e.txt", "sub/d.mdl", "Z.mdl"}) {
        // QFile does not create missing folders, so the parent has to exist before "sub/d.mdl" can
        // be opened.
        QDir(root.path()).mkpath(QFileInfo(root.filePath(QString::fromLatin1(file))).path());
        // Opening for writing creates an empty file, and the temporary object closes it at once.
        QFile(root.filePath(QString::fromLatin1(file))).open(QIODevice::WriteOnly);
    }
    log->clear();
    ASSERT_EQ(context()->getMDLModuleMgr()->addSearchPath(root.path().toStdString()), std::nullopt);
    // Keeps the import lines alone, since other messages may be logged during the scan.
    std::vector<std::string> imports;
    for (const std::string& text : log->texts())
        if (text.rfind("Importing MDL Module", 0) == 0)
            imports.push_back(text);
    // An archive gives the modules its manifest lists (an empty file is no archive and gives
    // none); the "mdr" test is case-sensitive.
    EXPECT_EQ(imports, (std::vector<std::string>{
                           "Importing MDL Module '${shader}/B.MDR'...",
                           "Importing MDL Module '${shader}/c.axf'...",
                           "Importing MDL Module '${shader}/Z.mdl'...",
                           "Importing MDL Module '${shader}/sub/d.mdl'...",
                       }));
    EXPECT_EQ(context()->getMDLModuleMgr()->removeSearchPath(root.path().toStdString()), std::nullopt);
}

TEST_F(StartedRuntimeTest, UnknownModulesAreNotCached)
{
    MDLModuleMgr& modules = *context()->getMDLModuleMgr();
    log->clear();
    EXPECT_FALSE(modules.getModule("mdl::no_such_module"));
    // The miss is reported with this single line.
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"IRay module 'mdl::no_such_module' do not exist"}));
    // The root answers only a cached built-ins module; a manager without it creates nothing.
    MDLModuleMgr fresh(context());
    EXPECT_FALSE(fresh.getModule("mdl"));
    EXPECT_TRUE(fresh.getModules().empty());
    // The failed lookup must not leave an entry under the unknown name.
    for (const auto& module : modules.getModules())
        EXPECT_NE(module->getDBName(), "mdl::no_such_module");
}

// The program's FreeImage codecs share FreeImage with the runtime's image plug-in: loading,
// using and unloading the runtime leaves them working.
TEST_F(RuntimeLifecycleTest, ProgramImageCodecsOutliveTheImagePlugin)
{
    // Created before the runtime is loaded and used after it is unloaded, so it lives through the
    // whole time the plug-in is present.
    Zelk::Image::Codec::FreeimageSurfaceCodecFactory codecs({});
    const QString png = QString::fromStdString(VornikTest::dataDir() + "/mdl/images/top_red_green.png");
    {
        IRayMgr manager;
        ASSERT_EQ(manager.init(params(VornikTest::runtimeFolder())), IRayMgr::InitOk);
        IRayMgr::SDKConfig config;
        config.plugins = {0};
        ASSERT_TRUE(manager.configure(config));
        ASSERT_TRUE(manager.start(false));
        auto* sdk = dynamic_cast<IRayContext*>(manager.getContext());
        ASSERT_NE(sdk, nullptr);
        {
            // The inner block ends the transaction before the runtime is stopped.
            TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdk);
            mi::base::Handle<mi::neuraylib::IImage> image(transaction->create<mi::neuraylib::IImage>("Image"));
            ASSERT_TRUE(image);
            // Reads the same picture through the runtime, so that its plug-in really uses
            // FreeImage. A result of 0 is success.
            EXPECT_EQ(image->reset_file(png.toStdString().c_str(), nullptr), 0);
            // The image is needed only for the read, so nothing from this transaction is kept.
            transaction.abort = true;
        }
        EXPECT_TRUE(manager.stop(false));
        EXPECT_TRUE(manager.unload());
    }
    // From here on the manager is gone, and the program's own codec has to decode the picture
    // without it.
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QSharedPointer<Zelk::Image::Codec::SurfaceCodec> reader = codecs.create(&file, "png");
    ASSERT_TRUE(reader);
    std::shared_ptr<Zelk::Surfaces::Surface> surface;
    ASSERT_TRUE(reader->read(surface, nullptr));
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->desc.width, 2u);
}

} // namespace
} // namespace Zelk::IRay
