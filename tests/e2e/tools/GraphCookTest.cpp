// vornik-graph cook and inspect: fixture packages become compiled assemblies, byte for byte
// the same on every deterministic cook; hostile packages end with their diagnostic.
#include "tests/e2e/support/VornikRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

using namespace VornikTest;

namespace {

struct Fixture
{
    const char* package;
    const char* graph;
};

// The fixtures that cook (tests/data/cooker/README.md).
const Fixture cookable[] = {
    {"chain.qlm", "chain"},
    {"shared.qlm", "shared"},
    {"bypass.qlm", "bypass"},
    {"sizes.qlm", "mismatch"},
    {"gradients.qlm", "gradients"},
    {"fxmap.qlm", "fxmap"},
    {"fxmap.qlm", "dynamic"},
    {"folding.qlm", "folding"},
    {"programs.qlm", "programs"},
    {"instances.qlm", "outer"},
    {"instances.qlm", "outer_flat"},
    {"bitmaps.qlm", "bitmaps"},
    {"text.qlm", "text"},
    {"processors.qlm", "processors"},
    {"allkinds.qlm", "allkinds"},
    {"functions.qlm", "functions"},
    {"svg.qlm", "svg"},
};

class GraphCook : public ::testing::Test
{
protected:
    GraphCook()
        : folder(sandbox.copyData(QStringLiteral("cooker")))
    {
    }

    RunResult cook(const QString& package, const char* graph, const QString& output,
                   const QStringList& extra = {QStringLiteral("--deterministic")}) const
    {
        const QString file = QFileInfo(package).isAbsolute() ? package : QDir(folder).filePath(package);
        return sandbox.run(QStringList{QStringLiteral("cook"), file, QStringLiteral("--graph"),
                                       QString::fromLatin1(graph), QStringLiteral("-o"), sandbox.path(output)}
                               + extra,
                           toolPath(QStringLiteral("vornik-graph")));
    }
    RunResult inspect(const QString& output) const
    {
        return sandbox.run({QStringLiteral("inspect"), sandbox.path(output)}, toolPath(QStringLiteral("vornik-graph")));
    }
    QByteArray bytes(const QString& output) const
    {
        QFile file(sandbox.path(output));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString& output) const { return QFileInfo::exists(sandbox.path(output)); }

    const VornikSandbox sandbox;
    const QString folder;
};

// The lines holding the cooker's diagnostics (each message's first line).
QStringList cookerLines(const RunResult& run)
{
    return run.lines().filter(QStringLiteral("[Cooker]"));
}

TEST_F(GraphCook, EveryFixtureCooksToTheSameBytesTwiceAndReadsBack)
{
    for (const Fixture& fixture : cookable) {
        const QString first = QStringLiteral("%1-1.qlam").arg(QLatin1String(fixture.graph));
        const QString second = QStringLiteral("%1-2.qlam").arg(QLatin1String(fixture.graph));
        const RunResult one = cook(QLatin1String(fixture.package), fixture.graph, first);
        ASSERT_EQ(one.exitCode, 0) << fixture.graph << '\n' << one.out.toStdString() << one.err.toStdString();
        const RunResult two = cook(QLatin1String(fixture.package), fixture.graph, second);
        ASSERT_EQ(two.exitCode, 0) << fixture.graph;
        EXPECT_TRUE(bytes(first).startsWith("QLAM")) << fixture.graph;
        EXPECT_EQ(bytes(first), bytes(second)) << fixture.graph;
        const RunResult dump = inspect(first);
        EXPECT_EQ(dump.exitCode, 0) << fixture.graph << ' ' << dump.err.toStdString();
        EXPECT_FALSE(dump.out.isEmpty()) << fixture.graph;
    }
}

namespace {

// Selected fields of the dump lines that start with `kind`: "node 2 code 5 ... size 8x8 ..."
// gives "5 8x8" for the fields {"code", "size"}.
QStringList dumpFields(const RunResult& dump, const QString& kind, const QStringList& fields)
{
    QStringList result;
    for (const QString& line : dump.lines()) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.value(0) != kind)
            continue;
        QStringList picked;
        for (const QString& field : fields)
            picked.append(words.value(words.indexOf(field) + 1));
        result.append(picked.join(QLatin1Char(' ')));
    }
    return result;
}

} // namespace

