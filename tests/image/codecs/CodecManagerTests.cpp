/*
 * Runs the shared codec manager through its public calls: choosing a factory for a format, saving
 * by way of a temporary file beside the target, loading back, and reading option tables. Two
 * scripted factories supply codecs that put bytes on the device and then fail or throw, so that
 * the failure tests can check that the old file survives. The manager outlives a single test, so
 * factories and options added by one test stay for those run later. The saving tests work in
 * temporary folders of their own and compare pixels, file bytes, leftover temporaries and the
 * reported reason.
 */
#include "tests/image/CodecTestSupport.h"

#include "image/psd/PSDSurfaceCodec.h"
#include "image/raw/RawSurfaceCodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace Zelk::Surfaces;
using namespace Zelk::Image::Codec;
using ImageTest::codecManager;

namespace {

// The temporary file of this process's saves.
const QString ownTemporary = ".tmp-" + QString::number(getpid());

// A factory that writes the given bytes and then reports the given result, or throws.
class ScriptedFactory : public SurfaceCodecFactory
{
public:
    // Fail makes write() return false with a message; Throw makes it leave by std::bad_alloc. Both
    // come after bytes have reached the device.
    enum class Outcome { Fail, Throw };
    explicit ScriptedFactory(Outcome o) : outcome(o)
    {
        // These options are registered under "scripted", a name that capabilities() does not
        // answer to.
        SurfaceCodecOptions declared;
        declared.setDescriptor("level", SurfaceCodecOptions::OptionDesc::makeInt("Level", 3, 0, 9, "help"));
        registerFormatOptions(WriteOptions, "scripted", declared);
    }
    int capabilities(QIODevice*, const QByteArray& format) override
    {
        // Each instance claims a single format name, so both can be registered side by side and
        // the suffix of "a.failing" or "a.throwing" picks between them. The formats listed by
        // writableFormats() are not claimed here.
        return format == (outcome == Outcome::Fail ? "failing" : "throwing") ? CanWrite : 0;
    }
    QSharedPointer<SurfaceCodec> create(QIODevice* device, const QByteArray&) override
    {
        struct Codec : SurfaceCodec
        {
            // Borrowed from the caller. write() uses both fields unchecked, so create() has to
            // fill them before it hands the codec out.
            QIODevice* device;
            Outcome outcome;
            bool read(std::shared_ptr<Surface>&, SurfaceCodecOptions*) override { return false; }
            bool write(const std::shared_ptr<Surface>&, const SurfaceCodecOptions*) override
            {
                // The bytes go out before the failure, so a save that wrote straight into the
                // target would already have spoiled the old contents.
                device->write("partial");
                if (outcome == Outcome::Throw)
                    throw std::bad_alloc();
                // This text has to travel unchanged from the codec through save() to the caller's
                // reason string.
                return fail(QStringLiteral("the scripted codec gives up"));
            }
        };
        auto codec = new Codec;
        codec->device = device;
        codec->outcome = outcome;
        return QSharedPointer<SurfaceCodec>(codec);
    }
    FormatList readableFormats() override { return {}; }
    // The "surface" pair repeats one the manager already lists. FactoryOrderAndFormatLists expects
    // it exactly once, also when it runs after these factories were added, as in a repeated or
    // shuffled run.
    FormatList writableFormats() override { return {{"x", "Scripted"}, {"surface", "Raw surface"}}; }
    Outcome outcome;
};

} // namespace

TEST(CodecManagerTest, FactoryOrderAndFormatLists)
{
    SurfaceCodecManager* m = codecManager();
    const FormatList& writable = m->writableFormats();
    ASSERT_FALSE(writable.isEmpty());
    // The order of the list matters here, not just its contents: the raw surface format has to
    // stand first.
    EXPECT_EQ(writable.first(), (QPair<QString, QString>("surface", "Raw surface")));
    EXPECT_EQ(writable.count({"surface", "Raw surface"}), 1);
    EXPECT_TRUE(writable.contains({"dds", "DirectDraw Surface"}));
    EXPECT_TRUE(writable.contains({"psd", "Ostrell Pictorus"}));
    EXPECT_TRUE(writable.contains({"png", "Portable Network Graphics"}));

    // PSD is written by our codec, never FreeImage's: FreeImage only reads it.
    QBuffer psd;
    psd.open(QIODevice::WriteOnly);
    EXPECT_EQ(m->createWriter(&psd, "psd").dynamicCast<PSDSurfaceCodec>().isNull(), false);

    EXPECT_EQ(m->formatForSuffix("png"), QByteArray("png"));
    // "jpeg" is an alias that resolves to the format name "jpg". The lookup respects case, so
    // "JPG" finds nothing and callers must lower the suffix themselves.
    EXPECT_EQ(m->formatForSuffix("jpeg"), QByteArray("jpg"));
    EXPECT_TRUE(m->formatForSuffix("JPG").isEmpty());

    SurfaceCodecOptions png;
    // This call gives plain values with no descriptors attached; getDefaultFormatOptions(), used
    // in LoadFailuresAndOptions, is the one that brings descriptors.
    ASSERT_TRUE(m->getFormatOptions(png, WriteOptions, "png"));
    EXPECT_EQ(png.value("png_compression").toString(), QString("default"));
    EXPECT_TRUE(png.descriptors.isEmpty());
}

