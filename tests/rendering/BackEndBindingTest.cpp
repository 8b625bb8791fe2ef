/*
 * Loads engine libraries from files, binds one for the whole process and calls it through the
 * functions of Dyx::Engine. A bind replaces what was bound before, and a probe reads a library's
 * version without binding it but keeps that library loaded until the next probe or binding. Since
 * the binding is shared by the process, the fixture unbinds after each test. Contexts have to be
 * released while the library that made them is still bound.
 */
#include "rendering/engine/BackEndLocal.h"
#include "rendering/engine/CurrentBackEnd.h"
#include "tests/rendering/EngineFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace Dyx::Engine::DynLoad;
using RenderingTest::cpuEnginePath;
using RenderingTest::missingEntryEnginePath;

namespace {

class BackEndBinding : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so a bound library does not reach the next test.
    void TearDown() override { unbindBackEnd(); }
};

TEST_F(BackEndBinding, bindsTheCpuEngineAndForwardsItsCalls)
{
    // Checked on its own, to tell a test engine that is absent from one that does not bind.
    ASSERT_TRUE(QFile::exists(cpuEnginePath())) << cpuEnginePath().toStdString();
    ASSERT_TRUE(bindBackEnd(cpuEnginePath()));
    EXPECT_TRUE(isBackEndBound());
    EXPECT_EQ(Dyx::Engine::getCurrentEngineId(), uint32_t(QuelmEngineID_Sse2Cpu));

    QuelmContext_* context = nullptr;
    QuelmDeviceInit_ device{};
    Dyx::Engine::contextInit(&context, &device, QUELM_API_VERSION, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(Dyx::Engine::contextRestoreStates(context), QuelmStatus_Ok);
    EXPECT_EQ(Dyx::Engine::contextRelease(context), QuelmStatus_Ok);
}

TEST_F(BackEndBinding, unusableFilesGiveUnusableObjectsWithoutMessages)
{
    QTemporaryDir folder;
    // The name looks like an engine's, so only the content makes the file unusable.
    const QString notALibrary = folder.filePath(QStringLiteral("quelm_text_blend.so"));
    QFile file(notALibrary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    // Closing flushes the text to disk before the loader opens the file.
    file.close();

    const struct
    {
        QString path;
        QString failure; // how the reason starts
    } cases[] = {
        {missingEntryEnginePath(), QStringLiteral("the library has no entry point '")},
        {notALibrary, notALibrary}, // the loader's words name the file
        {folder.filePath(QStringLiteral("absent.so")), folder.filePath(QStringLiteral("absent.so"))},
        {QString(), QStringLiteral("no file is named")},
    };
    for (const auto& c : cases) {
        BackEndLocal backEnd(c.path);
        EXPECT_FALSE(backEnd.isUsable()) << c.path.toStdString();
        EXPECT_FALSE(isBackEndUsable(c.path)) << c.path.toStdString();
        // Only the start is compared, because the rest of a load failure is the dynamic loader's
        // own wording.
        EXPECT_TRUE(backEnd.failure().startsWith(c.failure)) << backEnd.failure().toStdString();
    }
    EXPECT_EQ(BackEndLocal(cpuEnginePath()).failure(), QString());
    // The file exists, so the first case failed on its content and not on its path.
    EXPECT_TRUE(QFile::exists(missingEntryEnginePath()));
}

TEST_F(BackEndBinding, failedBindLeavesNoBackEndEvenAfterAGoodOne)
{
    ASSERT_TRUE(bindBackEnd(cpuEnginePath()));
    QString reason;
    // A failed bind drops the earlier back end. Going back to the current one is left to
    // BackEndManager::start().
    EXPECT_FALSE(bindBackEnd(missingEntryEnginePath(), &reason));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("the library has no entry point '"))) << reason.toStdString();
    EXPECT_FALSE(isBackEndBound());
    // Twice on purpose: unbinding with nothing bound must do nothing.
    unbindBackEnd();
    unbindBackEnd();
    EXPECT_FALSE(isBackEndBound());
}

