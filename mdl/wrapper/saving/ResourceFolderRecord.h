#pragma once
// The record of the files a module save placed in its resource folder, and their clean-up.

#include <filesystem>
#include <string>
#include <vector>

namespace Zelk::Core {
class OutputStage;
}

namespace Zelk::IRay {

// The record of the files a module save placed in the module's resource folder (the folder
// named after the module, beside it): the file ".vornik-export" there, one file name per line.
// The next save of the same module removes the files of the record that it no longer places,
// so re-exports neither pile up rendered textures nor touch a file they did not write.

// The regular files directly in folder, by name (empty when it does not exist).
std::vector<std::string> listResourceFiles(const std::filesystem::path& folder);

// Through the stage that takes the save: removes from folder the recorded files missing from
// placed (plain files only, never a link or a folder, never a name with a path separator),
// then records placed; without placed files the record itself goes. False when the record
// cannot be written, with the system's reason.
[[nodiscard]] bool updateResourceFolderRecord(Zelk::Core::OutputStage& stage, const std::filesystem::path& folder,
                                const std::vector<std::string>& placed, std::string& reason);

} // namespace Zelk::IRay