TEST_F(GraphCook, TheTransformBlurWarpNormalChainCooks)
{
    const RunResult run = cook(QStringLiteral("filters.qlm"), "filters", QStringLiteral("filters.qlam"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_EQ(dumpFields(inspect(QStringLiteral("filters.qlam")), QStringLiteral("node"), {QStringLiteral("code")}).size(), 6);
}

// The header's format version rises for what a dynamic parameter's function graph uses: a
// While loop needs the newest format, a plain sum of "$time" and a constant does not.
TEST_F(GraphCook, FunctionGraphsRaiseTheFormatVersion)
{
    const struct
    {
        const char* package;
        const char* graph;
        const char* version;
    } rows[] = {
        {"functions.qlm", "functions", "9"},
        {"programs.qlm", "programs", "2"},
    };
    for (const auto& row : rows) {
        const QString output = QStringLiteral("%1-version.qlam").arg(QLatin1String(row.graph));
        ASSERT_EQ(cook(QLatin1String(row.package), row.graph, output).exitCode, 0) << row.graph;
        EXPECT_EQ(dumpFields(inspect(output), QStringLiteral("header"), {QStringLiteral("version")}),
                  QStringList{QLatin1String(row.version)})
            << row.graph;
    }
}

TEST_F(GraphCook, DumpsShowThePassesAtWork)
{
    struct Row
    {
        const char* package;
        const char* graph;
        // Per node record in order: engine code and log2 size.
        QStringList nodes;
        // Per output descriptor: the node that writes it and its format.
        QStringList outputs;
        int inputs;
    };
    const Row rows[] = {
        // uniform, the image input, levels, blend (the input stays as the engine input).
        {"chain.qlm", "chain", {"13 8x8", "33 8x8", "31 8x8", "3 8x8"}, {"3 0"}, 1},
        // Two outputs on levels and on the blur behind it.
        {"shared.qlm", "shared", {"13 8x8", "31 8x8", "21 8x8"}, {"1 0", "2 0"}, 0},
        // The blend at opacity 0 and the blur of intensity 0 are gone: the background uniform
        // feeds the levels node.
        {"bypass.qlm", "bypass", {"13 8x8", "31 8x8"}, {"1 0"}, 0},
        // A transformation (5) brings the 1024x1024 uniform down to the blend's 256x256.
        {"sizes.qlm", "mismatch", {"13 10x10", "13 8x8", "5 8x8", "3 8x8"}, {"3 0"}, 0},
        // Uniform, greyscale and colour gradient maps, dynamic gradient, curve (colour variants).
        {"gradients.qlm", "gradients", {"12 8x8", "0 8x8", "1 8x8", "39 8x8", "45 8x8"}, {"4 0", "1 12"}, 0},
        // The pattern's uniform and the FX-map.
        {"fxmap.qlm", "fxmap", {"12 8x8", "8 8x8"}, {"1 12"}, 0},
        // A graph instance flattened into its parent, and its hand-flattened twin: the same
        // records, with the unconnected grey input's default as a uniform (12) at the size the
        // instance sets (7x7), resized (4) for the blend.
        {"instances.qlm", "outer", {"13 8x8", "31 8x8", "12 7x7", "4 8x8", "3 8x8", "3 8x8"}, {"5 0"}, 0},
        {"instances.qlm", "outer_flat", {"13 8x8", "31 8x8", "12 7x7", "4 8x8", "3 8x8", "3 8x8"}, {"5 0"}, 0},
    };
    for (const Row& row : rows) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.graph));
        ASSERT_EQ(cook(QLatin1String(row.package), row.graph, output).exitCode, 0) << row.graph;
        const RunResult dump = inspect(output);
        ASSERT_EQ(dump.exitCode, 0) << row.graph;
        EXPECT_EQ(dumpFields(dump, QStringLiteral("node"), {QStringLiteral("code"), QStringLiteral("size")}), row.nodes)
            << row.graph;
        EXPECT_EQ(dumpFields(dump, QStringLiteral("output"), {QStringLiteral("node"), QStringLiteral("format")}),
                  row.outputs)
            << row.graph;
        EXPECT_EQ(dumpFields(dump, QStringLiteral("input"), {QStringLiteral("uid")}).size(), row.inputs) << row.graph;
    }
}

TEST_F(GraphCook, AnInstanceCooksToTheRecordsOfItsHandFlattenedTwin)
{
    // Every record word alike; only uids (salted per graph) and the content id differ.
    QStringList records[2];
    const char* graphs[] = {"outer", "outer_flat"};
    for (int index = 0; index < 2; ++index) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(graphs[index]));
        ASSERT_EQ(cook(QStringLiteral("instances.qlm"), graphs[index], output).exitCode, 0) << graphs[index];
        records[index] = inspect(output).lines().filter(QRegularExpression(QStringLiteral("^node ")));
    }
    EXPECT_EQ(records[0].size(), 6);
    EXPECT_EQ(records[0], records[1]);
}

TEST_F(GraphCook, OptionsChooseTheNodesAndTheSizeLimit)
{
    struct Row
    {
        const char* package;
        const char* graph;
        QStringList options;
        QStringList nodes;
        const char* diagnostic;
    };
    const Row rows[] = {
        // Only the levels node of the two outputs, and the uniform it reads.
        {"shared.qlm", "shared", {"--node", "2"}, {"13 8x8", "31 8x8"}, nullptr},
        // The 1024x1024 uniform is reported and clamped to 512x512.
        {"sizes.qlm", "mismatch", {"--size-limit", "9"}, {"13 9x9", "13 8x8", "5 8x8", "3 8x8"}, "Size: 1024x1024"},
        // The instance's output alone: its subgraph loads for the request and flattens.
        {"instances.qlm", "outer", {"--node", "2"}, {"13 8x8", "31 8x8", "12 7x7", "4 8x8", "3 8x8", "3 8x8"}, nullptr},
    };
    for (const Row& row : rows) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.graph));
        const RunResult run = cook(QLatin1String(row.package), row.graph, output,
                                   row.options + QStringList{QStringLiteral("--deterministic")});
        ASSERT_EQ(run.exitCode, 0) << row.graph << ' ' << run.err.toStdString();
        EXPECT_EQ(dumpFields(inspect(output), QStringLiteral("node"), {QStringLiteral("code"), QStringLiteral("size")}),
                  row.nodes)
            << row.graph;
        if (row.diagnostic) {
            EXPECT_TRUE(run.out.contains(QLatin1String(row.diagnostic))) << run.out.toStdString();
        }
    }
    const RunResult missing = cook(QStringLiteral("shared.qlm"), "shared", QStringLiteral("none.qlam"),
                                   {QStringLiteral("--node"), QStringLiteral("5")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err.trimmed(), QStringLiteral("vornik-graph: no node 5 in the graph"));
    EXPECT_FALSE(exists(QStringLiteral("none.qlam")));
}

