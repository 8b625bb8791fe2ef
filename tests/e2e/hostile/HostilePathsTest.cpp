// Paths a user or a package may hand the program that the system answers oddly: output folders
// whose status cannot be read, names that are not UTF-8, composed names past the system's limit
// of a file name, names that meet once made identifiers or file names, packages, archives and
// bitmaps that are named pipes or devices, folders that change or outgrow an archive while they
// are packed, an output over a file the run reads, a write the system refuses. Each run ends (bounded by `timeout`) with its line and
// exit code, and writes nowhere the user did not name.
//
// A case is a shell script run in the sandbox, so that any bytes can be given; "$0" is the
// program, "$MDL_CHECK" the independent compiler's check, "$FAULT_SHIM" the library that changes
// files under the program's reads (WriteFaultShim.cpp).

#include "tests/e2e/support/VornikRun.h"

#include "tests/support/SharedInputs.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

using VornikTest::programPath;
using VornikTest::RunResult;
using VornikTest::VornikSandbox;

namespace {

// A shell command writing the MDL archive t.mdr: the archive marker, then a ZIP whose first
// member is the stored MANIFEST with its two required fields, then the members the Python
// statements write (into the ZipFile z).
#define MDL_ARCHIVE_OF(members)                                                                                        \
    "python3 -c \"import io, zipfile; b = io.BytesIO(); z = zipfile.ZipFile(b, 'w'); "                                 \
    "z.writestr('MANIFEST', 'mdl = \\\"1.7\\\"\\nversion = \\\"1.0.0\\\"\\n'); " members                               \
    "; z.close(); open('t.mdr', 'wb').write(b'MDR\\0\\0\\1\\0\\0' + b.getvalue())\""

// One row of a table: three pieces of shell text and what must come of running them.
// runHostilePathCase pastes setup, arguments and after into one script in that order, so a
// variable set in setup, such as L or D, can still be used in the other two. Rows are filled by
// position, so a new field belongs at the end with a default, as unprivileged has; put anywhere
// else it shifts the values of every row.
struct HostilePathCase
{
    // Goes into the failure trace and nowhere else. The rows of a table share one test, so this
    // text is what tells a reader which of them failed; word it after the odd input and keep it
    // different from the other rows.
    const char* name;
    // Run in the sandbox, which holds copies of the e2e package folder qlm_instances as "in"
    // and of the MDL graph packages as "mdl_graph".
    const char* setup;
    // The program's arguments as shell words.
    const char* arguments;
    // Shell commands after the run, whose output lines the expected lines may name.
    const char* after;
    // Lines the output holds, "@" standing for the sandbox's path.
    QStringList lines;
    // The status of the tested run alone, not of setup or after. The rows use 0 and 1: a row with
    // 0 may still expect warnings, as for a bitmap read from outside the package's folder, and a
    // row with 1 is an orderly refusal. A run stopped by timeout gives 124 and one killed by a
    // signal gives 128 or more, so neither passes for a refusal.
    int exitCode;
    // Run as another user than root (permissions do not stop root).
    bool unprivileged = false;
};

// Must equal the name the first row builds in the shell, where printf 'd%.0s' over the 300 numbers
// of seq prints one d for each and nothing of the number. 300 is past the 255 bytes that common
// Linux file systems allow in one name. It has to be defined above the table, because objects at
// namespace scope in one source file are initialised from top to bottom and the first row reads
// it.
const QString tooLong(300, u'd');

// Some rows rest on sums. In the row of two graphs of one long name, each name is 250 x and a
// digit. The file name expected is 'sizes_' (6 bytes), 177 x, '_' and 16 hexadecimal digits: 6 +
// 177 + 1 + 16 = 200 bytes before '.mdle'. The digits that differ are cut away, so the hexadecimal
// part alone keeps two files apart. In the row of the bitmap over the bound, 32768 x 32768 is
// 1073741824 pixels, four times the 268435456 allowed, though the file itself is tiny.
const HostilePathCase cases[] = {
    {"an output folder whose name is too long",
     "L=$(printf 'd%.0s' $(seq 300))",
     "qlm-graph-export-mdle in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od long/$L",
     "",
     {"[ERROR][App]'@/long/" + tooLong + "': File name too long"},
     1},
    {"an output folder below a link loop",
     "ln -s loop1 loop2; ln -s loop2 loop1",
     "qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od loop1/sub",
     "",
     {"[ERROR][App]'@/loop1/sub': Too many levels of symbolic links"},
     1},
    {"an output folder below one without search permission",
     "mkdir -p np/od; chmod 000 np",
     "module-info --module-path ::tex --od \"$PWD/np/od\"",
     "chmod 755 np",
     {"[ERROR][App]'@/np/od': Permission denied"},
     1,
     true},
    {"an output folder that is a link naming nothing",
     "ln -s gone dangling",
     "qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od dangling",
     "",
     {"[ERROR][App]'@/dangling': '@/dangling' is a link to 'gone', which names nothing"},
     1},
    {"an output folder that is not UTF-8",
     "cp -r in/mdl wood; \"$0\" archive-create wood > /dev/null; U=\"od$(printf '\\357\\277\\275')\"; "
     "mkdir -p \"$U/wood\"; echo precious > \"$U/wood/precious.txt\"",
     "archive-extract wood/wood.mdr --od \"od$(printf '\\377')\"",
     "echo \"folders: $(ls -d od* | wc -l), kept: $(cat \"$U/wood/precious.txt\")\"",
     {"[ERROR][Vornik]Argument 'od\\xFF' is not UTF-8: file and folder names are taken as UTF-8 only",
      "folders: 1, kept: precious"},
     1},
    {"a package below a folder that is not UTF-8",
     "P=\"p$(printf '\\377')\"; cp -r in \"$P\"",
     "qlm-pkg-export \"$P/instances.qlm\" --mdl-root-dir \"$P/mdl\" --od o",
     // Qt cannot name the folder to remove it with the sandbox.
     "echo \"written: $(ls o 2>&1)\"; rm -r \"$P\"",
     {"[ERROR][Vornik]Argument 'p\\xFF/instances.qlm' is not UTF-8: file and folder names are taken as UTF-8 only",
      "written: ls: cannot access 'o': No such file or directory"},
     1},
    {"a package below a folder of a UTF-8 name beyond ASCII",
     "cp -r in \"p\u00e9\"",
     "qlm-pkg-export \"p\u00e9/instances.qlm\" --mdl-root-dir \"p\u00e9/mdl\" --od \"p\u00e9/o\"",
     "",
     {"[INFO][App]Output written into '@/p\u00e9/o'"},
     0},
    {"a graph output identifier of 250 characters",
     "L=$(printf 'L%.0s' $(seq 250)); sed -i \"s/\\\"basecolor\\\"/\\\"$L\\\"/g\" in/instances.qlm",
     "qlm-pkg-export in/instances.qlm --mdl-root-dir in/mdl --od o",
     "echo \"cut to fit: $(ls o/instances | grep -c "
     "'^qlm_graph_output_surface_material_2_L*_[0-9a-f]\\{16\\}\\.png$')\"",
     {"[INFO][App]Output written into '@/o'", "cut to fit: 1"},
     0},
    {"a module name of 250 characters",
     "L=$(printf 'L%.0s' $(seq 250)); mkdir root; printf 'mdl 1.6;\\nexport float f() { return 1.0; }\\n' > "
     "root/$L.mdl",
     "module-info --mdl-root-dir root --module-path ::$L --od o",
     "echo \"cut to fit: $(ls o | grep -c '^mdl__L*_[0-9a-f]\\{16\\}\\.json$')\"",
     {"[INFO][App]Output written into '@/o'", "cut to fit: 1"},
     0},
    {"a package that is a named pipe",
     "mkfifo p.qlm",
     "qlm-pkg-export p.qlm --mdl-root-dir in/mdl --od o",
     "",
     {"[ERROR][App]QLM File 'p.qlm' is not a package file: it is a named pipe"},
     1},
    {"a package that is standard input, a pipe",
     "",
     "qlm-pkg-export /dev/stdin --mdl-root-dir in/mdl --od o",
     "",
     {"[ERROR][App]QLM File '/dev/stdin' is not a package file: it is a named pipe"},
     1},
    {"a dependency that is a named pipe",
     "rm mdl_graph/shared.qlm; mkfifo mdl_graph/shared.qlm",
     "qlm-pkg-export mdl_graph/dependent.qlm --od o",
     "",
     {"[WARNING][Vornik]It is a named pipe, not a package file",
      "[ERROR][App]Fail to load QLM Package 'mdl_graph/dependent.qlm' (errorCode=1)"},
     1},
    // Names that a file system ignoring case or Unicode normalisation takes for one: refused,
    // naming both, before anything is written or packed.
    {"an archive of members that differ in case alone",
     MDL_ARCHIVE_OF("z.writestr('wood/GRAIN.png', 'a'); z.writestr('wood/grain.png', 'b')"),
     "archive-extract t.mdr --od o",
     "echo \"written: $(ls -A o 2>/dev/null | wc -l)\"",
     {"[ERROR][App]Fail to extract MDL Archive 't.mdr': Archive '@/t.mdr': refusing the name 'wood/grain.png': it and "
      "'wood/GRAIN.png' are one name compared case-folded and normalised: a file system that ignores case or "
      "normalisation "
      "keeps one of them",
      "written: 0"},
     1},
    {"an archive of members that differ in Unicode normalisation alone",
     MDL_ARCHIVE_OF("z.writestr('caf\\u00e9.png', 'a'); z.writestr('cafe\\u0301.png', 'b')"),
     "archive-extract t.mdr --od o",
     "echo \"written: $(ls -A o 2>/dev/null | wc -l)\"",
     {"[ERROR][App]Fail to extract MDL Archive 't.mdr': Archive '@/t.mdr': refusing the name 'cafe\\xCC\\x81.png': it "
      "and "
      "'caf\\xC3\\xA9.png' are one name compared case-folded and normalised: a file system that ignores case or "
      "normalisation keeps one of them",
      "written: 0"},
     1},
    {"an archive whose folders differ in case alone",
     MDL_ARCHIVE_OF("z.writestr('Wood/a.png', 'a'); z.writestr('wood/b.png', 'b')"),
     "archive-extract t.mdr --od o",
     "echo \"written: $(ls -A o 2>/dev/null | wc -l)\"",
     {"[ERROR][App]Fail to extract MDL Archive 't.mdr': Archive '@/t.mdr': refusing the name 'wood': it and 'Wood' are "
      "one "
      "name compared case-folded and normalised: a file system that ignores case or normalisation keeps one of them",
      "written: 0"},
     1},
    {"a packed folder of files that differ in case alone",
     "cp -r in/mdl wood; printf a > wood/WOOD.png; printf b > wood/wood.png",
     "archive-create wood",
     "echo \"archives: $(ls wood/*.mdr 2>/dev/null | wc -l)\"",
     {"[ERROR][App]Archive Creation Failed: Archive: cannot add '@/wood/wood.png' to '@/wood/wood.mdr': it and "
      "'WOOD.png' "
      "are one name compared case-folded and normalised: a file system that ignores case or normalisation keeps one of "
      "them",
      "archives: 0"},
     1},
    {"a packed folder of files that differ in Unicode normalisation alone",
     "cp -r in/mdl wood; printf a > \"wood/caf$(printf '\\303\\251').png\"; printf b > \"wood/cafe$(printf "
     "'\\314\\201').png\"",
     "archive-create wood",
     "echo \"archives: $(ls wood/*.mdr 2>/dev/null | wc -l)\"",
     {"[ERROR][App]Archive Creation Failed: Archive: cannot add '@/wood/caf\\xC3\\xA9.png' to '@/wood/wood.mdr': "
      "it and "
      "'cafe\\xCC\\x81.png' are one name compared case-folded and normalised: a file system that ignores case or "
      "normalisation keeps one of them",
      "archives: 0"},
     1},
    {"an MDL archive that is a named pipe",
     "mkfifo a.mdr",
     "archive-info a.mdr",
     "",
     {"[ERROR][App]MDL Archive file 'a.mdr' is not read: it is a named pipe"},
     1},
    {"a bitmap that is a named pipe",
     "mkfifo pipe.png; sed -i \"s#maps/pattern.png#$PWD/pipe.png#\" in/instances.qlm",
     "qlm-graph-export-mdle in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[ERROR][Files]File '@/pipe.png' is refused: it is a named pipe"},
     1},
    // A bitmap outside the package's folder is read with a warning naming it, where it leads, and
    // the folder; a file that is no bitmap is named in the line that refuses it.
    {"a bitmap of an absolute path outside the package's folder",
     "mkdir outside; cp in/maps/pattern.png outside/p.png; sed -i \"s#maps/pattern.png#$PWD/outside/p.png#\" "
     "in/instances.qlm",
     "qlm-graph-export-mdle in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[WARNING][Files]The resource 'pattern' reads '@/outside/p.png', a file outside the folder '@/in' of its "
      "package"},
     0},
    {"a bitmap of a path that climbs out of the package's folder",
     "mkdir outside; cp in/maps/pattern.png outside/p.png; sed -i \"s#maps/pattern.png#../outside/p.png#\" "
     "in/instances.qlm",
     "qlm-pkg-export in/instances.qlm --mdl-root-dir in/mdl --od o",
     "",
     {"[WARNING][Files]The resource 'pattern' reads '@/outside/p.png', a file outside the folder '@/in' of its "
      "package"},
     0},
    {"a bitmap that is a link in the package's folder to a file outside",
     "mkdir outside; cp in/maps/pattern.png outside/p.png; ln -s ../../outside/p.png in/maps/link.png; "
     "sed -i \"s#maps/pattern.png#maps/link.png#\" in/instances.qlm",
     "qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[WARNING][Files]The resource 'pattern' reads '@/in/maps/link.png' (through a link, '@/outside/p.png'), a file "
      "outside "
      "the folder '@/in' of its package"},
     0},
    {"a bitmap below a maps folder that is a link out of the package's folder",
     "mkdir outside; mv in/maps outside/maps; ln -s ../outside/maps in/maps",
     "qlm-graph-export-preset in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[WARNING][Files]The resource 'pattern' reads '@/in/maps/pattern.png' (through a link, "
      "'@/outside/maps/pattern.png'), a "
      "file outside the folder '@/in' of its package"},
     0},
    // A dependency outside the folder of the package the run was given is read with a warning
    // naming it, and its resources are judged against that folder, not their own:
    // p/instances.qlm instances the graphs of a dependency, the package's copy in elsewhere/
    // beside its maps: named by a path that climbs out, or by a link in p/ that leads there.
    {"a dependency of a path that climbs out of the package's folder",
     "mkdir p elsewhere; cp in/instances.qlm p/; cp -r in/instances.qlm in/maps elsewhere/; "
     "sed -i 's#<dependencies/>#<dependencies><dependency><filename v=\"../elsewhere/instances.qlm\"/><uid v=\"9\"/>"
     "<type v=\"package\"/><fileUID v=\"0\"/><versionUID v=\"0\"/></dependency></dependencies>#; "
     "s#pkg:///surface\"#pkg:///surface?dependency=9\"#; s#pkg:///pattern\"#pkg:///pattern?dependency=9\"#' "
     "p/instances.qlm",
     "qlm-graph-export-mdle p/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[WARNING][Files]The package '@/p/instances.qlm' depends on '@/elsewhere/instances.qlm', a file outside the "
      "folder '@/p' of the package the run was given",
      "[WARNING][Files]The resource 'pattern' reads '@/elsewhere/maps/pattern.png', a file outside the folder '@/p' of "
      "the package the run was given",
      "[INFO][App]Output written into '@/o'"},
     0},
    {"a dependency that is a link in the package's folder to a package outside",
     "mkdir p elsewhere; cp in/instances.qlm p/; cp -r in/instances.qlm in/maps elsewhere/; "
     "ln -s ../elsewhere/instances.qlm p/linked.qlm; "
     "sed -i 's#<dependencies/>#<dependencies><dependency><filename v=\"linked.qlm\"/><uid v=\"9\"/>"
     "<type v=\"package\"/><fileUID v=\"0\"/><versionUID v=\"0\"/></dependency></dependencies>#; "
     "s#pkg:///surface\"#pkg:///surface?dependency=9\"#; s#pkg:///pattern\"#pkg:///pattern?dependency=9\"#' "
     "p/instances.qlm",
     "qlm-pkg-export p/instances.qlm --mdl-root-dir in/mdl --od o",
     "",
     {"[WARNING][Files]The package '@/p/instances.qlm' depends on '@/p/linked.qlm' (through a link, "
      "'@/elsewhere/instances.qlm'), a file outside the folder '@/p' of the package the run was given",
      "[WARNING][Files]The resource 'pattern' reads '@/elsewhere/maps/pattern.png', a file outside the folder '@/p' of "
      "the package the run was given"},
     0},
    {"a bitmap that is a text file of the system",
     "sed -i \"s#maps/pattern.png#/etc/passwd#\" in/instances.qlm",
     "qlm-graph-export-mdle in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[WARNING][Files]The resource 'pattern' reads '/etc/passwd', a file outside the folder '@/in' of its package",
      "[ERROR][MDLE Exporter]MDL Graph 'surface_material': node 1 refers to the texture 'pkg:///pattern' (the file "
      "'/etc/passwd'), which does not resolve"},
     1},
    {"a bitmap that is a device",
     "sed -i \"s#maps/pattern.png#/dev/zero#\" in/instances.qlm",
     "qlm-graph-export-mdle in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[ERROR][Files]File '/dev/zero' is refused: it is a device"},
     1},
    // in/sizes.qlm holds the MDL graphs "small" and "large".
    {"two graphs whose names differ only past the 200 bytes of a file name",
     "L=$(printf 'x%.0s' $(seq 250)); sed -i \"s/\\\"small\\\"/\\\"${L}1\\\"/; s/\\\"large\\\"/\\\"${L}2\\\"/\" "
     "in/sizes.qlm; "
     "timeout 20 \"$0\" qlm-graph-export-mdle in/sizes.qlm --mdl-root-dir in/mdl --qlm-graph-url ${L}1 --od o > "
     "/dev/null",
     "qlm-graph-export-mdle in/sizes.qlm --mdl-root-dir in/mdl --qlm-graph-url ${L}2 --od o",
     "echo \"files: $(ls o | grep -c '^sizes_x\\{177\\}_[0-9a-f]\\{16\\}\\.mdle$')\"",
     {"[INFO][App]Output written into '@/o'", "files: 2"},
     0},
    {"two modules of one description file name",
     "mkdir -p root/a; printf 'mdl 1.6;\\nexport float f() { return 1.0; }\\n' > root/a/b.mdl; cp root/a/b.mdl "
     "root/a__b.mdl",
     "module-info --mdl-root-dir root --module-path ::a::b --module-path ::a__b --od o",
     "echo \"files: $(ls o | tr '\\n' ' ')\"",
     {"[WARNING][App]MDL Module 'mdl::a__b' is described in 'mdl__a__b_1': another module of this run is described in "
      "'mdl__a__b'",
      "files: mdl__a__b.json mdl__a__b_1.json "},
     0},
    {"a member rewritten while the archive is packed",
     // The preloaded shim makes the file grow as soon as the program reads it.
     "cp -r in/mdl wood; echo x > wood/z.log; "
     "export LD_PRELOAD=\"$FAULT_SHIM\" VORNIK_TEST_READ_CHANGES=\"$(realpath wood/z.log)\"",
     "archive-create wood",
     "echo \"archives: $(ls wood | grep -c mdr)\"",
     {"[WARNING][MDL SDK] Archive: cannot write '@/wood/wood.mdr': '@/wood/z.log' changed while it was read",
      "archives: 0"},
     1},
    // The package reads the map an earlier run baked, and the run bakes into the package's folder.
    {"a baked map over the bitmap the package reads",
     "D='qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material'; "
     "timeout 20 \"$0\" $D --od o > /dev/null; cp o/base_color.exr in/maps/; cp o/base_color.exr kept.exr; "
     "sed -i 's#maps/pattern.png#maps/base_color.exr#' in/instances.qlm",
     "qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od in/maps",
     "cmp -s kept.exr in/maps/base_color.exr && echo \"maps: $(ls in/maps | tr '\\n' ' ')\"",
     {"[ERROR][App]Cannot write '@/in/maps/base_color.exr': it is one of the run's inputs",
      "maps: base_color.exr pattern.png "},
     1},
    // Files an earlier run wrote and the user edited since stay when the next run no longer
    // writes them, with a line naming each; those still as written go.
    {"a texture of an earlier export edited since, which the next export no longer writes",
     "timeout 20 \"$0\" qlm-pkg-export in/instances.qlm --mdl-root-dir in/mdl --od o > /dev/null; "
     "printf edit >> o/instances/qlm_graph_output_surface_material_2_basecolor.png; "
     "sed -i 's/\"basecolor\"/\"tint\"/g' in/instances.qlm",
     "qlm-pkg-export in/instances.qlm --mdl-root-dir in/mdl --od o",
     "echo \"textures: $(ls o/instances | tr '\\n' ' ')\"",
     {"[WARNING][App]The texture '@/o/instances/qlm_graph_output_surface_material_2_basecolor.png' that an earlier "
      "export wrote has changed since: it is kept, and no longer recorded as the export's",
      "textures: qlm_graph_output_surface_material_2_basecolor.png qlm_graph_output_surface_material_2_normal.png "
      "qlm_graph_output_surface_material_2_roughness.png qlm_graph_output_surface_material_2_tint.png "},
     0},
    {"maps of an earlier distil for another target, one edited since",
     "D='qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --size 16 --od o'; "
     "timeout 20 \"$0\" $D > /dev/null; printf edit >> o/base_color.exr; export D",
     "$D --target diffuse",
     "echo \"maps: $(ls o | tr '\\n' ' ')\"",
     {"[WARNING][App]The map '@/o/base_color.exr' that an earlier distil wrote has changed since: it is kept, and no "
      "longer recorded as the distil's",
      "maps: base_color.exr diffuse_color.exr diffuse_roughness.exr "},
     0},
    // wood/wood.mdr, extracted once, then packed again without edited.txt and stale.txt:
    // the next extraction keeps the user's file and the edited one, and only those.
    {"an extraction over an earlier one holding a file of the user's and one it wrote edited since",
     "cp -r in/mdl wood; echo a > wood/edited.txt; echo b > wood/stale.txt; timeout 20 \"$0\" archive-create wood > "
     "/dev/null; timeout 20 \"$0\" archive-extract wood/wood.mdr --od o > /dev/null; echo mine > "
     "o/wood/notes.txt; "
     "echo edit >> o/wood/wood/edited.txt; rm wood/edited.txt wood/stale.txt wood/wood.mdr; timeout 20 "
     "\"$0\" "
     "archive-create wood > /dev/null",
     "archive-extract wood/wood.mdr --od o",
     "echo \"kept: $(cd o/wood && find . -name '*.txt' | sort | tr '\\n' ' ')\"",
     {"[INFO][App]Kept in '@/o/wood' 1 file(s) that no extraction wrote: 'notes.txt'",
      "[WARNING][App]The file '@/o/wood/wood/edited.txt' that an earlier extraction wrote has changed since: "
      "it is kept, "
      "and no longer recorded as the extraction's",
      "kept: ./notes.txt ./wood/edited.txt "},
     0},
    // A file the program left as the user's stays theirs when a later run writes its name again.
    {"a texture an earlier export kept as edited, written again once the package is as it was",
     "E='qlm-pkg-export in/instances.qlm --mdl-root-dir in/mdl --od o'; T=o/instances/"
     "qlm_graph_output_surface_material_2_basecolor.png; timeout 20 \"$0\" $E > /dev/null; printf edit >> $T; "
     "sed -i 's/\"basecolor\"/\"tint\"/g' in/instances.qlm; timeout 20 \"$0\" $E > /dev/null; "
     "sed -i 's/\"tint\"/\"basecolor\"/g' in/instances.qlm; export T",
     "qlm-pkg-export in/instances.qlm --mdl-root-dir in/mdl --od o",
     "echo \"kept: $(tail -c 4 $T)\"",
     {"[ERROR][App]Cannot write '@/o/instances/qlm_graph_output_surface_material_2_basecolor.png': the file there is "
      "no texture an earlier export wrote (yours, or one it kept as changed since): it is kept; move it away for the "
      "export to write its own",
      "kept: edit"},
     1},
    {"a map of the user's in a folder no distil wrote",
     "mkdir o; echo mine > o/base_color.exr",
     "qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --size 16 --od o",
     "echo \"left: $(ls -A o | tr '\\n' ' ')$(cat o/base_color.exr)\"",
     {"[ERROR][App]Cannot write '@/o/base_color.exr': the file there is no map an earlier distil wrote (yours, or one "
      "it kept as changed since): it is kept; move it away for the distil to write its own",
      "left: base_color.exr mine"},
     1},
    // wood.mdr and wood.v2.mdr both unpack into the folder "wood".
    {"an archive whose name gives the folder another archive's extraction filled",
     "cp -r in/mdl wood; timeout 20 \"$0\" archive-create wood > /dev/null; timeout 20 \"$0\" archive-extract "
     "wood/wood.mdr --od o > /dev/null; cp wood/wood.mdr wood.v2.mdr",
     "archive-extract wood.v2.mdr --od o",
     "echo \"left: $(ls o/wood | tr '\\n' ' ')\"",
     {"[ERROR][App]Fail To Remove Existing Output Directory",
      "[ERROR][App]'@/o/wood': it holds the files that the archive 'wood.mdr' extracted, whose name gives the "
      "folder 'wood' too: they are kept (--replace-whole replaces the folder whole)",
      "left: MANIFEST wood "},
     1},
    {"an extraction over an earlier one holding a folder of the user's named like a stage",
     "cp -r in/mdl wood; timeout 20 \"$0\" archive-create wood > /dev/null; timeout 20 \"$0\" archive-extract "
     "wood/wood.mdr --od o > /dev/null; mkdir o/wood/.vornik-stage-notes; echo mine > "
     "o/wood/.vornik-stage-notes/n.txt",
     "archive-extract wood/wood.mdr --od o",
     "cat o/wood/.vornik-stage-notes/n.txt",
     {"[INFO][App]Kept in '@/o/wood' 1 file(s) that no extraction wrote: '.vornik-stage-notes/n.txt'", "mine"},
     0},
    // The folder's permissions, not the file's, let a run remove what it wrote.
    {"a map an earlier distil wrote, made read-only, that the next distil no longer writes",
     "D='qlm-graph-distill in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --size 16 --od o'; "
     "timeout 20 \"$0\" $D > /dev/null; chmod a-w o/metallic.exr; export D",
     "$D --target diffuse",
     "echo \"maps: $(ls o | tr '\\n' ' ')\"",
     {"maps: diffuse_color.exr diffuse_roughness.exr "},
     0},
    {"an extraction over an earlier one whose folder the user gave another mode",
     "umask 022; cp -r in/mdl wood; timeout 20 \"$0\" archive-create wood > /dev/null; timeout 20 \"$0\" "
     "archive-extract wood/wood.mdr --od o > /dev/null; chmod 700 o/wood/wood",
     "archive-extract wood/wood.mdr --od o",
     "echo \"mode: $(stat -c %a o/wood/wood)\"",
     {"mode: 755"},
     0},
    {"an extraction asked to replace the earlier one whole",
     "cp -r in/mdl wood; timeout 20 \"$0\" archive-create wood > /dev/null; timeout 20 \"$0\" archive-extract "
     "wood/wood.mdr --od o > /dev/null; echo mine > o/wood/notes.txt",
     "archive-extract wood/wood.mdr --od o --replace-whole",
     "echo \"kept: $(find o/wood -name '*.txt' | wc -l)\"",
     {"kept: 0"},
     0},
    {"an extraction over an earlier one holding a named pipe of the user's",
     "cp -r in/mdl wood; timeout 20 \"$0\" archive-create wood > /dev/null; timeout 20 \"$0\" archive-extract "
     "wood/wood.mdr --od o > /dev/null; mkfifo o/wood/pipe; echo mine > o/wood/notes.txt",
     "archive-extract wood/wood.mdr --od o",
     "echo \"left: $(ls -A o | tr '\\n' ' ')$(ls o/wood | tr '\\n' ' ')\"",
     {"[ERROR][App]Fail To Remove Existing Output Directory",
      "[ERROR][App]'@/o/wood': '@/o/wood/pipe' is no file, folder or link: it cannot be kept in the new "
      "extraction (--replace-whole replaces the folder whole)",
      "left: wood MANIFEST notes.txt pipe wood "},
     1},
    {"a folder beyond what extraction unpacks",
     "cp -r in/mdl wood; truncate -s 4500M wood/huge.png",
     "archive-create wood",
     "echo \"archives: $(ls wood | grep -c mdr)\"",
     {"[WARNING][MDL SDK] Archive '@/wood/wood.mdr' unpacks to more than the allowed size.",
      "[ERROR][App]Archive Creation Failed: Archive '@/wood/wood.mdr' unpacks to more than the allowed size",
      "archives: 0"},
     1},
    // lk/lk.mdl names the texture "textures/grain.png", a link: its archive holds the bytes the
    // link names inside the folder, or there is no archive.
    {"a texture reached through a link inside the packed folder",
     "mkdir -p lk/textures lk/images; cp in/maps/pattern.png lk/images/p.png; ln -s ../images/p.png "
     "lk/textures/grain.png; "
     "printf 'mdl 1.7;\nexport texture_2d t() { return texture_2d(\"textures/grain.png\"); }\n' > lk/lk.mdl",
     "archive-create lk",
     "timeout 20 \"$0\" archive-extract lk/lk.mdr --od x > /dev/null; cmp x/lk/lk/textures/grain.png "
     "in/maps/pattern.png && echo packed",
     {"[INFO][App]MDL archive written: '@/lk/lk.mdr'", "packed"},
     0},
    {"a texture linked from outside the packed folder",
     "mkdir -p lk/textures; ln -s \"$PWD/in/maps/pattern.png\" lk/textures/grain.png; "
     "printf 'mdl 1.7;\nexport texture_2d t() { return texture_2d(\"textures/grain.png\"); }\n' > lk/lk.mdl",
     "archive-create lk",
     "echo \"archives: $(ls lk | grep -c mdr)\"",
     {"[ERROR][App]Archive Creation Failed: Archive: cannot pack the link '@/lk/textures/grain.png': it names "
      "'@/in/maps/pattern.png', outside the packed folder",
      "archives: 0"},
     1},
    {"a named pipe in the packed folder",
     "cp -r in/mdl wood; mkfifo wood/pipe",
     "archive-create wood",
     "echo \"archives: $(ls wood | grep -c mdr)\"",
     {"[ERROR][App]Archive Creation Failed: Archive: cannot pack '@/wood/pipe': it is a named pipe, not a file",
      "archives: 0"},
     1},
    {"a damaged archive extracted",
     "echo junk > d.mdr",
     "archive-extract d.mdr --od o",
     "",
     {"[ERROR][App]Fail to extract MDL Archive 'd.mdr': '@/d.mdr' is not a readable MDL archive: not a ZIP archive"},
     1},
    {"a disk full when the stage is made",
     "mkdir o; export LD_PRELOAD=\"$FAULT_SHIM\" VORNIK_TEST_WRITE_FOLDER=\"$(realpath o)\" VORNIK_TEST_WRITE_BUDGET=0",
     "module-info --module-path ::tex --od o",
     "",
     {"[ERROR][App]Cannot make the run's stage in '@/o' (the folder \".vornik-stage-<pid>_<random>\" its files are "
      "written "
      "to first): No space left on device"},
     1},
    // A PNG of 32768 x 32768 pixels in its header: valid, and over the decode bound.
    {"a bitmap over the decode bound",
     "printf "
     "'\\211\\120\\116\\107\\015\\012\\032\\012\\000\\000\\000\\015\\111\\110\\104\\122\\000\\000\\200\\000\\000\\000\\"
     "200\\000\\010\\006\\000\\000\\000\\304\\174\\243\\177\\000\\000\\000\\014\\111\\104\\101\\124\\170\\234\\143\\140"
     "\\240\\075\\000\\000\\000\\144\\000\\001\\206\\144\\074\\065\\000\\000\\000\\000\\111\\105\\116\\104\\256\\102\\1"
     "40\\202' > in/maps/pattern.png",
     "qlm-graph-export-mdle in/instances.qlm --mdl-root-dir in/mdl --qlm-graph-url surface_material --od o",
     "",
     {"[WARNING][Default](0): Image '@/in/maps/pattern.png' refused: the image size 32768x32768 is over the bound of "
      "268435456 pixels (16384x16384)"},
     1},
    {"one module named three times",
     "",
     "module-info --module-path ::tex --module-path ::tex --module-path ::tex --od o",
     "echo \"files: $(ls o | tr '\\n' ' ')\"",
     {"[WARNING][App]--module-path '::tex' is given 3 times: the module is described once", "files: mdl__tex.json "},
     0},
    {"an MDLE file given as the module",
     "",
     "module-info --module-path in/x.mdle --od o",
     "",
     {"[ERROR][App]--module-path 'in/x.mdle' names an MDLE file: module-info takes the MDL name of a module, such as "
      "'::base', found in the MDL root folders"},
     1},
    // Names inside a package: one URL names one element, and a uid has no sign.
    {"a compositing graph and an MDL graph of one identifier, the whole package exported",
     "sed -i 's|<identifier v=\"flat_material\"/>|<identifier v=\"flat\"/>|' in/uniform.qlm",
     "qlm-pkg-export in/uniform.qlm --mdl-root-dir in/mdl --od o",
     "",
     {"[ERROR][Vornik]Package: the graph 'flat' and the mdl_graph 'flat' have one identifier: each element of a folder "
      "needs one of its own, as 'pkg:///flat' names one"},
     1},
    {"a compositing graph and an MDL graph of one identifier, the MDL graph named",
     "sed -i 's|<identifier v=\"flat_material\"/>|<identifier v=\"flat\"/>|' in/uniform.qlm",
     "qlm-graph-export-mdle in/uniform.qlm --mdl-root-dir in/mdl --qlm-graph-url flat --od o",
     "",
     {"[ERROR][Vornik]Package: the graph 'flat' and the mdl_graph 'flat' have one identifier: each element of a folder "
      "needs one of its own, as 'pkg:///flat' names one"},
     1},
    {"a node uid of -1",
     "sed -i '0,/<uid v=\"9\"\\/>/s//<uid v=\"-9\"\\/>/' in/uniform.qlm",
     "qlm-pkg-export in/uniform.qlm --mdl-root-dir in/mdl --od o",
     "",
     {"[ERROR][Vornik]Xml read error in \"@/in/uniform.qlm\" at line 22, column 18: '-9' in element 'uid' is not "
      "valid, expected a uid, digits without a sign, in graph 'flat', node -9"},
     1},
    {"a connection to node -1",
     "sed -i '0,/<connRef v=\"1\"\\/>/s//<connRef v=\"-1\"\\/>/' in/uniform.qlm",
     "qlm-pkg-export in/uniform.qlm --mdl-root-dir in/mdl --od o",
     "",
     {"[ERROR][Vornik]Xml read error in \"@/in/uniform.qlm\" at line 23, column 80: '-1' in element 'connRef' is "
      "not valid, expected a uid, digits without a sign, in graph 'flat', node 9"},
     1},
};

