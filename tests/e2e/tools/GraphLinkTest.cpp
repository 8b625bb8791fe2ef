// vornik-graph link and the inspect of a linked buffer: cooked fixtures linked for the SSE2
// CPU platform and checked by the engine back end, hostile assemblies refused with exit 1.
#include "tests/e2e/support/VornikRun.h"

#include "tests/linker/support/Arm64Decoding.h"
#include "tests/support/TestPaths.h"

#include "quelm/QuelmEngineApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace VornikTest;

namespace {

// WriteOnly truncates, so a test can write case after case to one path without bytes of a longer
// earlier case left behind. False means the open failed or fewer bytes than asked were taken. The
// file is closed when the QFile goes out of scope, before the caller starts the tool on it.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Copies with memcpy because the offset need not be aligned for a 32-bit read. The word comes out
// in host byte order, which matches the little-endian files on an x86-64 host. There is no bounds
// check: callers must know that offset + 4 lies within the bytes.
std::uint32_t wordOf(const QByteArray& bytes, qsizetype offset)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.constData() + offset, sizeof word);
    return word;
}

// The "output I uid 0xU node K" lines of an inspect dump (assembly or linked buffer), in order.
struct DumpedOutput
{
    // Kept as the dump prints it, prefix and uppercase digits included, so uids are compared as
    // text. Uid 600 is "0x00000258".
    QString uid;
    std::uint32_t node;
};
std::vector<DumpedOutput> dumpedOutputs(const QString& dump)
{
    static const QRegularExpression line(QStringLiteral("^output \\d+ uid (0x[0-9A-F]+) node (\\d+)"),
                                         QRegularExpression::MultilineOption);
    std::vector<DumpedOutput> outputs;
    for (auto match = line.globalMatch(dump); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        outputs.push_back({found.captured(1), found.captured(2).toUInt()});
    }
    return outputs;
}

// The uids of the "input I uid 0xU" lines of an assembly dump, sorted.
QStringList dumpedInputUids(const QString& dump)
{
    static const QRegularExpression line(QStringLiteral("^input \\d+ uid (0x[0-9A-F]+)"), QRegularExpression::MultilineOption);
    // Sorting makes the comparison independent of the order in which inputs are listed. Duplicates
    // are kept, so a uid listed twice must also be found twice on the other side.
    QStringList uids;
    for (auto match = line.globalMatch(dump); match.hasNext();)
        uids.append(match.next().captured(1));
    uids.sort();
    return uids;
}

// One graph to cook and link. The graph name becomes the stem of the sandbox files and of the
// golden file, so it must be unique over the rows, while a package may appear in several of them.
struct LinkRow
{
    const char* package;
    const char* graph;
    // No function-driven parameter: the linked bytes are the same on every link.
    bool functionFree;
};

// Every fixture that cooks (tests/data/cooker/README.md).
const LinkRow linkRows[] = {
    {"chain.qlm", "chain", true},
    {"shared.qlm", "shared", true},
    {"bypass.qlm", "bypass", true},
    {"sizes.qlm", "mismatch", true},
    {"gradients.qlm", "gradients", true},
    {"fxmap.qlm", "fxmap", false},
    {"fxmap.qlm", "dynamic", false},
    {"folding.qlm", "folding", true},
    {"programs.qlm", "programs", false},
    {"instances.qlm", "outer", true},
    {"instances.qlm", "outer_flat", true},
    {"bitmaps.qlm", "bitmaps", true},
    {"text.qlm", "text", true},
    {"processors.qlm", "processors", false},
    {"allkinds.qlm", "allkinds", false},
    {"functions.qlm", "functions", false},
    {"shaders.qlm", "shaders", false},
};

// The engine back end, opened by its file as the program opens it.
class EngineLibrary
{
public:
    // A library that cannot be opened leaves all the function pointers null, so nothing is
    // reported here: callers must test usable() before the first call.
    EngineLibrary()
    {
        // The path is taken from the program's own directory, so the back end tested is the one
        // that lies beside the program under test.
        const QString file = QDir::cleanPath(
            QFileInfo(programPath()).dir().filePath(QStringLiteral("plugins/engines/quelm_sse2_blend.so")));
        // RTLD_NOW resolves every function the library needs at load time, so an unresolved one
        // fails here and not in the middle of a test. RTLD_LOCAL keeps its symbols from serving
        // libraries loaded later.
        m_library = dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (!m_library)
            return;
        // dlsym gives null for a name the library does not export, which usable() then reports.
        // The decltype casts take the type from the member, so a signature is written in one place
        // only.
        contextInit = reinterpret_cast<decltype(contextInit)>(dlsym(m_library, "quelmContextInitImpl"));
        contextRelease = reinterpret_cast<decltype(contextRelease)>(dlsym(m_library, "quelmContextRelease"));
        handleInit = reinterpret_cast<decltype(handleInit)>(dlsym(m_library, "quelmHandleInit"));
        handleRelease = reinterpret_cast<decltype(handleRelease)>(dlsym(m_library, "quelmHandleRelease"));
        handleDesc = reinterpret_cast<decltype(handleDesc)>(dlsym(m_library, "quelmHandleGetDesc"));
        outputDesc = reinterpret_cast<decltype(outputDesc)>(dlsym(m_library, "quelmHandleGetOutputDesc"));
        inputDesc = reinterpret_cast<decltype(inputDesc)>(dlsym(m_library, "quelmHandleGetInputDesc"));
    }
    // Unloading takes the engine's code away, so handles and contexts made through the pointers
    // must be released before this object goes out of scope.
    ~EngineLibrary()
    {
        if (m_library)
            dlclose(m_library);
    }
    bool usable() const
    {
        return contextInit && contextRelease && handleInit && handleRelease && handleDesc && outputDesc && inputDesc;
    }