TEST_F(GraphCook, TheSmallestFixturesMatchTheirGoldenBytes)
{
    // Written by this cooker and checked by hand against the format; a deliberate change of
    // the format writes them again.
    for (const Fixture& fixture : {Fixture{"bypass.qlm", "bypass"}, Fixture{"shared.qlm", "shared"}}) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(fixture.graph));
        ASSERT_EQ(cook(QLatin1String(fixture.package), fixture.graph, output).exitCode, 0) << fixture.graph;
        QFile golden(QDir(folder).filePath(QStringLiteral("golden/%1.qlam").arg(QLatin1String(fixture.graph))));
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
        EXPECT_EQ(bytes(output).toHex(' ').toStdString(), golden.readAll().toHex(' ').toStdString()) << fixture.graph;
    }
}

TEST_F(GraphCook, KeyArraysAndFxMapTreesReadBackAsWritten)
{
    // Checked by hand against the layouts: lines of the dump that start with the prefix.
    struct Row
    {
        const char* package;
        const char* graph;
        const char* prefix;
        const char* line;
    };
    const Row rows[] = {
        // Greyscale keys at level 8 and interpolation mode 1: u16 position, u16 grey, i16 own
        // midpoint (0.75 -> 0x5FFF, 0.25 -> 0x1FFF), after the input, count and key reference.
        {"gradients.qlm", "gradients", "node 1 ",
         "node 1 code 0 colour 0 size 8x8 dynamicsize 0 format 0 seed 0 tiling 1 high 0x00000001 words 00000000 "
         "00000002 00000040 00000000 FFFF5FFF 1FFFFFFF"},
        // Colour keys given at 0.8, 0.2, 0.5 come out sorted; mode 0 at level 8 has no midpoints.
        {"gradients.qlm", "gradients", "node 2 ",
         "node 2 code 1 colour 1 size 8x8 dynamicsize 0 format 0 seed 0 tiling 0 high 0x00000000 words 00000000 "
         "00000003 0000005C 00003333 8000FFFF FF00FF00 00FFCCCC 0000FF00"},
        // Repeat and a constant coordinate; inputs 1 and 2.
        {"gradients.qlm", "gradients", "node 3 ",
         "node 3 code 39 colour 1 size 8x8 dynamicsize 0 format 0 seed 0 tiling 3 high 0x00000003 words 00000001 "
         "00000002 3F000000"},
        // Five channels: two luminance points sorted (the first with its broken left handle),
        // one red point, three empty channels.
        {"gradients.qlm", "gradients", "node 4 ",
         "node 4 code 45 colour 1 size 8x8 dynamicsize 0 format 0 seed 0 tiling 0 high 0x00000000 words 00000003 "
         "00000003 00000090 00000002 00000000 3E800000 00000000 3E800000 3E4CCCCD 3E99999A 3F800000 3F400000 "
         "3F4CCCCD 3F400000 3F800000 3F400000 00000001 3F000000 3F000000 3ECCCCCD 3ECCCCCD 3F19999A 3F19999A "
         "00000000 00000000 00000000"},
        // FX-map word: roughness constant, one pattern slot; the tree follows.
        {"fxmap.qlm", "fxmap", "node 1 ",
         "node 1 code 8 colour 0 size 8x8 dynamicsize 0 format 0 seed 0 tiling 3 high 0x00000003 words 00000404 "
         "00000030 00000000 3F000000"},
        {"fxmap.qlm", "fxmap", "fxmap ", "fxmap node 1 blocks 6"},
        {"fxmap.qlm", "fxmap", "fxblock 0 ", "fxblock 0 iterate header 0x0000040B children 1"},
        {"fxmap.qlm", "fxmap", "fxblock 1 ", "fxblock 1 switch header 0x00000041 children 2 3"},
        {"fxmap.qlm", "fxmap", "fxblock 2 ", "fxblock 2 quadrant header 0x02000158 values 00000005 3F000000 3F000000"},
        // The disc quadrant (block 2) is shared; the dot is passed through to the hemisphere.
        {"fxmap.qlm", "fxmap", "fxblock 3 ", "fxblock 3 multiswitch header 0x0000034A values 00000001 children 4 2 5"},
        {"fxmap.qlm", "fxmap", "fxblock 4 ", "fxblock 4 quadrant header 0x80000088 image 0x00000008"},
        {"fxmap.qlm", "fxmap", "fxblock 5 ", "fxblock 5 quadrant header 0x00081048 values 3F000000"},
        // A rotation read from "$time" is a program (code 2: its reference among the values); a
        // function graph of one constant folds to the constant 0.25 (code 1).
        {"fxmap.qlm", "dynamic", "fxblock 0 ", "fxblock 0 quadrant header 0x10080048 values 3E800000 00000040"},
        {"fxmap.qlm", "dynamic", "fxprogram ",
         "fxprogram 0 value 1 instructions 3 bytes 0003 0501 0000 0900 0000 3F00 0912 0000 0001"},
        // Programs of dynamic values: "$time" + 0.5 in 18 bytes; a Float constant after another
        // padded (0x0D00), the second 0.75 or 0 (a lerp's every input is linked).
        {"programs.qlm", "programs", "program word 1 instructions 3 bytes 0003 0501 0000 0900 0000 3F00",
         "program word 1 instructions 3 bytes 0003 0501 0000 0900 0000 3F00 0912 0000 0001"},
        {"programs.qlm", "programs",
         "program word 1 instructions 4 bytes 0004 0501 0000 0900 0000 3E80 0D00 0000 0000 3F40",
         "program word 1 instructions 4 bytes 0004 0501 0000 0900 0000 3E80 0D00 0000 0000 3F40 0D2F 0001 0002 0000"},
        {"programs.qlm", "programs",
         "program word 1 instructions 4 bytes 0004 0501 0000 0900 0000 3E80 0D00 0000 0000 0000",
         "program word 1 instructions 4 bytes 0004 0501 0000 0900 0000 3E80 0D00 0000 0000 0000 0D2F 0001 0002 0000"},
    };
    std::map<QString, QStringList> dumps; // by graph: each package is cooked once
    for (const Row& row : rows) {
        QStringList& lines = dumps[QLatin1String(row.graph)];
        if (lines.isEmpty()) {
            const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.graph));
            ASSERT_EQ(cook(QLatin1String(row.package), row.graph, output).exitCode, 0) << row.graph;
            const RunResult dump = inspect(output);
            ASSERT_EQ(dump.exitCode, 0) << row.graph;
            lines = dump.lines();
        }
        EXPECT_EQ(lines.filter(QRegularExpression(QLatin1Char('^') + QLatin1String(row.prefix))),
                  QStringList{QLatin1String(row.line)})
            << row.graph << ' ' << row.prefix;
    }
    // The gradient's midpoints need level 8, the hemisphere pattern the newest format.
    EXPECT_TRUE(dumps[QStringLiteral("gradients")].value(0).startsWith(QStringLiteral("header magic QLAM version 8 ")));
    EXPECT_TRUE(dumps[QStringLiteral("fxmap")].value(0).startsWith(QStringLiteral("header magic QLAM version 9 ")));
}

