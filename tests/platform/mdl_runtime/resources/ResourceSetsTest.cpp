// The files a name with a sequence or uv-tile marker stands for, with their frames and tiles.
#include "platform/mdl_runtime/src/resources/ResourceSets.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace mdlrt {
namespace {

namespace fs = std::filesystem;

TEST(ResourceSets, NamesMatchTheirMarkersWithTheirFramesAndTiles)
{
    const struct
    {
        const char* pattern;
        const char* name;
        bool matches;
        int frame, u, v;
    } cases[] = {
        {"a<##>.png", "a7.png", true, 7, 0, 0},
        {"a<##>.png", "a07.png", true, 7, 0, 0},
        {"a<##>.png", "a99.png", true, 99, 0, 0},
        {"a<##>.png", "a100.png", false, 0, 0, 0}, // more digits than '#'
        {"a<##>.png", "a.png", false, 0, 0, 0},
        {"a<#>1.png", "a71.png", true, 7, 0, 0},   // the digits the rest needs are left to it
        {"a<###>.png", "a-1.png", false, 0, 0, 0}, // frames are never negative
        {"a<>.png", "a<>.png", true, 0, 0, 0},     // no marker: the name as it is
        {"t<UDIM>.png", "t1001.png", true, 0, 0, 0},
        {"t<UDIM>.png", "t1012.png", true, 0, 1, 1},
        {"t<UDIM>.png", "t1000.png", false, 0, 0, 0},
        {"t<UDIM>.png", "t101.png", false, 0, 0, 0},
        {"t<UVTILE0>.png", "t_u-2_v03.png", true, 0, -2, 3},
        {"t<UVTILE1>.png", "t_u1_v1.png", true, 0, 0, 0},
        {"t<UVTILE1>.png", "t_u_v1.png", false, 0, 0, 0},
        {"t.<##>.<UDIM>.png", "t.01.1002.png", true, 1, 1, 0},
        {"t.<##>.<UDIM>.png", "t.1.1002.png", true, 1, 1, 0},
        {"t.<##>.<UDIM>.png", "t.01.1002.exr", false, 0, 0, 0},
        {"a<############>.png", "a000000000012.png", true, 12, 0, 0},
        {"a<############>.png", "a999999999999.png", false, 0, 0, 0}, // beyond any frame number
        {"a<#>b<#>.png", "a1b2.png", false, 0, 0, 0},                 // one sequence marker at most
        {"t<UDIM><UDIM>.png", "t10011001.png", false, 0, 0, 0},       // one tile marker at most
    };
    // Names of any length are walked without a frame each character.
    EXPECT_TRUE(matchSetMember(std::string(1 << 20, 'x') + "<##>", std::string(1 << 20, 'x') + "42"));
    for (const auto& c : cases) {
        const std::optional<SetMember> member = matchSetMember(c.pattern, c.name);
        ASSERT_EQ(member.has_value(), c.matches) << c.pattern << " " << c.name;
        if (member) {
            EXPECT_EQ(member->frame, c.frame) << c.pattern << " " << c.name;
            EXPECT_EQ(member->u, c.u) << c.pattern << " " << c.name;
            EXPECT_EQ(member->v, c.v) << c.pattern << " " << c.name;
        }
    }
}

// The files of a folder, by frame then tile; two that are one frame and tile by their leading
// zeros cannot be told apart.
TEST(ResourceSets, AFolderHoldsTheFilesOfASetInFrameAndTileOrder)
{
    const fs::path folder = fs::temp_directory_path() / ("mdlrt_sets_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"s.12.1001.png", "s.3.1002.png", "s.3.1011.png", "s.3.1001.png", "other.3.1001.png"})
        std::ofstream(folder / name) << "x";
    std::vector<std::string> names;
    for (const SetMember& member : findSetMembers((folder / "s.<##>.<UDIM>.png").string()))
        names.push_back(fs::path(member.name).filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"s.3.1001.png", "s.3.1002.png", "s.3.1011.png", "s.12.1001.png"}));
    EXPECT_EQ(setMemberClash(findSetMembers((folder / "s.<##>.<UDIM>.png").string())), "");

    std::ofstream(folder / "s.03.1001.png") << "x";
    const std::string clash = setMemberClash(findSetMembers((folder / "s.<##>.<UDIM>.png").string()));
    EXPECT_NE(clash.find("s.03.1001.png' and '"), std::string::npos) << clash;
    EXPECT_NE(clash.find("s.3.1001.png' are the same frame and tile"), std::string::npos) << clash;
    EXPECT_TRUE(findSetMembers((folder / "none.<#>.png").string()).empty());
    fs::remove_all(folder);
}

} // namespace
} // namespace mdlrt
