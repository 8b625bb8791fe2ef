#pragma once
// A folder of the test process's own for the files it writes, gone when the process ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace VornikTest {

// "<temporary folder>/vornik-test-XXXXXX", made on the first call with a fresh random name
// (mkdtemp: mode 0700, never a folder or link another process holds) and removed with
// everything in it when the process exits normally. A process of thousands of test runs
// leaves nothing behind, and no two processes share a path. Throws when it cannot be made:
// a test with nowhere to write cannot run.
inline const std::filesystem::path& scratchFolder()
{
    struct Folder {
        std::filesystem::path path;
        Folder()
        {
            std::string name = (std::filesystem::temp_directory_path() / "vornik-test-XXXXXX").string();
            if (!::mkdtemp(name.data()))
                throw std::filesystem::filesystem_error("cannot make a scratch folder", name,
                                                        std::error_code(errno, std::generic_category()));
            path = name;
        }
        ~Folder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

} // namespace VornikTest