namespace {

// The record words of the dump's node lines whose engine code is one of `codes`, in node order.
std::vector<QStringList> recordWords(const RunResult& dump, const QStringList& codes, QStringList* highBytes = nullptr)
{
    std::vector<QStringList> records;
    for (const QString& line : dump.lines()) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.value(0) != QLatin1String("node") || !codes.contains(words.value(words.indexOf("code") + 1)))
            continue;
        records.push_back(words.mid(words.indexOf("words") + 1));
        if (highBytes)
            highBytes->append(words.value(words.indexOf("high") + 1));
    }
    return records;
}

} // namespace

// Carrying PNG files: the 4 x 4 checker at its own size (node 4) carries its file, format
// code 10, and the assembly is of version 10; the stretched copies, the JPEG photo and the
// grey node are stored as without the option, which leaves every record and the version alone.
TEST_F(GraphCook, PngFilesAtTheirNodesSizeAreCarriedWhenAsked)
{
    ASSERT_EQ(cook(QStringLiteral("bitmaps.qlm"), "bitmaps", QStringLiteral("plain.qlam")).exitCode, 0);
    const RunResult carrying = cook(QStringLiteral("bitmaps.qlm"), "bitmaps", QStringLiteral("carrying.qlam"),
                                    {QStringLiteral("--deterministic"), QStringLiteral("--carry-png-files")});
    ASSERT_EQ(carrying.exitCode, 0) << carrying.out.toStdString();
    const RunResult plainDump = inspect(QStringLiteral("plain.qlam"));
    const RunResult carryingDump = inspect(QStringLiteral("carrying.qlam"));
    EXPECT_EQ(dumpFields(plainDump, QStringLiteral("header"), {QStringLiteral("version")}), QStringList{"2"});
    EXPECT_EQ(dumpFields(carryingDump, QStringLiteral("header"), {QStringLiteral("version")}), QStringList{"10"});
    const QStringList plainNodes = dumpFields(plainDump, QStringLiteral("node"), {QStringLiteral("high")});
    QStringList expected = plainNodes;
    ASSERT_GT(expected.size(), 4);
    expected[4] = QStringLiteral("0x0000000A");
    EXPECT_EQ(dumpFields(carryingDump, QStringLiteral("node"), {QStringLiteral("high")}), expected);

    QFile checker(QDir(folder).filePath(QStringLiteral("resources/checker.png")));
    ASSERT_TRUE(checker.open(QIODevice::ReadOnly));
    const QByteArray file = checker.readAll();
    QByteArray lengthAndFile;
    for (int shift = 0; shift < 32; shift += 8)
        lengthAndFile.append(char(file.size() >> shift));
    EXPECT_TRUE(bytes(QStringLiteral("carrying.qlam")).contains(lengthAndFile + file));
    EXPECT_FALSE(bytes(QStringLiteral("plain.qlam")).contains(file));
}