    // These signatures must agree with what the library exports. The pointers are cast from void*,
    // so neither compiler nor loader notices a difference.
    QuelmStatus (*contextInit)(QuelmContext_**, const QuelmDeviceInit_*, uint32_t, uint32_t) = nullptr;
    QuelmStatus (*contextRelease)(QuelmContext_*) = nullptr;
    QuelmStatus (*handleInit)(QuelmHandle_**, QuelmContext_*, const void*, uint64_t, const QuelmHardResources_*) = nullptr;
    QuelmStatus (*handleRelease)(QuelmHandle_*) = nullptr;
    QuelmStatus (*handleDesc)(QuelmHandle_*, QuelmHandleDesc_*) = nullptr;
    QuelmStatus (*outputDesc)(QuelmHandle_*, uint32_t, QuelmOutputDesc_*) = nullptr;
    QuelmStatus (*inputDesc)(QuelmHandle_*, uint32_t, QuelmInputDesc_*) = nullptr;

private:
    void* m_library = nullptr;
};

// GoogleTest builds a new fixture object for each TEST_F, so each test works on its own sandbox
// member and its own copy of the cooker data, and may overwrite files there.
class GraphLink : public ::testing::Test
{
protected:
    GraphLink()
        : folder(sandbox.copyData(QStringLiteral("cooker")))
    {
    }

    RunResult tool(const QStringList& arguments) const { return sandbox.run(arguments, toolPath(QStringLiteral("vornik-graph"))); }
    // Cooks a fixture deterministically into NAME.qlam of the sandbox.
    QString cooked(const LinkRow& row) const
    {
        const QString output = sandbox.path(QStringLiteral("%1.qlam").arg(QString::fromLatin1(row.graph)));
        // The golden comparison of linked bytes starts from this assembly, so the cook has to give
        // the same bytes on each run; hence --deterministic.
        const RunResult run = tool({QStringLiteral("cook"), QDir(folder).filePath(QString::fromLatin1(row.package)),
                                    QStringLiteral("--graph"), QString::fromLatin1(row.graph), QStringLiteral("-o"), output,
                                    QStringLiteral("--deterministic")});
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns one. After a failed cook the path is still returned,
        // and the failure is already recorded under the graph's name.
        EXPECT_EQ(run.exitCode, 0) << row.graph << ' ' << run.err.toStdString();
        return output;
    }
    // Extra options go after the output path. The exit code is left to the caller, since some
    // tests expect the link to be refused.
    RunResult link(const QString& assembly, const QString& output, const QStringList& extra = {}) const
    {
        return tool(QStringList{QStringLiteral("link"), assembly, QStringLiteral("-o"), output} + extra);
    }

    // Must stay declared before folder: members are initialised in declaration order, and folder
    // is filled by a call on sandbox.
    const VornikSandbox sandbox;
    const QString folder;
};

// The engine takes the buffer in and describes the linked outputs and the open inputs.
void expectEngineAccepts(const QByteArray& linked, const std::vector<DumpedOutput>& linkedOutputs,
                         const QStringList& cookedInputs, const char* graph)
{
    // Declared first so that it is destroyed last, after the handle and the context have been
    // released below.
    EngineLibrary engine;
    // A failed ASSERT leaves this helper only. The calling test goes on with its next check, and
    // the failure stays recorded.
    ASSERT_TRUE(engine.usable()) << "the engine back end is built beside the program";
    QuelmContext_* context = nullptr;
    ASSERT_EQ(engine.contextInit(&context, nullptr, QUELM_API_VERSION, 0), QuelmStatus_Ok);
    QuelmHandle_* handle = nullptr;
    QuelmHardResources_ resources{};
    // EXPECT, so that a refused buffer still reaches contextRelease at the end. The null test that
    // follows skips the descriptions when no handle was made.
    EXPECT_EQ(engine.handleInit(&handle, context, linked.constData(), std::uint64_t(linked.size()), &resources),
              QuelmStatus_Ok)
        << graph;
    if (handle) {
        QuelmHandleDesc_ desc{};
        EXPECT_EQ(engine.handleDesc(handle, &desc), QuelmStatus_Ok);
        EXPECT_EQ(desc.outputCount, std::uint32_t(linkedOutputs.size())) << graph;
        // Bounded by both counts: a difference has just been recorded, and the loop must then
        // neither ask for an output the engine lacks nor read past the dumped ones. Output k of
        // the engine is compared with the k-th dumped line, so the order counts here.
        for (std::uint32_t k = 0; k < desc.outputCount && k < std::uint32_t(linkedOutputs.size()); ++k) {
            QuelmOutputDesc_ output{};
            EXPECT_EQ(engine.outputDesc(handle, k, &output), QuelmStatus_Ok);
            // Rebuilds the dump's spelling: 600 gives "258", padded to "00000258", then prefixed.
            // Only the digits are made uppercase, because the "x" of the prefix is lowercase in
            // the dump.
            EXPECT_EQ(QStringLiteral("0x") + QString::number(output.uid, 16).toUpper().rightJustified(8, QLatin1Char('0')), linkedOutputs[k].uid) << graph;
            EXPECT_EQ(output.node, linkedOutputs[k].node) << graph;
        }
        QStringList inputs;
        for (std::uint32_t k = 0; k < desc.inputCount; ++k) {
            QuelmInputDesc_ input{};
            EXPECT_EQ(engine.inputDesc(handle, k, &input), QuelmStatus_Ok);
            inputs.append(QStringLiteral("0x") + QString::number(input.uid, 16).toUpper().rightJustified(8, QLatin1Char('0')));
        }
        // Unlike outputs, inputs are compared without regard to order; cookedInputs must come in
        // sorted, as dumpedInputUids returns it.
        inputs.sort();
        EXPECT_EQ(inputs, cookedInputs) << graph;
        // The handle was made from the context, so it is released first.
        engine.handleRelease(handle);
    }
    engine.contextRelease(context);
}