// Material names that meet as identifiers: the module compiles in the independent compiler.
const HostilePathCase identifierCases[] = {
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

// Runs one row from start to end: makes a sandbox, joins the row's pieces into a script, runs it
// with /bin/sh, then compares the exit code and the lines. Setup, the tested run and the after
// commands share one shell and one working folder, which is how after can look at what the run
// wrote. The checks are EXPECTs, so a row with a wrong exit code still reports its missing lines,
// and the caller's loop goes on to the next row.
void runHostilePathCase(const HostilePathCase& c)
{
    // Holds until the function returns, so it marks the failures of this row and not those of the
    // next.
    SCOPED_TRACE(c.name);
    // A sandbox for each row, since rows leave pipes, links, edited packages and half-filled
    // output folders behind that would change what another row sees. It is removed when the
    // function ends, so a row that makes something the removal cannot handle has to undo it in its
    // after commands: the row with a folder of mode 000 sets it back to 755, and the row with the
    // byte 0xFF in a folder name deletes that folder.
    const VornikSandbox sandbox;
    // A copy, because many rows change the package in place with sed -i or replace its maps. It
    // lands under the same relative path, and the script's first step renames it to "in", the name
    // the rows use.
    sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
    // Keeps its own name in the sandbox. The row whose dependency is a named pipe needs it: it
    // deletes shared.qlm and puts a pipe there, which must not happen to the source data.
    sandbox.copyData(QStringLiteral("mdl_graph"));
    // Root passes permission checks, so a folder of mode 000 would not stop it and the row would
    // see no "Permission denied". As root, the program alone is therefore started as user and
    // group 65534 without supplementary groups, while setup and after stay root and can still
    // change the folder's mode. For an ordinary user nothing is needed, since mode 000 shuts out
    // the owner too, and the empty text leaves a harmless leading space in the script.
    const QString dropRoot = c.unprivileged && ::geteuid() == 0
                                 ? QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups")
                                 : QString();
    const QString setup = QString::fromUtf8(c.setup);
    // All six texts go into one arg call, which fills the markers in a single pass; chained calls
    // would search text already inserted for further markers, and the rows are full of percent
    // signs. An empty setup becomes ':', the shell's command that does nothing, so that the && has
    // an operand and does not take the tested run as its own. The status is saved in run straight
    // after the program, because any command in after would overwrite $?, and it is handed back at
    // the end. The single quotes let the two exported paths hold spaces.
    const QString script =
        QStringLiteral("export MDL_CHECK='%1' FAULT_SHIM='%2'\nmv e2e/qlm_instances in && %3\n%4 timeout 20 \"$0\" %5\nrun=$?\n%6\nexit $run")
            .arg(QString::fromStdString(VornikTest::sharedPath("mdl-reference/mdl-check")),
                 QStringLiteral(VORNIK_WRITE_FAULT_SHIM),
                 setup.isEmpty() ? QStringLiteral(":") : setup, dropRoot, QString::fromUtf8(c.arguments),
                 QString::fromUtf8(c.after));
    // After -c and the script, sh takes the next word as $0, which is how the rows reach the
    // program without its path being pasted into shell text. The second argument names what to
    // start in place of the program itself. As /bin/sh need not be bash, rows should keep to plain
    // sh syntax.
    const RunResult result = sandbox.run({QStringLiteral("-c"), script, programPath()}, QStringLiteral("/bin/sh"));
    // This is also the check for a hang. Opening a named pipe that nobody writes to blocks, so a
    // program that tried to read p.qlm would sit there until timeout ends it after 20 seconds, and
    // 124 would show here in place of 1. Both streams are printed because the shell's own
    // complaints about a broken setup go to standard error.
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out.toStdString() << result.err.toStdString();
    // Holds the program's lines and those of the after commands together, which is why rows label
    // what they print, as in "files: 2" or "kept: edit". Where a row pipes ls through tr, the last
    // line end becomes a blank too, so the blank at the end of "files: mdl__tex.json " belongs to
    // the expected line.
    const QStringList lines = result.lines();
    // Compares whole lines and wants each exactly once, so a missing message fails and so does one
    // logged twice; the order of the lines and further lines are not checked. The line is taken by
    // value because replace changes it and the table is const. Every '@' is replaced, so an
    // expected line cannot hold one of its own: in a sandbox /tmp/s, "'@/o'" is compared as
    // "'/tmp/s/o'". A "\\xFF" in a row is the four characters the log prints, not a byte.
    for (QString line : c.lines)
        EXPECT_EQ(lines.count(line.replace(u'@', sandbox.path(QString()))), 1)
            << line.toStdString() << "\n" << result.out.toStdString();
}

} // namespace