TEST_F(GraphCook, BitmapsTextAndProcessorsShareTheirDataBlocks)
{
    ASSERT_EQ(cook(QStringLiteral("bitmaps.qlm"), "bitmaps", QStringLiteral("bitmaps.qlam")).exitCode, 0);
    QStringList formats;
    const std::vector<QStringList> bitmaps =
        recordWords(inspect(QStringLiteral("bitmaps.qlam")), {QStringLiteral("32"), QStringLiteral("33")}, &formats);
    // Three RGBA images of 16 x 16 from one decode or equal pixels (one block), the same image
    // at 4 x 4, the JPEG photo (format 8) and the grey image (format 1).
    ASSERT_EQ(bitmaps.size(), 6u);
    formats.sort();
    EXPECT_EQ(formats, QStringList({"0x00000001", "0x00000003", "0x00000003", "0x00000003", "0x00000003",
                                    "0x00000008"}));
    std::map<QString, int> references;
    for (const QStringList& words : bitmaps)
        ++references[words.value(0)];
    EXPECT_EQ(references.size(), 4u);
    EXPECT_EQ(std::max_element(references.begin(), references.end(),
                               [](const auto& a, const auto& b) { return a.second < b.second; })->second,
              3);

    ASSERT_EQ(cook(QStringLiteral("text.qlm"), "text", QStringLiteral("text.qlam")).exitCode, 0);
    const std::vector<QStringList> texts =
        recordWords(inspect(QStringLiteral("text.qlam")), {QStringLiteral("34"), QStringLiteral("35")});
    // Text word, font index, characters, font: three nodes on the package font share its
    // block; the node without text needs none, whatever font it names.
    ASSERT_EQ(texts.size(), 4u);
    QStringList fontWords;
    for (const QStringList& words : texts)
        fontWords.append(words.value(3));
    fontWords.removeDuplicates();
    fontWords.sort();
    ASSERT_EQ(fontWords.size(), 2) << fontWords.join(' ').toStdString();
    EXPECT_EQ(fontWords.first(), QStringLiteral("00000000"));

    ASSERT_EQ(cook(QStringLiteral("processors.qlm"), "processors", QStringLiteral("processors.qlam")).exitCode, 0);
    const RunResult dump = inspect(QStringLiteral("processors.qlam"));
    std::vector<QStringList> distances = recordWords(dump, {QStringLiteral("42"), QStringLiteral("43")});
    ASSERT_EQ(distances.size(), 2u);
    // Greyscale: mask only, distance 4 inline (code 1), Chebyshev (2), then the distance value;
    // colour: source and combining (bits 0 and 1), then the mask and source indices.
    if (distances[0].value(0) != QStringLiteral("00000024"))
        std::swap(distances[0], distances[1]);
    EXPECT_EQ(distances[0].value(0), QStringLiteral("00000024"));
    EXPECT_EQ(distances[0].value(2), QStringLiteral("40800000"));
    EXPECT_EQ(distances[1].value(0), QStringLiteral("00000003"));
    EXPECT_EQ(distances[1].size(), 3);
    // Pixel processors have no component count; the value processor, the value passthrough
    // after it and the converter before the value output have one component each.
    QStringList counts;
    int values = 0;
    for (const QStringList& words : recordWords(dump, {QStringLiteral("40"), QStringLiteral("41")})) {
        if (words.value(0).left(4) == QStringLiteral("0001"))
            ++values;
        else
            counts.append(words.value(0));
    }
    EXPECT_EQ(values, 3);
    counts.sort();
    // "input" and "input:2": three entries; no input: none.
    EXPECT_EQ(counts, QStringList({"00000000", "00000003"}));
    // The greyscale processor's function "$time" + 0.5 is a program, never folded.
    EXPECT_EQ(dump.lines().filter(QStringLiteral("program word 4 instructions 3 bytes 0003 0501 0000 0900 0000 3F00 "
                                                 "0912 0000 0001")).size(),
              1)
        << dump.out.toStdString();
}

// An SVG node without a document would draw nothing: its cook fails naming the node.
TEST_F(GraphCook, AnSvgNodeWithoutDocumentIsRefused)
{
    const RunResult run = cook(QStringLiteral("stage2.qlm"), "svg", QStringLiteral("svg.qlam"));
    EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
    EXPECT_FALSE(exists(QStringLiteral("svg.qlam")));
    EXPECT_EQ(run.lines().filter(QStringLiteral("names no SVG resource of the package")).size(), 1)
        << run.out.toStdString();
}