TEST_F(BackEndBinding, rebindingTheSamePathKeepsTheLibraryLoaded)
{
    ASSERT_TRUE(bindBackEnd(cpuEnginePath()));
    // A context made before the rebind stays valid only if the code never left the process.
    QuelmContext_* context = nullptr;
    QuelmDeviceInit_ device{};
    Dyx::Engine::contextInit(&context, &device, QUELM_API_VERSION, 0);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(bindBackEnd(cpuEnginePath()));
    EXPECT_EQ(Dyx::Engine::contextRelease(context), QuelmStatus_Ok);
}

TEST_F(BackEndBinding, probesInternTextsAndRefuseFilesNotNamedAsLibraries)
{
    QuelmVersion_ first{};
    QuelmVersion_ second{};
    ASSERT_TRUE(probeBackEnd(cpuEnginePath(), first));
    ASSERT_TRUE(probeBackEnd(cpuEnginePath(), second));
    // These compare pointers, not characters: both probes have to hand out the same interned
    // texts.
    EXPECT_EQ(first.name, second.name);
    EXPECT_EQ(first.suffix, second.suffix);
    EXPECT_EQ(first.extraText, second.extraText);
    EXPECT_STREQ(first.suffix, "vornik");
    EXPECT_FALSE(isBackEndBound());

    QTemporaryDir folder;
    const QString renamed = folder.filePath(QStringLiteral("quelm_sse2_blend.txt"));
    // The content is that of an engine that has just probed well, so only the .txt ending can
    // cause the refusal.
    ASSERT_TRUE(QFile::copy(cpuEnginePath(), renamed));
    QuelmVersion_ refused{};
    EXPECT_FALSE(probeBackEnd(renamed, refused));
    EXPECT_FALSE(probeBackEnd(missingEntryEnginePath(), refused));
}

// Whether the library at `path` is in the process, without loading it.
bool loaded(const QString& path)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process. That handle adds a
    // reference, so it is closed again; otherwise the question itself would keep the library
    // loaded.
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST_F(BackEndBinding, theLastProbeStaysLoadedForTheBindingOfItsFile)
{
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("quelm_sse2_blend.so"));
    // A copy and not a link, because the loader recognises a library by its file and would take a
    // link for the one already loaded.
    ASSERT_TRUE(QFile::copy(cpuEnginePath(), copy));
    QuelmVersion_ version{};

    // The binding of the probed file takes the probe; unbinding leaves nothing loaded.
    ASSERT_TRUE(probeBackEnd(cpuEnginePath(), version));
    EXPECT_TRUE(loaded(cpuEnginePath()));
    EXPECT_FALSE(isBackEndBound());
    ASSERT_TRUE(bindBackEnd(cpuEnginePath()));
    EXPECT_EQ(Dyx::Engine::getCurrentEngineId(), uint32_t(QuelmEngineID_Sse2Cpu));
    unbindBackEnd();
    EXPECT_FALSE(loaded(cpuEnginePath()));

    // A probe of another file goes at the next probe, and at a binding of another file.
    ASSERT_TRUE(probeBackEnd(copy, version));
    ASSERT_TRUE(probeBackEnd(cpuEnginePath(), version));
    EXPECT_FALSE(loaded(copy));
    ASSERT_TRUE(probeBackEnd(copy, version));
    ASSERT_TRUE(bindBackEnd(cpuEnginePath()));
    EXPECT_FALSE(loaded(copy));
    EXPECT_TRUE(isBackEndBound());
}

TEST(EngineMemoryCallbacks, allocateAlignedBlocks)
{
    for (uint64_t alignment : {1u, 16u, 64u, 4096u}) {
        void* memory = Dyx::Engine::alignedMalloc(100, alignment);
        ASSERT_NE(memory, nullptr);
        // An alignment below the pointer size is held to the pointer size: with 8-byte pointers, 1
        // is checked as 8, while 16 and above are checked as they are.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % std::max<uint64_t>(alignment, sizeof(void*)), 0u);
        Dyx::Engine::alignedFree(memory);
    }
    // 24 is not a power of two, so the request is refused with null and not rounded up.
    EXPECT_EQ(Dyx::Engine::alignedMalloc(16, 24), nullptr);
}

} // namespace