TEST(CodecManagerTest, SaveCreatesFoldersAndReplacesAtomically)
{
    QTemporaryDir dir;
    // Neither "out" nor "maps" exists yet, so the save has to create both levels.
    const QString path = dir.filePath("out/maps/base.surface");
    auto first = ImageTest::patternSurface(PF_RGBA8, 4, 3);
    ASSERT_TRUE(codecManager()->save(first, path, nullptr));
    EXPECT_FALSE(QFileInfo::exists(path + ownTemporary));
    auto loaded = codecManager()->load(path, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(ImageTest::samePixels(*loaded, *first));

    // What a killed save left (no process has an id above the kernel's largest) goes; what a
    // save still running writes stays.
    auto second = ImageTest::patternSurface(PF_LUM16, 2, 2);
    ImageTest::writeAll(path + ".tmp-99999999", "stale leftover");
    // The parent's id belongs to a live process, so the clean-up of leftovers must take this file
    // for a save in progress.
    const QString running = path + ".tmp-" + QString::number(getppid());
    ImageTest::writeAll(running, "a running save's");
    ASSERT_TRUE(codecManager()->save(second, path, nullptr));
    // The second surface differs from the first in format and size, so reading back PF_LUM16
    // proves that the target was replaced.
    EXPECT_EQ(codecManager()->load(path, nullptr)->desc.pixelFormat, PF_LUM16);
    EXPECT_FALSE(QFileInfo::exists(path + ".tmp-99999999"));
    EXPECT_TRUE(QFileInfo::exists(running));
    EXPECT_FALSE(QFileInfo::exists(path + ownTemporary));

    // Header-only raw files load as "no image" without a failure.
    ASSERT_TRUE(codecManager()->save(nullptr, dir.filePath("empty.surface"), nullptr));
    EXPECT_EQ(QFileInfo(dir.filePath("empty.surface")).size(), 5);
    EXPECT_FALSE(codecManager()->load(dir.filePath("empty.surface"), nullptr));
}

TEST(CodecManagerTest, FailedSavesLeaveTheOldFileAndNoTemporary)
{
    // The manager keeps its factories for the life of the process; without this guard a repeated
    // run would add them again.
    static bool registered = false;
    if (!registered) {
        codecManager()->addFactory(QSharedPointer<SurfaceCodecFactory>(new ScriptedFactory(ScriptedFactory::Outcome::Fail)));
        codecManager()->addFactory(QSharedPointer<SurfaceCodecFactory>(new ScriptedFactory(ScriptedFactory::Outcome::Throw)));
        registered = true;
    }
    QTemporaryDir dir;
    auto surface = ImageTest::patternSurface(PF_RGBA8, 2, 2);
    // Each says why: the codec's own words where the device took its bytes.
    const struct {
        const char* name;
        // Null marks the case that must throw instead of returning a reason.
        const char* reason;
    } cases[] = {
        {"a.failing", "the scripted codec gives up"},
        {"a.throwing", nullptr},
        {"a.xyz", "no image format is written as '.xyz'"},
        {"a.surface", "the file may not be replaced"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.name);
        ImageTest::writeAll(path, "old contents");
        // On POSIX a rename over a read-only file needs write permission on the folder alone, so
        // the refusal has to come from looking at the target itself.
        if (QString(c.name) == "a.surface")
            QFile::setPermissions(path, QFileDevice::ReadOwner);
        QString reason;
        // An encoder out of memory passes that on, for the run's out-of-memory line.
        if (!c.reason)
            EXPECT_THROW((void)codecManager()->save(surface, path, nullptr), std::bad_alloc);
        else
            EXPECT_FALSE(codecManager()->save(surface, path, nullptr, &reason)) << c.name;
        // For the throwing case the null pointer compares as an empty string, so this also checks
        // that no reason was set before the exception left.
        EXPECT_EQ(reason, QLatin1String(c.reason)) << c.name;
        EXPECT_EQ(ImageTest::readAll(path), QByteArray("old contents")) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path + ownTemporary)) << c.name;
    }
    QString reason;
    EXPECT_FALSE(codecManager()->save(surface, "", nullptr, &reason));
    EXPECT_EQ(reason, QStringLiteral("no file name is given"));
    // A folder in the way of the target is not replaced.
    QDir(dir.path()).mkdir("folder.surface");
    EXPECT_FALSE(codecManager()->save(surface, dir.filePath("folder.surface"), nullptr, &reason));
    EXPECT_EQ(reason, QStringLiteral("a folder stands there"));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder.surface")).isDir());
}