namespace {

// The shape list the linker wrote for an SVG node, in the text of the cooker's command-list
// table: points back to 16-bit fractions, colours, stops and paints as they were cooked.
QString linkedShapeList(const QByteArray& linked, quint32 at)
{
    QString text;
    const auto u32 = [&](quint32 offset) {
        quint32 value = 0;
        if (offset + 4 <= quint32(linked.size()))
            std::memcpy(&value, linked.constData() + offset, 4);
        return value;
    };
    const auto f32 = [&](quint32 offset) {
        const quint32 bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    };
    const auto byte = [&](quint32 offset) { return quint32(quint8(linked.at(int(offset)))); };
    for (int guard = 0; guard < 10000 && at + 4 <= quint32(linked.size()); ++guard) {
        const quint32 word = u32(at);
        const quint32 op = word & 0xFF;
        if (word == 0) {
            text += QStringLiteral("end\n");
            break;
        }
        if (op == 1 || op == 2) {
            const quint32 count = u32(at + 4);
            text += QStringLiteral("%1 %2:").arg(op == 1 ? "strip" : "polyline").arg(count);
            for (quint32 i = 0; i < count; ++i)
                text += QStringLiteral(" %1,%2")
                            .arg(qRound(f32(at + 8 + 8 * i) * 65535.0f))
                            .arg(qRound(f32(at + 12 + 8 * i) * 65535.0f));
            at += 8 + 8 * count;
        } else if (op == 3) {
            text += QStringLiteral("colour %1 %2 %3").arg(byte(at + 1)).arg(byte(at + 2)).arg(byte(at + 3));
            at += 4;
        } else if (op == 4) {
            const quint32 count = u32(at + 4);
            text += QStringLiteral("gradient %1:").arg(count);
            for (quint32 i = 0; i < count; ++i) {
                const quint32 stop = at + 8 + 6 * i;
                text += QStringLiteral(" %1 %2 %3 %4 %5")
                            .arg(byte(stop) | byte(stop + 1) << 8)
                            .arg(byte(stop + 2))
                            .arg(byte(stop + 3))
                            .arg(byte(stop + 4))
                            .arg(byte(stop + 5));
            }
            at += 8 + 6 * count + (count % 2 ? 2 : 0);
        } else if (op == 5) {
            const char* spreads[] = {"?", "repeat", "reflect", "pad"};
            std::ostringstream values;
            values << f32(at + 4) << ' ' << f32(at + 8) << ' ' << f32(at + 12);
            text += QStringLiteral("paint %1 %2 %3")
                        .arg(byte(at + 1))
                        .arg(QLatin1String(spreads[byte(at + 2) & 3]))
                        .arg(QString::fromStdString(values.str()));
            at += 16;
        } else {
            text += QStringLiteral("unknown %1\n").arg(op);
            break;
        }
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

// An SVG node and a blend with a vector mask cook and link; the command list of the SVG
// fixture, as `inspect` prints it and as the linker carries it, matches its table.
TEST_F(GraphCook, SvgNodesAndVectorMasksCookAndLink)
{
    const RunResult run = cook(QStringLiteral("svg.qlm"), "svg", QStringLiteral("svg.qlam"));
    ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(cookerLines(run).isEmpty()) << run.out.toStdString();
    QFile tableFile(QDir(folder).filePath(QStringLiteral("golden/shapes.svg.txt")));
    ASSERT_TRUE(tableFile.open(QIODevice::ReadOnly));
    const QString table = QString::fromUtf8(tableFile.readAll());

    const QString dump = inspect(QStringLiteral("svg.qlam")).out;
    const qsizetype listAt = dump.indexOf(QStringLiteral("svg node 1 commands\n"));
    ASSERT_GE(listAt, 0) << dump.toStdString();
    const qsizetype maskAt = dump.indexOf(QStringLiteral("mask node 2 commands\n"));
    ASSERT_GT(maskAt, listAt) << dump.toStdString();
    EXPECT_EQ(dump.mid(listAt, maskAt - listAt).mid(qsizetype(strlen("svg node 1 commands\n"))), table);
    // The mask is the same geometry without paints: the rectangle's and the circle's fills,
    // the circle's stroke outline and the path's fill share one strip.
    const QStringList tableLines = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList maskLines = dump.mid(maskAt).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(1);
    ASSERT_EQ(maskLines.size(), 2) << dump.mid(maskAt).toStdString();
    // Joined as fills of one paint: each after the first begins with the last vertex before it
    // twice more and its own first vertex doubled.
    const QStringList strips = tableLines.filter(QRegularExpression(QStringLiteral("^strip ")));
    ASSERT_EQ(strips.size(), 4);
    const auto count = [](const QString& line) { return line.section(QLatin1Char(' '), 1, 1).chopped(1).toInt(); };
    int joined = 0;
    for (const QString& strip : strips)
        joined += count(strip);
    EXPECT_TRUE(maskLines[0].startsWith(QStringLiteral("strip %1: 28672,4096 ").arg(joined + 3 * 3)))
        << maskLines[0].left(40).toStdString();
    EXPECT_EQ(maskLines[1], QStringLiteral("end"));

    const RunResult link = sandbox.run({QStringLiteral("link"), sandbox.path(QStringLiteral("svg.qlam")), QStringLiteral("-o"),
                                        sandbox.path(QStringLiteral("svg.lnk")), QStringLiteral("--platform"),
                                        QStringLiteral("0x13")},
                                       toolPath(QStringLiteral("vornik-graph")));
    ASSERT_EQ(link.exitCode, 0) << link.out.toStdString() << link.err.toStdString();
    const QString linkedDump = sandbox.run({QStringLiteral("inspect"), sandbox.path(QStringLiteral("svg.lnk"))}, toolPath(QStringLiteral("vornik-graph"))).out;
    const QRegularExpression svgNode(QStringLiteral("\nnode 1 at 0x[0-9A-F]+ kind 11 svg .* words 0x([0-9A-F]+)"));
    const QRegularExpressionMatch match = svgNode.match(linkedDump);
    ASSERT_TRUE(match.hasMatch()) << linkedDump.toStdString();
    EXPECT_EQ(linkedShapeList(bytes(QStringLiteral("svg.lnk")), match.captured(1).toUInt(nullptr, 16)), table);
}

TEST_F(GraphCook, HostilePackagesEndWithTheirDiagnostic)
{
    struct Row
    {
        const char* package;
        const char* graph;
        // A text of the diagnostic that names the fault.
        const char* diagnostic;
        int exitCode;
    };
    const Row rows[] = {
        {"hostile/cycle.qlm", "cycle", "Connection cycle through node 3", 1},
        // A connection to a node, or to an output of a node, that does not exist fails the
        // cook, naming the node.
        {"hostile/missing.qlm", "missing_node", "Node 1 of graph pkg:///missing_node", 1},
        {"hostile/missing.qlm", "missing_output",
         "is connected to output 77 of node 1, which has no output of that uid", 1},
        {"hostile/parameters.qlm", "duplicate", "Duplicated parameter:", 0},
        {"hostile/parameters.qlm", "unknown",
         "the filter 'uniform' has no parameter \"nosuchparameter\", which is left out", 0},
        // A size set past the largest is refused where the package is read (the cook clamps
        // a size it computes, for callers that hand it content directly).
        {"hostile/oversized.qlm", "oversized", nullptr, 1},
        // An image input carries no default into the assembly.
        {"hostile/wrong_default.qlm", "wrong_default", nullptr, 0},
        // Package functions instancing themselves are refused, naming the function.
        {"hostile/functions.qlm", "self_instance", "Function instances itself: pkg:///selfish?", 1},
        {"hostile/functions.qlm", "mutual_instances", "Function instances itself: pkg:///ping?", 1},
        // A loop without exit condition or bound fails its function node (a warning); the
        // parameter reads its default.
        {"hostile/functions.qlm", "endless_loop", "max. iteration count disabled", 0},
        // The loop fails as a node: the parameter keeps its default and the cook goes on.
        {"hostile/programs.qlm", "endless_loop", "its max. iteration count disabled", 0},
        // A record field written as a constant whose function reads "$time".
        {"hostile/programs.qlm", "runtime_filtering", "Parameter \"filtering\" of node 2 in graph", 1},
        // A cycle of dot nodes in an FX-map is cut (the slot stays empty); a pattern slot
        // beyond what a record holds fails the node.
        {"hostile/fxmap.qlm", "dots", "Parametrization: Cycle of dot nodes.", 0},
        {"hostile/fxmap.qlm", "slots", "beyond the last pattern slot 65534", 1},
        // Graphs instancing themselves, directly or through each other, are refused.
        {"hostile/instances.qlm", "self", "Detected a graph containing an instance of itself", 1},
        {"hostile/instances.qlm", "ping", "Detected a graph containing an instance of itself", 1},
        // Resources that cannot serve their nodes: the node's image or font is left out.
        {"hostile/resources.qlm", "absurd_bitmap", "Can't decode bitmap:", 0},
        {"hostile/resources.qlm", "not_a_font", "Cannot read the font of resource pkg:///notafont (node", 0},
        {"bitmaps.qlm", "wrong_type",
         "its \"bitmapresourcepath\" names the resource 'pkg:///font' of the type 'font', where it reads a resource of "
         "the type 'bitmap'",
         0},
        {"text.qlm", "wrong_font",
         "its \"fontdata\" names the resource 'pkg:///checker' of the type 'bitmap', where it reads a resource of the "
         "type 'font'",
         0},
        // SVG documents that fail give their messages; the node draws an empty command list.
        {"hostile/svg.qlm", "broken_svg", "SVG Path ('path') : errors in tokenizer", 0},
        {"hostile/svg.qlm", "deep_svg", "SVG : elements nested deeper than 256 levels", 0},
        {"hostile/svg.qlm", "wrong_type_svg",
         "its \"vectorresourcepath\" names the resource 'pkg:///picture' of the type 'bitmap', where it reads a "
         "resource of the type 'svg'",
         0},
    };
    for (const Row& row : rows) {
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.graph));
        const RunResult run = cook(QLatin1String(row.package), row.graph, output);
        EXPECT_EQ(run.exitCode, row.exitCode) << row.graph << '\n' << run.out.toStdString() << run.err.toStdString();
        if (row.diagnostic) {
            EXPECT_TRUE(cookerLines(run).join('\n').contains(QLatin1String(row.diagnostic)))
                << row.graph << '\n' << run.out.toStdString();
        }
        // Written whole on success, never in part.
        EXPECT_EQ(exists(output), row.exitCode == 0) << row.graph;
        if (row.exitCode == 0) {
            EXPECT_TRUE(bytes(output).startsWith("QLAM")) << row.graph;
        }
    }
}

namespace {

// A package of one graph "big" with `nodes` (XML of <compNode> elements) and `outputs` graph
// outputs (uids 1000000 + i).
QByteArray generatedPackage(const QByteArray& nodes, int outputs)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"big\"/>"
                     "<formatVersion v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{big}\"/>"
                     "<versionUID v=\"1\"/><dependencies/>"
                     "<content><graph><identifier v=\"big\"/><uid v=\"100\"/><paraminputs/><graphOutputs>";
    for (int index = 0; index < outputs; ++index)
        xml += "<graphoutput><identifier v=\"o" + QByteArray::number(index) + "\"/><uid v=\""
               + QByteArray::number(1000000 + index) + "\"/></graphoutput>";
    xml += "</graphOutputs><compNodes>" + nodes
           + "</compNodes><baseParameters><parameter><name v=\"outputsize\"/><relativeTo v=\"0\"/><paramValue>"
             "<constantValueInt2 v=\"4 4\"/></paramValue></parameter></baseParameters><root/></graph></content></package>\n";
    return xml;
}

QByteArray filterNode(int uid, const char* filter, int source)
{
    QByteArray node = "<compNode><uid v=\"" + QByteArray::number(uid) + "\"/>";
    if (source)
        node += "<connections><connection><identifier v=\"input1\"/><connRef v=\"" + QByteArray::number(source)
                + "\"/><connRefOutput v=\"" + QByteArray::number(source) + "\"/></connection></connections>";
    return node + "<compOutputs><compOutput><uid v=\"" + QByteArray::number(uid)
           + "\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"" + filter
           + "\"/><parameters/></compFilter></compImplementation></compNode>";
}

QByteArray outputNode(int uid, int source, int output)
{
    return "<compNode><uid v=\"" + QByteArray::number(uid)
           + "\"/><connections><connection><identifier v=\"inputNodeOutput\"/><connRef v=\""
           + QByteArray::number(source) + "\"/><connRefOutput v=\"" + QByteArray::number(source)
           + "\"/></connection></connections><compImplementation><compOutputBridge><output v=\""
           + QByteArray::number(output) + "\"/></compOutputBridge></compImplementation></compNode>";
}

} // namespace

