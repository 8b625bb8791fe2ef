/*
 * Checks the frame that format updaters share: it parses the device's text, lets a transform edit
 * the document, writes the text back when something changed, and reports through messages and
 * progress. A tiny updater with a change switch stands in for real ones, and FormatRun runs it on
 * a buffer and keeps the result, text, messages, progress and open mode for comparison. A buffer
 * that refuses write-only opening forces the write-back to fail. The remaining tests call the
 * device rewriting helper directly and compare the registered updaters with their records.
 */
#include "tests/control/updaters/UpdaterTestSupport.h"

#include "package/io/importers/QLMARImporter.h"
#include "package/io/importers/QLMASMImporter.h"
#include "package/io/importers/QLMImporter.h"
#include "control/updaters/framework/FormatUpdater.h"
#include "control/updaters/framework/UpdaterTools.h"
#include "control/updaters/Updaters.h"

#include <QRegularExpression>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Version;
using VornikTest::FormatRun;

namespace {

// Has static lifetime, so it outlasts the updaters built from it whether their base keeps a copy
// or a reference.
const UpdaterRecord TestRecord{"TestFormatUpdater", 201803, UpdaterRecord::Format, true, {}, 0,
                               IPackageUpdater::AfterUrlConversion};

// Marks the root element when asked to change the document.
class MarkingUpdater : public FormatUpdater
{
public:
    explicit MarkingUpdater(bool changes)
        : FormatUpdater(TestRecord)
        , m_changes(changes)
    {
    }
    QString name() const override { return QStringLiteral("Marking"); }
    QString description() const override { return name(); }

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Zelk::Core::Msg>&,
                   Zelk::Core::ProgressCB*) const override
    {
        if (m_changes)
            document.documentElement().setAttribute(QStringLiteral("marked"), QStringLiteral("1"));
        // The result tells the frame whether the document was edited; the tests expect a rewrite
        // and the success note just for true.
        return m_changes;
    }
    QString successNote() const override { return QStringLiteral("Marked"); }

private:
    bool m_changes;
};

// A buffer that cannot be opened for writing alone, as a full disk or a read-only file.
class UnwritableBuffer : public QBuffer
{
public:
    bool open(OpenMode mode) override
    {
        // ReadWrite contains the ReadOnly bit and passes, so the buffer opens normally at first. A
        // plain WriteOnly, with or without Truncate, lacks that bit and is refused.
        return (mode & ReadOnly) ? QBuffer::open(mode) : false;
    }
};

const QByteArray Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n <content/>\n</package>\n";

} // namespace

TEST(FormatUpdaterFrame, RewritesOnlyAChangedDocument)
{
    const FormatRun unchanged(MarkingUpdater(false), Text);
    EXPECT_TRUE(unchanged.result);
    EXPECT_EQ(unchanged.text, Text) << "an unchanged document keeps its bytes";
    EXPECT_TRUE(unchanged.lines().isEmpty());
    // The step to 0.2 lies behind the parse, as a text that fails to parse stops at 0.0. An
    // unchanged document still finishes at 1.0.
    EXPECT_EQ(unchanged.progress.values, (std::vector<float>{0.0f, 0.2f, 1.0f}));
    EXPECT_EQ(unchanged.modeAfter, QIODevice::ReadWrite);

    const FormatRun changed(MarkingUpdater(true), Text);
    EXPECT_TRUE(changed.result);
    EXPECT_EQ(changed.lines(), QStringList{"Marked|1"});
    // The one-space indentation of the input must survive the rewrite.
    EXPECT_TRUE(changed.text.contains("<package marked=\"1\">\n <content/>\n</package>")) << changed.text.data();
    EXPECT_EQ(changed.progress.values, (std::vector<float>{0.0f, 0.2f, 1.0f}));
    EXPECT_EQ(changed.modeAfter, QIODevice::ReadWrite);

    UnwritableBuffer unwritable;
    // The first opening, for reading and writing, succeeds; the reopening for the write-back is
    // what fails.
    const FormatRun failed(MarkingUpdater(true), Text, &unwritable);
    EXPECT_FALSE(failed.result);
    // The success note is logged before the write is tried, so it stays in the log ahead of the
    // error.
    EXPECT_EQ(failed.lines(), QStringList({"Marked|1", "Failed to set device content|4"}));
    // Even after the failed write the device must be open in its former mode, because the caller
    // goes on using it.
    EXPECT_EQ(failed.modeAfter, QIODevice::ReadWrite);

    // Without a message tree or progress object: the same results, silently.
    QBuffer buffer;
    buffer.setData(Text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    EXPECT_TRUE(MarkingUpdater(true).update(&buffer, {}, nullptr));
    EXPECT_TRUE(buffer.data().contains("marked"));
}

TEST(FormatUpdaterFrame, TextThatIsNotWellFormedLeavesTheDeviceAlone)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        const char* pattern;
    };
    QByteArray deep;
    for (int i = 0; i < 200000; ++i)
        deep += "<g>";
    for (int i = 0; i < 200000; ++i)
        deep += "</g>";
    const Case cases[] = {
        {"syntax error", "<package>\n <a/>\n <b c=1/>\n</package>", R"(^Xml error \(line=3, column=\d+\):\n.+$)"},
        {"truncated", Text.left(40), R"(^Xml error \(line=2, column=\d+\):\n.+$)"},
        {"empty", QByteArray(), R"(^Xml error \(line=\d+, column=\d+\):\n.*$)"},
        {"deep nesting", deep, R"(^Xml error \(line=1, column=\d+\):\nElements nested deeper than 256 levels$)"},
    };
    for (const Case& c : cases) {
        const FormatRun run(MarkingUpdater(true), c.text);
        EXPECT_FALSE(run.result) << c.name;
        EXPECT_EQ(run.text, c.text) << c.name;
        ASSERT_EQ(run.message->children.size(), 1) << c.name;
        EXPECT_EQ(run.message->children[0]->type, Zelk::Core::Msg::Error);
        // The dot has to match line breaks as well, since the parser's reason may span several
        // lines.
        EXPECT_TRUE(QRegularExpression(c.pattern, QRegularExpression::DotMatchesEverythingOption)
                        .match(run.message->children[0]->text)
                        .hasMatch())
            << c.name << ": " << run.message->children[0]->text.toStdString();
        EXPECT_EQ(run.progress.values, std::vector<float>{0.0f}) << c.name;
    }
}