// One test for the whole table, so a test filter cannot pick a single row. Two rows preload the
// fault shim, and they set LD_PRELOAD in their own shell, so it ends with that row. They narrow it
// to a path as well, the file z.log or the folder o, resolved with realpath; the after commands
// still run with the shim loaded.
TEST(HostilePaths, eachEndsWithItsLineAndExitCode)
{
    // Rows do not depend on one another and may be added, moved or removed freely. Those that test
    // a second run over the output of a first do both inside their own script: the first in setup
    // with its own timeout, then the user's edit, then the tested run.
    for (const HostilePathCase& c : cases)
        runHostilePathCase(c);
}

// Two names can differ as graph names and still become one identifier. 'a-' turns into 'a_', which
// the other graph already has, so it is written as 'a__1'. The two accented names both give
// 'caf_', one underscore for the letter and not one for each of its two bytes, and the second
// becomes 'caf__1'. The rows list the names found in the written module and then have a compiler
// other than the program's own accept it.
TEST(HostilePaths, namesKeptApartAreIdentifiersToAConformingCompiler)
{
    // Has to come before the loop, as both rows start this tool in their after commands. The rows
    // of the large table do not use it, so that test has no such need.
    VORNIK_NEED_SHARED("mdl-reference/mdl-check", "independent MDL compiler");
    // The status of the after commands is dropped by the runner, so the compiler's verdict counts
    // through the line "ok" that each row expects and not through its exit code. The pattern given
    // to grep takes the longest name it can, so 'caf_' and 'caf__1' come out as two different
    // lines and each is counted once.
    for (const HostilePathCase& c : identifierCases)
        runHostilePathCase(c);
}

