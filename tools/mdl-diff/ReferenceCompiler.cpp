/*
 * Turns one compiler run over many modules into a verdict per module. The first function replaces
 * the current process with the compiler, whose two output streams go into one file; the second
 * reads that file afterwards, together with the exit code. Error lines are matched to modules by
 * their path below the root, and what cannot be matched is kept apart.
 */
#include "ReferenceCompiler.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace MdlDiff {

// The output is opened before the change of folder, but `reference` and `root` are used after it,
// so relative ones would be looked up below `emptyFolder`.
void runReferenceCompiler(const fs::path& reference, const fs::path& root, const std::vector<std::string>& modules,
                          const fs::path& emptyFolder, const fs::path& output)
{
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(emptyFolder.c_str()) != 0)
        _exit(3);
    dup2(out, 1);
    // Both streams share one open file and its offset, so their lines follow each other instead of
    // overwriting.
    dup2(out, 2);
    const std::string compiler = (reference / "bin" / "mdlc").string();
    std::vector<std::string> arguments = {compiler, "-p", root.string()};
    arguments.insert(arguments.end(), modules.begin(), modules.end());
    // The pointers refer to the strings in `arguments`, which must not change from here on.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(compiler.c_str(), argv.data());
    // Reached only when execv fails; readReferenceOutput reports a status of 3 as unattributed.
    _exit(3);
}

ReferenceVerdicts readReferenceOutput(const fs::path& output, const fs::path& root, const std::vector<std::string>& modules, int exitCode)
{
    // As mdl-check: a message line starts with its kind after an optional "file(l,c): ".
    static const std::regex message(R"(^(?:.*?: )?(Error|Warning|Fatal error|Note|Info)\b)");
    static const std::regex summary(R"(: \d+ errors detected in module )");
    static const std::regex located(R"(^(.*)\.mdl\(\d+,\d+\): )");
    ReferenceVerdicts verdicts;
    // Each module starts as ok, and only names entered here can be given an error below.
    for (const std::string& name : modules)
        verdicts.errors[name];
    const std::string prefix = root.string() + "/";
    bool seenMessage = false;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || std::regex_search(line, summary))
            continue;
        std::smatch kind;
        const bool isMessage = std::regex_search(line, kind, message);
        // Notes and the further lines of a message that quotes code belong to the message before
        // (where mdl-check counts such lines as errors, even below a warning).
        if ((isMessage && kind[1] == "Note") || (!isMessage && seenMessage))
            continue;
        // Warnings count here too, so that the lines quoted below them are skipped.
        seenMessage = seenMessage || isMessage;
        if (isMessage && kind[1] != "Error" && kind[1] != "Fatal error")
            continue;
        std::string text = line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : line;
        std::smatch file;
        std::string name;
        // With root "/r", the line "/r/a/b.mdl(3,5): Error ..." leaves "a/b" as the file and gives
        // the name "::a::b". Without a match the name stays empty.
        if (line.rfind(prefix, 0) == 0 && std::regex_search(text, file, located)) {
            for (const fs::path& part : fs::path(file[1].str()))
                name += "::" + part.string();
        }
        const auto it = verdicts.errors.find(name);
        if (it == verdicts.errors.end()) {
            if (verdicts.unattributed.empty())
                verdicts.unattributed = text;
        } else if (it->second.empty()) {
            it->second = text;
        }
    }
    if (exitCode != 0 && exitCode != 1 && verdicts.unattributed.empty())
        verdicts.unattributed = "mdlc exited with status " + std::to_string(exitCode);
    bool anyError = !verdicts.unattributed.empty();
    for (const auto& entry : verdicts.errors)
        anyError = anyError || !entry.second.empty();
    // Without this, a failed run that printed no error would read as ok for every module.
    if (exitCode == 1 && !anyError)
        verdicts.unattributed = "mdlc exited with status 1 and no error message";
    return verdicts;
}

} // namespace MdlDiff