// Entry j of the map's graph record is the linked node number of cooked node j: the linked
// output of each cooked output's uid is produced by the node its producer became.
void expectMapSendsOutputsBack(const QByteArray& map, const std::vector<DumpedOutput>& cookedOutputs,
                               const std::vector<DumpedOutput>& linkedOutputs, const char* graph)
{
    // The entries of the graph record start at byte 44, so this one test covers the fixed words
    // read below at 0, 16 and 36.
    ASSERT_GE(map.size(), 44) << graph;
    EXPECT_EQ(wordOf(map, 0), 0x434D4150u) << graph;
    EXPECT_EQ(wordOf(map, 16), 1u) << graph << ": one graph listed";
    const std::uint32_t nodeCount = wordOf(map, 36);
    // The count comes from the file itself, so the size is checked again before any entry is read.
    // Widening to qsizetype first keeps 4 * nodeCount from wrapping in 32 bits.
    ASSERT_GE(map.size(), 44 + 4 * qsizetype(nodeCount)) << graph;
    for (const DumpedOutput& cooked : cookedOutputs) {
        ASSERT_LT(cooked.node, nodeCount) << graph;
        // Entries are one word each from byte 44 on: cooked node 3 is looked up at byte 56.
        const std::uint32_t linkedNode = wordOf(map, 44 + 4 * qsizetype(cooked.node));
        // Found by uid and not by index, so the check holds even if linking lists the outputs in
        // another order.
        const auto found = std::find_if(linkedOutputs.begin(), linkedOutputs.end(),
                                        [&](const DumpedOutput& linked) { return linked.uid == cooked.uid; });
        // Has to be an ASSERT: the next line dereferences the iterator.
        ASSERT_NE(found, linkedOutputs.end()) << graph << ": output " << cooked.uid.toStdString() << " not linked";
        EXPECT_EQ(found->node, linkedNode) << graph << ": output " << cooked.uid.toStdString();
    }
}

// Every byte of the code piece decodes as x86-64.
void expectCodeDecodes(const QString& codeFile, const char* graph)
{
    const QString objdump = QStandardPaths::findExecutable(QStringLiteral("objdump"));
    // Without objdump the check is left out silently. size() is 0 for an empty file and also for
    // one that does not exist, so a graph without code passes here.
    if (objdump.isEmpty() || QFileInfo(codeFile).size() == 0)
        return;
    QProcess process;
    // The code piece has no object file header, so it is read as raw binary and the architecture
    // has to be named. -D disassembles all the content; plain -d would only take sections marked
    // as code.
    process.start(objdump, {QStringLiteral("-D"), QStringLiteral("-b"), QStringLiteral("binary"), QStringLiteral("-m"),
                            QStringLiteral("i386:x86-64"), codeFile});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString listing = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << graph;
    // objdump prints "(bad)" where bytes form no instruction it knows. The whole listing goes into
    // the failure message, to show the place.
    EXPECT_FALSE(listing.contains(QStringLiteral("(bad)"))) << graph << '\n' << listing.toStdString();
}