// Every codec that writes says why a device that fills up refused its file, in the device's
// words: our PNG writer, the PSD, DDS and raw surface codecs, and FreeImage's EXR, TIFF, BMP,
// Targa (grey ones through our writer of them) and JPEG writers.
TEST(CodecManagerTest, EveryWritingCodecNamesTheDevicesReason)
{
    // Targa appears twice because grey and colour pixels go through different writers.
    const struct {
        const char* format;
        SurfaceFormat pixels;
    } cases[] = {
        {"png", PF_RGBA8}, {"psd", PF_RGBA8}, {"dds", PF_RGBA8}, {"surface", PF_RGBA8}, {"exr", PF_RGBA32F},
        {"tif", PF_RGBA16}, {"bmp", PF_RGB8}, {"tga", PF_RGBA8}, {"tga", PF_LUM8}, {"jpg", PF_RGB8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " of " + surfaceFormatName(c.pixels));
        // Even the smallest image below, 64 x 64 in PF_LUM8, holds 4096 bytes of pixels against
        // the 100 given here.
        ImageTest::FullBuffer device(100);
        auto writer = codecManager()->createWriter(&device, c.format);
        ASSERT_TRUE(writer);
        EXPECT_FALSE(writer->write(ImageTest::patternSurface(c.pixels, 64, 64), nullptr));
        // Checked with contains() because a codec may put words of its own around the device's
        // message.
        EXPECT_TRUE(writer->failure().contains(QLatin1String("No space left on device")))
            << writer->failure().toStdString();
    }
}

TEST(CodecManagerTest, ConcurrentSavesOfOnePathLeaveOneCompleteFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.surface");
    // The two surfaces differ in format and size, so a file mixed from both saves could not pass
    // for either one.
    auto a = ImageTest::patternSurface(PF_RGBA32F, 64, 64);
    auto b = ImageTest::patternSurface(PF_LUM8, 3, 3);
    std::atomic<int> successes{0};
    std::vector<std::thread> threads;
    // Odd threads save a and even ones b, four each. They share one process id, so a temporary
    // named by that id alone, as ownTemporary is, would be common to all eight.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { successes += codecManager()->save(i % 2 ? a : b, path, nullptr) ? 1 : 0; });
    for (auto& t : threads)
        t.join();
    // Losing the race is no failure: each save must succeed, whichever surface ends up in the
    // file.
    EXPECT_EQ(successes.load(), 8);
    auto loaded = codecManager()->load(path, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(ImageTest::samePixels(*loaded, *a) || ImageTest::samePixels(*loaded, *b));
}

TEST(CodecManagerTest, LoadFailuresAndOptions)
{
    QTemporaryDir dir;
    EXPECT_FALSE(codecManager()->load(dir.filePath("missing.png"), nullptr));
    // Neither the suffix nor the contents match a known format, so load() and canLoad() have
    // nothing to go by.
    ImageTest::writeAll(dir.filePath("junk.zzz"), "no image here at all");
    EXPECT_FALSE(codecManager()->load(dir.filePath("junk.zzz"), nullptr));
    EXPECT_FALSE(codecManager()->canLoad(dir.filePath("junk.zzz")));

    SurfaceCodecOptions options;
    EXPECT_TRUE(options.getICCProfile().isEmpty());
    // A negative width stands for "no resolution set", which keeps it apart from real values.
    EXPECT_LT(options.getPixelsPerMeter().width(), 0);
    SurfaceCodecOptions declared;
    // Reading options of an unknown format fails, while setting them on the next line succeeds.
    EXPECT_FALSE(codecManager()->getFormatOptions(declared, WriteOptions, "never-registered"));
    EXPECT_TRUE(codecManager()->setFormatOptions(WriteOptions, "never-registered", options));
    ASSERT_TRUE(codecManager()->getDefaultFormatOptions(declared, WriteOptions, "exr"));
    EXPECT_EQ(declared.names(), (QStringList{"exr_compression", "exr_lc", "exr_use_float"}));
    EXPECT_EQ(declared.descriptor("exr_use_float")->defaultValue, QVariant(true));
}