// A file that cannot be put in place names the system's reason: a folder stands at the MDLE's name.
TEST(HostilePaths, aFailedWriteNamesTheSystemsReason)
{
    const VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
    // The name the export gives its file: the package's base name, an underscore and the graph's
    // name. It has to match exactly, or the folder made below stands in nobody's way and the
    // export succeeds.
    const QString mdle = sandbox.path(QStringLiteral("o/instances_surface_material.mdle"));
    // Making a file below that name makes the name itself a folder. Because it holds a file it is
    // not empty, so neither renaming a file over it nor a plain removal of the folder can clear
    // the way for the export.
    sandbox.makeFile(QStringLiteral("o/instances_surface_material.mdle/user"));
    // Started directly and not through a shell, since nothing here needs odd bytes or a prepared
    // environment. The arguments arrive as they stand without quoting, and the paths are given in
    // full, so the working folder does not matter.
    const RunResult result = sandbox.run(
        {QStringLiteral("qlm-graph-export-mdle"), sandbox.path(QStringLiteral("e2e/qlm_instances/instances.qlm")),
         QStringLiteral("--mdl-root-dir"), sandbox.path(QStringLiteral("e2e/qlm_instances/mdl")),
         QStringLiteral("--qlm-graph-url"), QStringLiteral("surface_material"), QStringLiteral("--od"),
         sandbox.path(QStringLiteral("o"))});
    // The refused write has to reach the caller as a failure; a logged error with exit code 0
    // would let a build script carry on without its file.
    EXPECT_EQ(result.exitCode, 1);
    // The whole line is compared, so the test fails if the reason is dropped, if it becomes a
    // general "cannot write", or if the path is shown in another form. "Is a directory" is the
    // system's text for EISDIR, the error for putting a file where a folder stands.
    EXPECT_EQ(result.lines().count("[ERROR][App]Cannot write '" + mdle + "': Is a directory"), 1)
        << result.out.toStdString();
}