TEST_F(GraphLink, EveryCookedFixtureLinksForTheSse2Platform)
{
    for (const LinkRow& row : linkRows) {
        const QString name = QString::fromLatin1(row.graph);
        const QString assembly = cooked(row);
        const QString linked = sandbox.path(name + QStringLiteral(".lnk"));
        const QString map = sandbox.path(name + QStringLiteral(".pamc"));
        const QString code = sandbox.path(name + QStringLiteral(".bin"));
        const RunResult run = link(assembly, linked, {QStringLiteral("--map"), map, QStringLiteral("--code"), code});
        // An ASSERT in the test body ends the whole loop, so the rows after the first refused one
        // are not tried in that run.
        ASSERT_EQ(run.exitCode, 0) << row.graph << run.out.toStdString() << run.err.toStdString();
        const RunResult cookedDump = tool({QStringLiteral("inspect"), assembly});
        const RunResult linkedDump = tool({QStringLiteral("inspect"), linked});
        ASSERT_EQ(linkedDump.exitCode, 0) << row.graph << linkedDump.err.toStdString();
        // 19 is 0x13, the id of the SSE2 platform, which is also the default: no --platform is
        // passed here.
        EXPECT_TRUE(linkedDump.out.startsWith(QStringLiteral("linked platform 19 "))) << row.graph;
        const std::vector<DumpedOutput> linkedOutputs = dumpedOutputs(linkedDump.out);
        const QByteArray bytes = fileBytes(linked);
        // The open inputs come from the cooked dump and the outputs from the linked one, so this
        // also shows that linking keeps the set of input uids.
        expectEngineAccepts(bytes, linkedOutputs, dumpedInputUids(cookedDump.out), row.graph);
        expectMapSendsOutputsBack(fileBytes(map), dumpedOutputs(cookedDump.out), linkedOutputs, row.graph);
        expectCodeDecodes(code, row.graph);
        if (!row.functionFree) {
            // Native code by default, function programs on request; inspect finds both.
            EXPECT_TRUE(linkedDump.out.contains(QStringLiteral("\nfunction at 0x0 bytes "))) << row.graph;
            const QString programs = sandbox.path(name + QStringLiteral(".programs.lnk"));
            // The same assembly linked a second time with --programs. The dump must now show
            // programs and no native function, with code generation off in the target line.
            ASSERT_EQ(link(assembly, programs, {QStringLiteral("--programs")}).exitCode, 0) << row.graph;
            const RunResult programDump = tool({QStringLiteral("inspect"), programs});
            EXPECT_TRUE(programDump.out.contains(QStringLiteral("\ntarget 0x00000000 codegen 0 "))) << row.graph;
            EXPECT_TRUE(programDump.out.contains(QStringLiteral("\nprogram at 0x"))) << row.graph;
            EXPECT_FALSE(programDump.out.contains(QStringLiteral("\nfunction at"))) << row.graph;
            // Checked against the outputs of the native link: both forms must give the same uids
            // and node numbers in the same order.
            expectEngineAccepts(fileBytes(programs), linkedOutputs, dumpedInputUids(cookedDump.out), row.graph);
        }
        if (row.functionFree) {
            // This second link leaves out --map and --code, so equal bytes also show that asking
            // for those files does not change the buffer.
            const QString again = sandbox.path(name + QStringLiteral(".again.lnk"));
            ASSERT_EQ(link(assembly, again).exitCode, 0) << row.graph;
            EXPECT_EQ(fileBytes(again), bytes) << row.graph << ": two links differ";
            const QByteArray golden = fileBytes(QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("linker/golden/%1.lnk").arg(name)));
            // Compared with == inside EXPECT_TRUE so that a failure prints the two sizes and not
            // two long runs of bytes. A deliberate change of the linked format needs new golden
            // files.
            EXPECT_TRUE(golden == bytes) << row.graph << ": " << bytes.size() << " bytes differ from the " << golden.size()
                                         << " of tests/data/linker/golden/" << row.graph << ".lnk";
        }
    }
}

