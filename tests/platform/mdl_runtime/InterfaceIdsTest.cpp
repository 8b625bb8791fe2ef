// Every interface of the runtime's headers has an id of its own: a shared id lets
// get_interface hand out one interface for another.

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(InterfaceIds, EveryInterfaceOfTheHeadersHasItsOwnId)
{
    const fs::path source = fs::path(VornikTest::dataDir()).parent_path().parent_path() / "platform/mdl_runtime";
    // Each use of the id macro, named after the class declared last before it.
    const std::regex use(R"(MI_INTERFACE_ID\(\s*[\w:]+\s*,([^)]*)\))");
    const std::regex className(R"(class\s+(\w+)\s*(?:final\s*)?:)");
    std::map<std::string, std::string> owners; // normalised id -> interface
    std::size_t count = 0;
    for (const fs::path& header : {source / "include/mi", source / "src/PluginAbi.h"}) {
        std::vector<fs::path> files;
        if (fs::is_directory(header)) {
            for (const auto& entry : fs::directory_iterator(header))
                if (entry.path().extension() == ".h")
                    files.push_back(entry.path());
        } else {
            files.push_back(header);
        }
        for (const fs::path& file : files) {
            std::ifstream in(file);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            for (std::sregex_iterator it(text.begin(), text.end(), use), end; it != end; ++it) {
                std::string id = (*it)[1].str();
                id = std::regex_replace(id, std::regex(R"(\s|ULL|ull)"), "");
                for (char& c : id)
                    c = char(std::toupper(static_cast<unsigned char>(c)));
                if (id.rfind("0X", 0) != 0)
                    continue; // the macro's own definition
                std::string name = "?";
                const std::string before = text.substr(0, std::size_t(it->position()));
                for (std::sregex_iterator c(before.begin(), before.end(), className), last; c != last; ++c)
                    name = (*c)[1].str();
                ++count;
                const auto [at, fresh] = owners.emplace(id, name);
                EXPECT_TRUE(fresh) << name << " (" << file.filename().string() << ") repeats the id " << id << " of "
                                   << at->second;
            }
        }
    }
    // Every declaration was seen (the headers declare over a hundred interfaces).
    EXPECT_GT(count, 100u);
}

} // namespace