TEST_F(GraphCook, GeneratedGraphsAtTheLimitsNeitherCrashNorHang)
{
    // 70,000 graph outputs, all fed by one uniform node: cut to the first 65535.
    QByteArray wide = filterNode(1, "uniform", 0);
    for (int index = 0; index < 70000; ++index)
        wide += outputNode(2000000 + index, 1, 1000000 + index);
    // A chain of 100,000 levels nodes.
    QByteArray chain = filterNode(1, "uniform", 0);
    for (int uid = 2; uid <= 100000; ++uid)
        chain += filterNode(uid, "levels", uid - 1);
    chain += outputNode(200000, 100000, 1000000);

    struct Row
    {
        const char* name;
        QByteArray package;
        const char* diagnostic;
    };
    const Row rows[] = {
        {"wide", generatedPackage(wide, 70000), "Too many outputs in graph: 70000. (The maximum is 65535)"},
        {"chain", generatedPackage(chain, 1), nullptr},
    };
    for (const Row& row : rows) {
        QFile file(sandbox.path(QStringLiteral("%1.qlm").arg(QLatin1String(row.name))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(row.package) == row.package.size());
        file.close();
        const QString output = QStringLiteral("%1.qlam").arg(QLatin1String(row.name));
        const RunResult run = cook(file.fileName(), "big", output);
        EXPECT_EQ(run.exitCode, 0) << row.name << '\n' << run.out.left(2000).toStdString() << run.err.toStdString();
        EXPECT_TRUE(bytes(output).startsWith("QLAM")) << row.name;
        if (row.diagnostic) {
            EXPECT_TRUE(run.out.contains(QLatin1String(row.diagnostic))) << row.name;
        }
    }
}

// Dynamic colours that fold at cook time are written as plain constants (no program): division
// by zero, float modulo, the guarded square root and the fast power; the fast exponential and
// logarithm, interpolation and an integer modulo converted to float.
TEST_F(GraphCook, FoldedFunctionGraphsBecomeConstants)
{
    ASSERT_EQ(cook(QStringLiteral("folding.qlm"), "folding", QStringLiteral("folding.qlam")).exitCode, 0);
    const RunResult dump = inspect(QStringLiteral("folding.qlam"));
    ASSERT_EQ(dump.exitCode, 0);
    QStringList colours;
    for (const QString& line : dump.lines())
        if (line.startsWith(QLatin1String("node ")))
            colours.append(line.section(QStringLiteral(" words "), 1));
    EXPECT_EQ(colours, (QStringList{QStringLiteral("402DF854 40400000 40200000 40000000"),
                                    QStringLiteral("00000000 40000000 00000000 40400000")}));
    EXPECT_TRUE(dump.lines().filter(QStringLiteral("program")).isEmpty());
}

// A function graph whose program would exceed 65535 instructions: refused, naming the
// parameter, its node and graph; the cook fails without writing anything.
TEST_F(GraphCook, AProgramBeyondTheBytecodeLimitFailsTheCook)
{
    QByteArray nodes = "<paramNode><uid v=\"1\"/><function v=\"get_float1\"/><type v=\"256\"/><funcDatas><funcData>"
                       "<name v=\"__constant__\"/><constantValue><constantValueString v=\"$time\"/></constantValue>"
                       "</funcData></funcDatas></paramNode>";
    constexpr int adds = 70000;
    for (int uid = 2; uid <= adds + 1; ++uid) {
        const QByteArray previous = QByteArray::number(uid - 1);
        nodes += "<paramNode><uid v=\"" + QByteArray::number(uid) + "\"/><connections><connection><identifier v=\"a\"/>"
                 "<connRef v=\"" + previous + "\"/></connection><connection><identifier v=\"b\"/><connRef v=\"" + previous
                 + "\"/></connection></connections><function v=\"add\"/><type v=\"256\"/></paramNode>";
    }
    const QByteArray blur =
        "<compNode><uid v=\"2\"/><connections><connection><identifier v=\"input1\"/><connRef v=\"1\"/><connRefOutput "
        "v=\"1\"/></connection></connections><compOutputs><compOutput><uid v=\"2\"/><comptype v=\"1\"/></compOutput>"
        "</compOutputs><compImplementation><compFilter><filter v=\"blur\"/><parameters><parameter><name v=\"intensity\"/>"
        "<paramValue><dynamicValue><rootnode v=\"" + QByteArray::number(adds + 1) + "\"/><paramNodes>" + nodes
        + "</paramNodes></dynamicValue></paramValue></parameter></parameters></compFilter></compImplementation></compNode>";
    const QByteArray package = generatedPackage(filterNode(1, "uniform", 0) + blur + outputNode(3, 2, 1000000), 1);
    QFile file(sandbox.path(QStringLiteral("long_program.qlm")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(package) == package.size());
    file.close();
    const RunResult run = cook(file.fileName(), "big", QStringLiteral("long_program.qlam"));
    EXPECT_EQ(run.exitCode, 1) << run.out.left(2000).toStdString() << run.err.toStdString();
    EXPECT_TRUE(cookerLines(run).join('\n').contains(QLatin1String("exceeds 65535 instructions")))
        << run.out.left(2000).toStdString();
    // The diagnostic's detail lines name the parameter and the node.
    EXPECT_TRUE(run.out.contains(QLatin1String("While Evaluating Parameter: intensity"))) << run.out.left(2000).toStdString();
    EXPECT_TRUE(run.out.contains(QLatin1String("Node ID: 2"))) << run.out.left(2000).toStdString();
    EXPECT_FALSE(exists(QStringLiteral("long_program.qlam")));
}

} // namespace