TEST_F(GraphLink, DamagedAssembliesEndWithExitOneAndAMessage)
{
    const QByteArray sound = fileBytes(QDir(folder).filePath(QStringLiteral("golden/shared.qlam")));
    // The cut lengths and word offsets below are written for exactly this file. If the golden
    // assembly changes size, this stops the test before they hit the wrong fields.
    ASSERT_EQ(sound.size(), 172);
    struct Damage
    {
        QString what;
        QByteArray bytes;
        // False: a flipped bit may leave a sound assembly (a value), which may link.
        bool mustFail;
    };
    std::vector<Damage> damages;
    // From an empty file to one byte short of whole (171 of 172); each of these cuts must be
    // refused.
    for (const qsizetype length : {qsizetype(0), qsizetype(3), qsizetype(27), qsizetype(28), qsizetype(100), sound.size() - 1})
        damages.push_back({QStringLiteral("cut to %1 bytes").arg(length), sound.left(length), true});
    // The header's size and the offsets of the section table and of the graph's tables.
    for (const qsizetype offset : {0x10, 0x20, 0x2C, 0x38, 0x3C, 0x40})
        for (const std::uint32_t value : {0x7FFFFFF0u, 0x0000FFF0u}) {
            // A fresh copy for each case. data() detaches it from the shared buffer, so sound
            // stays whole for the next one. Both values point far beyond 172 bytes, and 0x7FFFFFF0
            // also leaves only 15 before a signed 32-bit sum would overflow.
            QByteArray bytes = sound;
            std::memcpy(bytes.data() + offset, &value, sizeof value);
            damages.push_back({QStringLiteral("word at %1 set to %2").arg(offset).arg(value), bytes, true});
        }
    // Samples 23 of the 1376 bits. As 61 is odd, the bit position within the byte changes from
    // step to step: bits 3, 64 and 125 are bit 3 of byte 0, bit 0 of byte 8 and bit 5 of byte 15.
    for (qsizetype bit = 3; bit < 8 * sound.size(); bit += 61) {
        QByteArray bytes = sound;
        bytes[bit / 8] = char(bytes[bit / 8] ^ (1 << (bit % 8)));
        damages.push_back({QStringLiteral("bit %1 flipped").arg(bit), bytes, false});
    }
    const QString assembly = sandbox.path(QStringLiteral("damaged.qlam"));
    const QString output = sandbox.path(QStringLiteral("damaged.lnk"));
    for (const Damage& damage : damages) {
        ASSERT_TRUE(writeBytes(assembly, damage.bytes));
        // An earlier flipped bit may have linked and left its output. Without the removal, the
        // test below that a refused link writes no file could fail on that leftover.
        QFile::remove(output);
        const RunResult run = link(assembly, output);
        // A signal ends the process with neither 0 nor 1.
        ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << damage.what.toStdString() << ": exit " << run.exitCode;
        // A flipped bit that happens to be refused is held to the same rules as certain damage:
        // message on stderr, linker warning on stdout, no output file. One that links is accepted
        // without further checks.
        if (damage.mustFail || run.exitCode == 1) {
            EXPECT_EQ(run.exitCode, 1) << damage.what.toStdString();
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("vornik-graph: "))) << damage.what.toStdString();
            EXPECT_TRUE(run.out.contains(QStringLiteral("[WARNING][Linker]"))) << damage.what.toStdString();
            EXPECT_FALSE(QFileInfo::exists(output)) << damage.what.toStdString();
        }
    }
}

