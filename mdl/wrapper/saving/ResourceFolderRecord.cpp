#include "mdl/wrapper/saving/ResourceFolderRecord.h"

#include "core/files/OutputStage.h"
#include "core/files/ReplacingFile.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace Zelk::IRay {

namespace fs = std::filesystem;

namespace {

const char* const recordName = ".vornik-export";

std::vector<std::string> readRecord(const fs::path& file)
{
    std::vector<std::string> names;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.find('/') == std::string::npos && line != "." && line != ".." && line != recordName)
            names.push_back(line);
    return names;
}

} // namespace

std::vector<std::string> listResourceFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::regular && it->path().filename() != recordName)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool updateResourceFolderRecord(Zelk::Core::OutputStage& stage, const fs::path& folder,
                                const std::vector<std::string>& placed, std::string& reason)
{
    const fs::path record = folder / recordName;
    for (const std::string& name : readRecord(record))
        if (std::find(placed.begin(), placed.end(), name) == placed.end())
            stage.removeAtCommit((folder / name).string());
    if (placed.empty()) {
        stage.removeAtCommit(record.string());
        return true;
    }
    std::string text;
    for (const std::string& name : placed)
        text += name + '\n';
    // Replaced, never written through: a link planted at the record's name stays outside.
    const std::string staged = stage.stagedPath(record.string());
    std::error_code made;
    fs::create_directories(fs::path(staged).parent_path(), made);
    return Zelk::Core::replaceFileContent(staged, text.data(), text.size(), reason);
}

} // namespace Zelk::IRay