// A line end in a name given on the command line is logged escaped: it forges no line.
TEST(HostilePaths, aNameWithALineEndForgesNoLogLine)
{
    // An empty sandbox would do for the refusal itself, since no file of the forged name exists in
    // it.
    const VornikSandbox sandbox;
    sandbox.copyData(QStringLiteral("mdl_archive/wood"));
    // A line end is a legal character in a Linux file name, so such an argument can really occur.
    // Printed raw, it would split the error in two, and the second part would begin exactly like
    // the line of a successful export.
    const QString forged = QStringLiteral("x\n[INFO][App]Output written into 'y'");
    // Passed as one argument without a shell, so the line end reaches the program unchanged.
    const RunResult result = sandbox.run({QStringLiteral("archive-info"), forged});
    // No archive has this name, so the command fails and its error has to quote the name. That
    // quoted name is what the two checks below look at.
    EXPECT_EQ(result.exitCode, 1);
    // Looks at the start of each line, because the same words further along a line are expected:
    // the escaped name carries them. On its own this check would also pass for a program that
    // printed nothing.
    for (const QString& line : result.lines())
        EXPECT_FALSE(line.startsWith(QLatin1String("[INFO][App]Output written"))) << result.out.toStdString();
    // The other half of the proof: the name was logged, with its line end written as the two
    // characters backslash and n, and so stayed on one line. The test asks for a part of the
    // output and not a full line, which leaves the wording around the name free to change.
    EXPECT_TRUE(result.out.contains(QLatin1String("x\\n[INFO][App]Output written into 'y'"))) << result.out.toStdString();
}

