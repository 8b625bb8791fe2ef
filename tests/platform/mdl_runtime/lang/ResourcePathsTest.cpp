#include "platform/mdl_runtime/lang/ResourcePaths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace mdlrt::lang {
namespace {

namespace fs = std::filesystem;

TEST(ResourcePaths, FollowMdlRulesForEachKindOfPath)
{
    const fs::path base = fs::temp_directory_path() / ("mdlrt_resources_" + std::to_string(::getpid()));
    fs::remove_all(base);
    const fs::path root = base / "root";
    const fs::path resources = base / "resources";
    for (const fs::path& file :
         {root / "pkg/sub/m.mdl", root / "pkg/sub/a.png", root / "pkg/maps/b.png", root / "top.png",
          resources / "r.png", root / "pkg/sub/tile_1001.png", root / "pkg/sub/uv_u1_v-2.png", base / "outside.png",
          root / "pkg/sub/seq.7.png", root / "pkg/sub/anim.003.png", root / "pkg/sub/both.01.1002.png"}) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    const std::string module = (root / "pkg/sub/m.mdl").string();
    const std::vector<std::string> roots = {root.string()};
    const std::vector<std::string> resourceRoots = {resources.string()};
    const struct {
        const char* path;
        std::string expected; // empty: not found
    } cases[] = {
        {"./a.png", (root / "pkg/sub/a.png").string()},
        {"../maps/b.png", (root / "pkg/maps/b.png").string()},
        {"../../top.png", (root / "top.png").string()},
        {"../../../outside.png", ""}, // above the search root
        {"/pkg/maps/b.png", (root / "pkg/maps/b.png").string()},
        {"/../outside.png", ""},
        {"/r.png", (resources / "r.png").string()},
        {"a.png", (root / "pkg/sub/a.png").string()}, // weakly relative: beside first
        {"top.png", (root / "top.png").string()},     // ... then from the roots
        {"./top.png", ""},                            // strictly relative: beside only
        {"./missing.png", ""},
        {"./tile_<UDIM>.png", (root / "pkg/sub/tile_<UDIM>.png").string()},
        {"./tile_<UDIM>0.png", ""},
        {"./uv<UVTILE1>.png", (root / "pkg/sub/uv<UVTILE1>.png").string()},
        {"./tile_<UVTILE0>.png", ""},
        // Sequences: a frame of at most as many digits as '#', alone or with tiles.
        {"./seq.<#>.png", (root / "pkg/sub/seq.<#>.png").string()},
        {"./anim.<##>.png", ""},
        {"./anim.<###>.png", (root / "pkg/sub/anim.<###>.png").string()},
        {"./both.<##>.<UDIM>.png", (root / "pkg/sub/both.<##>.<UDIM>.png").string()},
        {"./both.<#>.<UDIM>.png", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> found = resolveResourcePath(c.path, module, "::pkg::sub::m", roots, resourceRoots);
        EXPECT_EQ(found.value_or(""), c.expected) << c.path;
    }
    // Built-in modules resolve only absolute paths.
    EXPECT_FALSE(resolveResourcePath("./a.png", "", "::pkg::sub::m", roots, resourceRoots));
    EXPECT_TRUE(resolveResourcePath("/top.png", "", "::pkg::sub::m", roots, resourceRoots));

    // Inside a container, relative paths name its members, never above its top.
    const std::string archive = (root / "pkg.mdr").string();
    std::ofstream(archive) << "x";
    const ContainerFiles members = [&](const std::string& container) {
        return container == archive
                   ? std::vector<std::string>{"pkg/maps/b.png", "pkg/maps/t_1001.png", "pkg/maps/f.12.png", "top.png"}
                   : std::vector<std::string>();
    };
    const std::string archived = archive + ":pkg/sub/m.mdl";
    const struct {
        const char* path;
        std::string expected;
    } inArchive[] = {
        {"../maps/b.png", archive + ":pkg/maps/b.png"},
        {"../../top.png", archive + ":top.png"},
        {"../../../top.png", ""},
        {"./a.png", ""},
        {"top.png", (root / "top.png").string()}, // weakly relative: not a member, so from the roots
        {"../maps/t_<UDIM>.png", archive + ":pkg/maps/t_<UDIM>.png"},
        {"../maps/b_<UDIM>.png", ""},
        {"../maps/f.<##>.png", archive + ":pkg/maps/f.<##>.png"},
        {"../maps/f.<#>.png", ""},
        // Absolute: not a file of the root, so in the archive of its package.
        {"/pkg/maps/t_<UDIM>.png", archive + ":pkg/maps/t_<UDIM>.png"},
        {"pkg/maps/t_1001.png", archive + ":pkg/maps/t_1001.png"}, // weakly relative, then as absolute
        {"/other/b.png", ""},
    };
    for (const auto& c : inArchive)
        EXPECT_EQ(resolveResourcePath(c.path, archived, "::pkg::sub::m", roots, {}, members).value_or(""), c.expected)
            << c.path;
    // A module in a folder finds an absolute path in an archive of the same roots.
    EXPECT_EQ(resolveResourcePath("/pkg/maps/t_1001.png", module, "::pkg::sub::m", roots, {}, members).value_or(""),
              archive + ":pkg/maps/t_1001.png");
    fs::remove_all(base);
}

// The forms of file paths beside the leading "." and "..", which the language forms show in
// each place a resource is named.
TEST(ResourcePaths, NameDotDirectoriesOnlyAtTheirStart)
{
    const struct {
        const char* path;
        const char* reason; // empty: a file path
    } cases[] = {
        {"./a.png", ""},
        {"../../a.png", ""},
        {"x/y/a.png", ""},
        {"/x/a.png", ""},
        {"./../a.png", "the invalid directory name '..'"},
        {".././a.png", "the invalid directory name '.'"},
        {"x/../../a.png", "the invalid directory name '..'"},
        {"/./a.png", "the invalid directory name '.'"},
        {"/../a.png", "the invalid directory name '..'"},
        {"x\\a.png", "the forbidden character '\\'"},
        {"a\x1F.png", "the forbidden character '\\x1F'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resourcePathProblem(c.path).reason, c.reason) << c.path;
}

} // namespace
} // namespace mdlrt::lang
