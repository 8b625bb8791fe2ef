// Names that meet once the program has made them, and folders that change or outgrow an archive
// while they are packed. Names that become one MDL identifier or one file name are kept apart
// by a number, saying so, and stay identifiers a conforming compiler takes; names past 200
// bytes are cut apart by a hash of the whole name. An archive is not made of a member that
// changes while it is read, nor of a folder that extraction would refuse: one line, exit 1,
// no archive. Each run is bounded by `timeout`.
//
// A case is a shell script run in the sandbox ("$0" is the program, "$MDL_CHECK" the
// independent compiler's check), as in HostilePathsTest.cpp.

#include "VornikRun.h"

#include "tests/support/SharedInputs.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

using VornikTest::programPath;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

struct NamesCase
{
    const char* name;
    // Run in the sandbox, which holds a copy of the e2e package folder qlm_instances as "in".
    const char* setup;
    // The program's arguments as shell words.
    const char* arguments;
    // Shell commands after the run, whose output lines the expected lines may name.
    const char* after;
    // Lines the output holds, "@" standing for the sandbox's path.
    QStringList lines;
    int exitCode;
};

// The package in/sizes.qlm holds the MDL graphs "small" and "large".
const NamesCase namingCases[] = {
    {"two graphs whose names differ only past the 200 bytes of a file name",
     "L=$(printf 'x%.0s' $(seq 250)); sed -i \"s/\\\"small\\\"/\\\"${L}1\\\"/; s/\\\"large\\\"/\\\"${L}2\\\"/\" in/sizes.qlm; "
     "timeout 60 \"$0\" qlm-graph-export-mdle in/sizes.qlm --mdl-root-dir in/mdl --qlm-graph-url ${L}1 --od o > /dev/null",
     "qlm-graph-export-mdle in/sizes.qlm --mdl-root-dir in/mdl --qlm-graph-url ${L}2 --od o",
     "echo \"files: $(ls o | grep -c '^sizes_x\\{177\\}_[0-9a-f]\\{16\\}\\.mdle$')\"",
     {"[INFO][App]Output written into '@/o'", "files: 2"}, 0},
    {"two modules of one description file name",
     "mkdir -p root/a; printf 'mdl 1.6;\\nexport float f() { return 1.0; }\\n' > root/a/b.mdl; cp root/a/b.mdl root/a__b.mdl",
     "module-info --mdl-root-dir root --module-path ::a::b --module-path ::a__b --od o",
     "echo \"files: $(ls o | tr '\\n' ' ')\"",
     {"[WARNING][App]MDL Module 'mdl::a__b' is described in 'mdl__a__b_1': another module of this run is described in "
      "'mdl__a__b'",
      "files: mdl__a__b.json mdl__a__b_1.json "},
     0},
    {"a member rewritten while the archive is packed",
     // The sparse member read first keeps the reading long enough for the writer to be seen.
     "cp -r in/mdl wood; truncate -s 64M wood/a.bin; timeout 60 sh -c 'while :; do echo x; done >> wood/z.log' & "
     "echo $! > writer.pid",
     "archive-create wood", "kill $(cat writer.pid); echo \"archives: $(ls wood | grep -c mdr)\"",
     {"[WARNING][MDL SDK] Archive: cannot write '@/wood/surfaces.mdr': '@/wood/z.log' changed while it was read",
      "archives: 0"},
     1},
    {"a folder beyond what extraction unpacks", "cp -r in/mdl wood; truncate -s 4500M wood/huge.png",
     "archive-create wood", "echo \"archives: $(ls wood | grep -c mdr)\"",
     {"[WARNING][MDL SDK] Archive '@/wood/surfaces.mdr' unpacks to more than the allowed size.",
      "[ERROR][App]Archive Creation Failed", "archives: 0"},
     1},
};

// Material names that meet as identifiers; the module must compile in the independent compiler.
const NamesCase identifierCases[] = {
    {"two graphs named a_ and a-", "sed -i 's/\"small\"/\"a_\"/; s/\"large\"/\"a-\"/' in/sizes.qlm",
     "qlm-pkg-export in/sizes.qlm --mdl-root-dir in/mdl --od o",
     "grep -o 'export material [a-z_0-9]*' o/sizes.mdl; \"$MDL_CHECK\" o:in/mdl ::sizes",
     {"[INFO][IRay]Fix material name from 'a-' to 'a__1'", "export material a_", "export material a__1", "ok"}, 0},
    {"two graphs named caf\u00e9 and caf\u00e8",
     "sed -i 's/\"small\"/\"caf\u00e9\"/; s/\"large\"/\"caf\u00e8\"/' in/sizes.qlm",
     "qlm-pkg-export in/sizes.qlm --mdl-root-dir in/mdl --od o",
     "grep -o 'export material [a-z_0-9]*' o/sizes.mdl; \"$MDL_CHECK\" o:in/mdl ::sizes",
     {"export material caf_", "export material caf__1", "ok"}, 0},
};

void runNamesCase(const NamesCase& c)
{
    SCOPED_TRACE(c.name);
    const VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
    const QString script =
        QStringLiteral("export MDL_CHECK='%1'\nmv e2e/qlm_instances in && %2\ntimeout 60 \"$0\" %3\nrun=$?\n%4\nexit $run")
            .arg(QString::fromStdString(VornikTest::sharedPath("mdl-reference/mdl-check")), QString::fromUtf8(c.setup),
                 QString::fromUtf8(c.arguments), QString::fromUtf8(c.after));
    const RunResult result = sandbox.run({QStringLiteral("-c"), script, programPath()}, QStringLiteral("/bin/sh"));
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString() << result.err.toStdString();
    const QStringList lines = result.lines();
    for (QString line : c.lines)
        EXPECT_EQ(lines.count(line.replace(u'@', sandbox.path(QString()))), 1)
            << line.toStdString() << "\n" << result.out.toStdString();
}

} // namespace

TEST(NamesAndMembers, eachEndsWithTheSoundResultOrItsLine)
{
    for (const NamesCase& c : namingCases)
        runNamesCase(c);
}

TEST(NamesAndMembers, namesKeptApartAreIdentifiersToAConformingCompiler)
{
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    for (const NamesCase& c : identifierCases)
        runNamesCase(c);
}