TEST_F(GraphLink, LinkRefusesBadArguments)
{
    const QString assembly = QDir(folder).filePath(QStringLiteral("golden/shared.qlam"));
    struct Case
    {
        QStringList arguments;
        QString error;
    };
    // The first case leaves out -o; the next two give an unknown platform by name and by number;
    // the last names an assembly that was never written.
    const Case cases[] = {
        {{QStringLiteral("link"), assembly}, QStringLiteral("vornik-graph: usage: vornik-graph link")},
        {{QStringLiteral("link"), assembly, QStringLiteral("-o"), sandbox.path(QStringLiteral("x.lnk")), QStringLiteral("--platform"), QStringLiteral("sse3")},
         QStringLiteral("vornik-graph: unknown platform: sse3")},
        {{QStringLiteral("link"), assembly, QStringLiteral("-o"), sandbox.path(QStringLiteral("x.lnk")), QStringLiteral("--platform"), QStringLiteral("0x99")},
         QStringLiteral("vornik-graph: unknown platform: 0x99")},
        {{QStringLiteral("link"), sandbox.path(QStringLiteral("none.qlam")), QStringLiteral("-o"), sandbox.path(QStringLiteral("x.lnk"))},
         QStringLiteral("vornik-graph: cannot read ")},
    };
    for (const Case& c : cases) {
        const RunResult run = tool(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments.join(' ').toStdString();
        // Only the start is compared, so what follows, such as the path after "cannot read ", is
        // left open.
        EXPECT_TRUE(run.err.startsWith(c.error)) << run.err.toStdString();
    }
}

TEST_F(GraphLink, ThePlatformIsChosenByNameOrId)
{
    const QString assembly = QDir(folder).filePath(QStringLiteral("golden/shared.qlam"));
    const QString output = sandbox.path(QStringLiteral("platform.lnk"));
    struct Case
    {
        QString platform;
        QString firstLine;
    };
    // Hexadecimal 0x10, decimal 16 and the name stdc must all choose platform 16. Every case
    // writes the same output file, so the dump is read before the next link replaces it.
    const Case cases[] = {
        {QStringLiteral("sse2"), QStringLiteral("linked platform 19 ")},
        {QStringLiteral("0x10"), QStringLiteral("linked platform 16 ")},
        {QStringLiteral("16"), QStringLiteral("linked platform 16 ")},
        {QStringLiteral("stdc"), QStringLiteral("linked platform 16 ")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(link(assembly, output, {QStringLiteral("--platform"), c.platform}).exitCode, 0) << c.platform.toStdString();
        const RunResult dump = tool({QStringLiteral("inspect"), output});
        EXPECT_TRUE(dump.out.startsWith(c.firstLine)) << c.platform.toStdString() << ": " << dump.out.toStdString();
    }
}

// Every fixture links for the GLSL platforms. Pixel processors become one fragment shader
// each, in the form of the platform (name and "#version"); every text compiles with
// glslangValidator (Debian glslang-tools), the Vulkan form's SPIR-V passes spirv-val
// (spirv-tools).
TEST_F(GraphLink, PixelProcessorsBecomeGlslShaders)
{
    const auto have = [](const char* tool) {
        // "command -v" is answered by the shell, which std::system starts, and gives 0 only if the
        // tool is found on the PATH.
        return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
    };
    const bool glslang = have("glslangValidator");
    const bool spirvVal = have("spirv-val");
    for (const LinkRow& row : linkRows) {
        const QString graph = QString::fromLatin1(row.graph);
        // The number of .frag files expected per platform. Graphs not named here must link and
        // write none, so a new fixture with pixel processors has to be added to this choice.
        const int processors = graph == QStringLiteral("processors")                                     ? 2
                               : graph == QStringLiteral("allkinds") || graph == QStringLiteral("shaders") ? 1
                                                                                                            : 0;
        const QString assembly = cooked(row);
        // One platform is given by id and the other by name, which tries both spellings of
        // --platform together with --shaders.
        for (const auto& [platform, form] : {std::pair{"0x12", "vulkan"}, std::pair{"ogl3_x64", "opengl"}}) {
            const QString where = QStringLiteral("%1 %2").arg(graph, QString::fromLatin1(form));
            const QString folder = sandbox.path(QStringLiteral("%1-%2").arg(graph, QString::fromLatin1(form)));
            const RunResult run = link(assembly, folder + QStringLiteral(".lnk"),
                                       {QStringLiteral("--platform"), QString::fromLatin1(platform), QStringLiteral("--shaders"), folder});
            ASSERT_EQ(run.exitCode, 0) << where.toStdString() << run.out.toStdString() << run.err.toStdString();
            // entryList is empty for a directory that does not exist, so a graph without
            // processors passes whether or not the tool creates the folder.
            const QStringList shaders = QDir(folder).entryList({QStringLiteral("*.frag")}, QDir::Files, QDir::Name);
            ASSERT_EQ(shaders.size(), processors) << where.toStdString();
            for (const QString& shader : shaders) {
                const QString file = QDir(folder).filePath(shader);
                EXPECT_TRUE(shader.endsWith(QStringLiteral(".%1.frag").arg(QString::fromLatin1(form)))) << shader.toStdString();
                EXPECT_TRUE(fileBytes(file).startsWith(std::strcmp(form, "vulkan") == 0 ? "#version 450\n" : "#version 330\n"));
                if (!glslang)
                    continue;
                const bool vulkan = std::strcmp(form, "vulkan") == 0;
                const QString spirv = file + QStringLiteral(".spv");
                // With -V the validator compiles under Vulkan rules and writes SPIR-V; without it
                // the text is only checked as OpenGL GLSL. The paths are wrapped in single quotes
                // for the shell, so they must not contain one themselves.
                const std::string compile = "glslangValidator " + std::string(vulkan ? "-V -o '" + spirv.toStdString() + "' " : "") +
                                            "'" + file.toStdString() + "' >/dev/null";
                EXPECT_EQ(std::system(compile.c_str()), 0) << shader.toStdString() << '\n' << fileBytes(file).toStdString();
                if (vulkan && spirvVal) {
                    EXPECT_EQ(std::system(("spirv-val '" + spirv.toStdString() + "'").c_str()), 0) << shader.toStdString();
                }
            }
        }
    }
    // Skipped only at the end, so that linking, file counts, names and version lines are checked
    // on machines without the compiler too. A failure recorded earlier still makes the test fail.
    if (!glslang)
        GTEST_SKIP() << "glslangValidator not found (Debian package glslang-tools): texts not compiled";
}

// The function fixtures on Direct3D 11 (by id and by name): parameter functions become
// native code, and each pixel processor one DXBC container (sampling, random numbers,
// branches and a loop in "shaders"); every container is translated by vkd3d-compiler
// (Debian vkd3d-compiler), which also checks its checksum.
TEST_F(GraphLink, FunctionFixturesLinkAsDxbcContainers)
{
    const bool vkd3d = std::system("command -v vkd3d-compiler >/dev/null 2>&1") == 0;
    const auto pixelProcessors = [](const char* graph) {
        const std::string name = graph;
        return name == "processors" ? 2 : name == "allkinds" || name == "shaders" ? 1 : 0;
    };
    for (const LinkRow& row : linkRows) {
        if (row.functionFree)
            continue;
        const QString assembly = cooked(row);
        // 0x0B is 11 and d3d11_x64 its name; each spelling writes to its own folder, so the
        // containers of one cannot be counted for the other.
        for (const char* platform : {"0x0B", "d3d11_x64"}) {
            const std::string where = std::string(row.graph) + ' ' + platform;
            const QString folder =
                sandbox.path(QStringLiteral("%1-%2").arg(QString::fromLatin1(row.graph), QString::fromLatin1(platform)));
            const RunResult run = link(assembly, folder + QStringLiteral(".lnk"),
                                       {QStringLiteral("--platform"), QString::fromLatin1(platform),
                                        QStringLiteral("--shaders"), folder});
            ASSERT_EQ(run.exitCode, 0) << where << run.err.toStdString();
            const QStringList containers = QDir(folder).entryList({QStringLiteral("*.dxbc")}, QDir::Files, QDir::Name);
            // Graphs whose functions only drive parameters must give no container at all, as those
            // functions become native code.
            ASSERT_EQ(containers.size(), pixelProcessors(row.graph)) << where;
            for (const QString& name : containers) {
                const QString file = QDir(folder).filePath(name);
                EXPECT_TRUE(fileBytes(file).startsWith("DXBC")) << where << ' ' << name.toStdString();
                if (!vkd3d)
                    continue;
                // The SPIR-V is written beside the container with ".spv" added to its name, so the
                // "*.dxbc" listing taken above is not affected. Only the exit code of the
                // translation counts.
                const std::string check = "vkd3d-compiler -x dxbc-tpf -b spirv-binary -o '" + file.toStdString() +
                                          ".spv' '" + file.toStdString() + "' 2>/dev/null";
                EXPECT_EQ(std::system(check.c_str()), 0) << where << ' ' << name.toStdString();
            }
        }
    }
    if (!vkd3d)
        GTEST_SKIP() << "vkd3d-compiler not found (Debian package vkd3d-compiler): containers not checked";
}

// The function fixtures on the NEON desktop platform (by id and by name): the code piece
// that --shaders writes is AArch64 code, every word decoded in-process by capstone within
// the instructions the NEON backend writes, each function ending in RET and padded with
// zeros to 16 bytes. No engine of ours runs NEON code: the words are what is checked.
TEST_F(GraphLink, FunctionFixturesLinkAsNeonCode)
{
    for (const LinkRow& row : linkRows) {
        if (row.functionFree)
            continue;
        const QString assembly = cooked(row);
        for (const char* platform : {"0x16", "neon_d"}) {
            const std::string where = std::string(row.graph) + ' ' + platform;
            const QString folder = sandbox.path(QStringLiteral("%1-%2").arg(QString::fromLatin1(row.graph), QString::fromLatin1(platform)));
            const QString linked = folder + QStringLiteral(".lnk");
            const RunResult run =
                link(assembly, linked, {QStringLiteral("--platform"), QString::fromLatin1(platform), QStringLiteral("--shaders"), folder});
            ASSERT_EQ(run.exitCode, 0) << where << run.out.toStdString() << run.err.toStdString();
            const RunResult dump = tool({QStringLiteral("inspect"), linked});
            EXPECT_TRUE(dump.out.startsWith(QStringLiteral("linked platform 22 "))) << where;
            // inspect finds the first function up to its RET word.
            static const QRegularExpression first(QStringLiteral("\nfunction at 0x0 bytes ([1-9][0-9]*)\n"));
            const QRegularExpressionMatch found = first.match(dump.out);
            ASSERT_TRUE(found.hasMatch()) << where << '\n' << dump.out.toStdString();
            // The printed length includes the RET, so that word starts 4 bytes before the end: a
            // first function of 20 bytes has it at 16.
            EXPECT_EQ(wordOf(fileBytes(QDir(folder).filePath(QStringLiteral("code.bin"))), found.captured(1).toInt() - 4),
                      0xD65F03C0u) << where;
            const QByteArray code = fileBytes(QDir(folder).filePath(QStringLiteral("code.bin")));
            ASSERT_FALSE(code.isEmpty()) << where;
            // A multiple of 16 is also one of 4, which keeps each wordOf in the loop below inside
            // the file.
            ASSERT_EQ(code.size() % 16, 0) << where;
            std::vector<std::uint32_t> words;
            for (qsizetype at = 0; at < code.size(); at += 4) {
                const std::uint32_t word = wordOf(code, at);
                // Zero words are kept out of what the decoder sees, but each must follow a RET or
                // another zero. A zero at the very start or in the middle of a function is
                // therefore reported, not skipped as padding.
                if (word != 0) // padding between functions
                    words.push_back(word);
                else
                    EXPECT_TRUE(at > 0 && (wordOf(code, at - 4) == 0xD65F03C0 || wordOf(code, at - 4) == 0)) << where << " at " << at;
            }
            // The last word that is not padding must be a RET, so the last function cannot run off
            // the end of the code.
            EXPECT_EQ(words.back(), 0xD65F03C0u) << where;
            const std::vector<std::string> problems = LinkerTest::arm64CodeProblems(words);
            // The streamed message is evaluated only when the expectation fails, so front() is
            // never called on an empty vector.
            EXPECT_TRUE(problems.empty()) << where << ": " << problems.front();
        }
    }
}

// A linked buffer written word by word: SSE2 platform, output 600 of node 1, a grey uniform
// (node 0) read by a blur (node 1), one open float input 500 read by node 1.
TEST_F(GraphLink, InspectDecodesALinkedBuffer)
{
    QByteArray linked;
    // The writers append little-endian: u32 splits into two u16 and each of those into two bytes,
    // low part first. The comma operator guarantees that order.
    const auto u8 = [&](std::uint32_t v) { linked.append(char(v)); };
    const auto u16 = [&](std::uint32_t v) { u8(v & 0xFF), u8(v >> 8); };
    const auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The platform id sits from bit 10 upwards: 0x13 << 10 with 142 below it is 0x4C8E, and
    // inspect gets 19 back from it.
    u16(0x13 << 10 | 142);
    u16(1);
    u32(600), u16(5), u8(0x80), u8(5), u32(1);          // output
    // The node count is at byte 16, and the offsets of the two node records are at bytes 20 and
    // 24, zero until place() fills them in.
    u32(2), u32(0), u32(0);                              // node records, patched below
    u32(0x00000001);                                     // target: code generation on
    // The size of the input block is at byte 32 and its offset at byte 36, also patched later.
    u32(16), u32(0);                                     // input block, patched below
    u32(0), u32(0), u32(0), u32(0);                      // no code, no pool
    u32(0), u32(0), u32(0);                              // no tail
    // Node 1 has node 0 as its source, which the dump shows as "reads 0"; node 0 has none and
    // shows "reads -".
    u32(1), u32(0);                                      // node 1 reads node 0
    u32(0), u32(0x80000001);                             // node information
    u8(2), u8(0), u16(1);                                // parameter words, one open input
    u16(1), u16(16), u32(500), u32(1);                   // input 500: one user, slot 16
    // Writes the current end of the buffer into the given offset slot, so it must be called just
    // before the piece it points to is appended. Adding or removing a header field above moves the
    // slots 20, 24 and 36.
    const auto place = [&](qsizetype slot) { const std::uint32_t at = std::uint32_t(linked.size()); std::memcpy(linked.data() + slot, &at, 4); };
    // The header ends at byte 100; 12 zeros bring it to 112, which is 0x70, the offset inspect
    // prints for the input block. The block's 16 bytes then put node 0 at 0x80.
    linked.append(12, '\0'); // the input block is aligned to 16 bytes
    place(36);
    u32(0x3E800000), u32(0xFFDDFFDD), u32(0xFFFFFFFF), u32(0xFFFFFFFF);
    place(20);
    // The second byte, 0x88, holds both size logarithms, printed as "sizelog2 8x8". The record is
    // 8 bytes long, so node 1 starts at 0x88.
    u8(12), u8(0x88), u8(0x00), u8(0x00), u32(0x3F000000);
    place(24);
    // The 0x40 in the third byte is what the dump shows as flags 0x40, and this 12-byte record
    // ends the buffer at 148 bytes.
    u8(20), u8(0x88), u8(0x40), u8(0x00), u32(0), u32(0x40000000);

    // The engine takes it in as it is.
    expectEngineAccepts(linked, {{QStringLiteral("0x00000258"), 1}}, {QStringLiteral("0x000001F4")}, "small.lnk");
    const QString file = sandbox.path(QStringLiteral("small.lnk"));
    ASSERT_TRUE(writeBytes(file, linked));
    const RunResult run = tool({QStringLiteral("inspect"), file});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole output is compared line by line, so any change in the wording or order of the dump
    // has to be made here as well. Uids appear in hexadecimal: 600 as 0x258, 500 as 0x1F4.
    EXPECT_EQ(run.lines(), (QStringList{
                               QStringLiteral("linked platform 19 size %1").arg(linked.size()),
                               "target 0x00000001 codegen 1 level 0x0000",
                               "outputs 1",
                               "output 0 uid 0x00000258 node 1 kind 5 format 5 flags 0x80",
                               "pieces input 16@0x70 code 0@0x0 pool 0@0x0 tail 0@0x0",
                               "parameterwords log2 2",
                               "openinputs 1",
                               "openinput uid 0x000001F4 type 0 slot 16 users 1",
                               "inputblock 0x3E800000 0xFFDDFFDD 0xFFFFFFFF 0xFFFFFFFF",
                               "nodes 2",
                               "node 0 at 0x80 kind 12 uniform grey sizelog2 8x8 flags 0x00 0x00 reads - words 0x3F000000",
                               "node 1 at 0x88 kind 20 blur grey sizelog2 8x8 flags 0x40 0x00 reads 0 functiondriven words "
                               "0x00000000 0x40000000",
                           }));

    // Cut inside the header, and a record outside the buffer: one line on stderr, exit 1.
    struct Cut
    {
        QByteArray bytes;
        QString error;
    };
    QByteArray farRecord = linked;
    const std::uint32_t far = 0x10000;
    // Byte 20 is the slot of node 0's record. 0x10000 lies far beyond the 148 bytes, while the
    // rest of the header stays valid, so only the record check can refuse it.
    std::memcpy(farRecord.data() + 20, &far, 4);
    // 30 bytes end in the middle of the target word at 28; 60 bytes end inside the three tail
    // words, which take bytes 56 to 68. Each cut must name the table it fails in.
    const Cut cuts[] = {
        {linked.left(30), QStringLiteral("linked buffer too short for the node table")},
        {linked.left(60), QStringLiteral("linked buffer ends inside the tail table")},
        {farRecord, QStringLiteral("a node record outside the linked buffer")},
    };
    for (const Cut& cut : cuts) {
        ASSERT_TRUE(writeBytes(file, cut.bytes));
        const RunResult refused = tool({QStringLiteral("inspect"), file});
        EXPECT_EQ(refused.exitCode, 1);
        // Compared in full, so stderr must hold exactly this one line, with the path as it was
        // given on the command line.
        EXPECT_EQ(refused.err, QStringLiteral("vornik-graph: %1: %2\n").arg(file, cut.error));
    }
}

} // namespace
