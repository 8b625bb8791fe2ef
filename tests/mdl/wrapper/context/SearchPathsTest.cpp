/*
 * Checks how a module file and a list of search folders become a "${shader}" path and a database
 * name, and how free text becomes an identifier. Both are plain functions on strings, so no
 * runtime is started and the folders need not exist.
 */
#include "mdl/wrapper/context/PathMgr.h"

#include <gtest/gtest.h>

namespace Zelk::IRay {
namespace {

TEST(SearchPathsTest, ModuleReferences)
{
    struct Case
    {
        std::string file;
        std::list<std::string> folders;
        std::string path;
        std::string dbName;
    };
    // The matching folder is replaced by "${shader}", backslashes become slashes, and a file
    // outside the folders keeps its whole path. For "/r/a/m.mdl", "/r/a" wins over "/r". An AXF
    // name drops its folders and ends at the first dot: "scans/Red Cloth.b.AXF" gives
    // "mdl::axf::Red_Cloth".
    const Case cases[] = {
        {"${shader}/base.mdl", {"/x"}, "${shader}/base.mdl", "mdl::base"},
        {"${shader}", {}, "${shader}", ""},
        {"C:/mdl/nvidia/core.mdl", {"C:/mdl"}, "${shader}/nvidia/core.mdl", "mdl::nvidia::core"},
        {"C:\\mdl\\nvidia\\core.mdl", {"C:\\mdl"}, "${shader}/nvidia/core.mdl", "mdl::nvidia::core"},
        {"C:/mdl/nvidia/core.mdl", {"C:/mdl/"}, "${shader}/nvidia/core.mdl", "mdl::nvidia::core"},
        // "/" is appended before comparing, so a shorter folder name does not match.
        {"C:/mdl/nvidia/core.mdl", {"C:/md"}, "${shader}/C:/mdl/nvidia/core.mdl", "mdl::C:::mdl::nvidia::core"},
        {"C:/other/m.mdl", {}, "${shader}/C:/other/m.mdl", "mdl::C:::other::m"},
        {"/r/a/m.mdl", {"/r/b", "/r/a", "/r"}, "${shader}/m.mdl", "mdl::m"},
        {"C:/mdl/scans/Red Cloth.b.AXF", {"C:/mdl"}, "${shader}/scans/Red Cloth.b.AXF", "mdl::axf::Red_Cloth"},
        {"/r/pkg/lib.mdr", {"/r"}, "${shader}/pkg/lib.mdr", "mdl::pkg::lib"},
    };
    for (const Case& c : cases) {
        const ModuleReference reference = makeModuleReference(c.file, c.folders);
        EXPECT_EQ(reference.path, c.path) << c.file;
        EXPECT_EQ(reference.dbName, c.dbName) << c.file;
    }
}

TEST(SearchPathsTest, Identifiers)
{
    // A leading digit becomes "X", while other characters that are not allowed become "_".
    EXPECT_EQ(makeIdentifier("9lives-x"), "Xlives_x");
    EXPECT_EQ(makeIdentifier(""), "");
    EXPECT_EQ(makeIdentifier("ok_1"), "ok_1");
    // Each byte of a multi-byte character counts.
    EXPECT_EQ(makeIdentifier("a\xC3\xA9"), "a__");
}

} // namespace
} // namespace Zelk::IRay