// A TMPDIR that cannot be used, whatever the reason (missing, a file, a folder that takes no
// folder), gives way to /tmp alike: the MDLE export bundles its resources there.
TEST(HostilePaths, anUnusableTemporaryFolderGivesWayAlike)
{
    // Three ways to be unusable: /proc exists but lets no folder be made in it, "missing" is never
    // created, and "file" is a plain file. The last two are relative names, resolved in the
    // sandbox, where the script runs.
    for (const char* temporary : {"/proc", "missing", "file"}) {
        SCOPED_TRACE(temporary);
        // Made anew in each turn. With a shared one, the MDLE written in the first turn would
        // satisfy the check for the file in the later turns, even if they wrote nothing.
        const VornikSandbox sandbox;
        sandbox.copyData(QStringLiteral("e2e/qlm_instances"));
        // Only the third turn names it; making it in each keeps the sandboxes alike, so the value
        // of TMPDIR is the one thing that differs between turns.
        sandbox.makeFile(QStringLiteral("file"));
        // The assignment in front of the command sets TMPDIR for timeout and the program it
        // starts, and leaves the test's own environment alone. It is set here and not in the test
        // process, where it could also move the folders the test makes for itself. The program is
        // the last command, so its status is the script's without being saved first.
        const QString script = QStringLiteral("TMPDIR=%1 timeout 120 \"$0\" qlm-graph-export-mdle e2e/qlm_instances/instances.qlm "
                                              "--mdl-root-dir e2e/qlm_instances/mdl --qlm-graph-url surface_material --od o")
                                   .arg(QLatin1String(temporary));
        // As in the table's runner, the program's path is passed as $0, so it needs no quoting of
        // its own inside the script.
        const RunResult result = sandbox.run({QStringLiteral("-c"), script, programPath()}, QStringLiteral("/bin/sh"));
        // An unusable TMPDIR must not fail the export. The output is printed on failure because it
        // is where the program would say which folder it could not use.
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        // Exit code 0 does not show that a file was written, so its presence is checked as well,
        // under the name made of the package and the graph. The contents are not examined.
        EXPECT_TRUE(QFileInfo::exists(sandbox.path(QStringLiteral("o/instances_surface_material.mdle")))) << result.out.toStdString();
    }
}