TEST(FormatUpdaterFrame, ReplaceDeviceContent)
{
    QBuffer open;
    ASSERT_TRUE(open.open(QIODevice::ReadWrite));
    // Leaves eight characters and the position at the end. Without truncation, writing "new" over
    // them would give "new text"; the position must also return to 0.
    open.write("old text");
    EXPECT_TRUE(UpdaterTools::replaceDeviceContent(&open, "new"));
    EXPECT_EQ(open.data(), "new");
    EXPECT_EQ(open.openMode() & ~QIODevice::Unbuffered, QIODevice::ReadWrite);
    EXPECT_EQ(open.pos(), 0);

    // False does not mean that the old content is still there: with empty content the device is
    // emptied and the call still reports failure.
    EXPECT_FALSE(UpdaterTools::replaceDeviceContent(&open, QByteArray()));
    EXPECT_EQ(open.data(), "") << "truncated all the same";
    EXPECT_EQ(open.openMode() & ~QIODevice::Unbuffered, QIODevice::ReadWrite);

    QBuffer closed;
    // A device found closed is opened for the write and closed again afterwards.
    EXPECT_TRUE(UpdaterTools::replaceDeviceContent(&closed, "text"));
    EXPECT_EQ(closed.data(), "text");
    EXPECT_FALSE(closed.isOpen());

    UnwritableBuffer unwritable;
    ASSERT_TRUE(unwritable.open(QIODevice::ReadOnly));
    EXPECT_FALSE(UpdaterTools::replaceDeviceContent(&unwritable, "text"));
    // After the refused write the helper restores the mode it found, here ReadOnly rather than
    // ReadWrite.
    EXPECT_EQ(unwritable.openMode() & ~QIODevice::Unbuffered, QIODevice::ReadOnly);
    EXPECT_FALSE(UpdaterTools::replaceDeviceContent(nullptr, "text"));
}

TEST(FormatUpdaterFrame, BuiltUpdatersCarryTheirRecordAndTakeOnlyPackageTexts)
{
    const QLMImporter qlm;
    const QLMARImporter archive;
    const QLMASMImporter assembly;
    int built = 0;
    for (const UpdaterRecord& record : updaterRecords()) {
        std::unique_ptr<QObject> object(createUpdaterObject(record));
        // A record without an object is passed over so that the others are still checked; the
        // count after the loop then reports the gap.
        if (!object)
            continue;
        ++built;
        const auto* updater = dynamic_cast<Zelk::Core::Extensions::IUpdater*>(object.get());
        ASSERT_TRUE(updater) << record.className;
        EXPECT_EQ(updater->version(), record.version()) << record.className;
        EXPECT_EQ(updater->minimumVersion(), record.minimumVersion) << record.className;
        // Records that do not set the format version must report a default Version instead of
        // their own number.
        EXPECT_EQ(updater->formatVersion(), record.setsFormatVersion ? record.version() : Version()) << record.className;
        EXPECT_EQ(updater->options(), record.options) << record.className;
        EXPECT_FALSE(updater->name().isEmpty());
        // The implemented interface has to agree with the record's kind. Format updaters take the
        // plain package importer and refuse a null importer, the archive importer and the assembly
        // importer.
        if (const auto* format = dynamic_cast<Zelk::Core::Extensions::IDataFormatUpdater*>(object.get())) {
            EXPECT_EQ(record.kind, UpdaterRecord::Format);
            EXPECT_TRUE(format->accepts(&qlm));
            EXPECT_FALSE(format->accepts(nullptr));
            EXPECT_FALSE(format->accepts(&archive));
            EXPECT_FALSE(format->accepts(&assembly));
        } else {
            EXPECT_EQ(record.kind, UpdaterRecord::Package) << record.className;
        }
    }
    EXPECT_EQ(built, int(updaterRecords().size())) << "every record has its updater";
    // A class name outside the table yields null, not an object of some default class.
    const UpdaterRecord unknown{"NoSuchUpdater", 3, UpdaterRecord::Format, true, {}, 0, IPackageUpdater::AfterUrlConversion};
    EXPECT_EQ(createUpdaterObject(unknown), nullptr);
}
