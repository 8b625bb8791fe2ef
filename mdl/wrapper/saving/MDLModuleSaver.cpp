#include "mdl/wrapper/saving/MDLModuleSaver.h"

#include "mdl/wrapper/saving/PostProcessEmbedImports.h"

#include "core/files/OutputStage.h"
#include "core/files/ProcessTemporaries.h"
#include "core/files/ReplacingFile.h"
#include "core/files/WrittenFilesRecord.h"
#include "core/log/Log.h"

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/instances/FunctionCall.h"
#include "mdl/wrapper/context/ExecutionProgress.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/saving/ImportedModuleFiles.h"
#include "mdl/wrapper/context/MDLLogMgr.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/saving/MDLModuleSaverSteps.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/QualifiedNames.h"
#include "mdl/wrapper/database/TransactionGuard.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <vector>

namespace Zelk::IRay {

namespace {

namespace fs = std::filesystem;

const Zelk::Core::Log::ChannelLogger s_savedFilesLog("Files");
// The record of the files a save placed in the module's resource folder.
const char resourceRecordName[] = ".vornik-export";

// The context's errors, or with `warnings` its warnings alone.
void logRuntimeMessages(Context* context, const mi::neuraylib::IMdl_execution_context* executionContext,
                        bool warnings = false)
{
    if (const auto logger = std::dynamic_pointer_cast<LoggerPrivate>(context->getLogger()))
        logger->logMessages(executionContext, warnings);
}

// None when the module was exported, else why not.
std::optional<std::string> exportModule(Context* context, const MDLModule& module, const std::string& path,
                                        Core::ProgressCB* progress, float progressEnd)
{
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext || !sdkContext->getImpexpApi() || !sdkContext->getMdlFactory())
        return "the MDL runtime is not started";
    const mi::base::Handle<mi::neuraylib::IMdl_execution_context> executionContext(
        sdkContext->getMdlFactory()->create_execution_context());
    if (!executionContext)
        return "the MDL runtime gave no execution context";
    executionContext->set_option("bundle_resources", true);
    relayProgress(*executionContext, progress, progressEnd);
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(sdkContext);
    if (!transaction)
        return "the MDL runtime gave no transaction";
    const int result = sdkContext->getImpexpApi()->export_module(transaction.get(), module.getDBName().c_str(),
                                                                 path.c_str(), executionContext.get());
    // The compiler's messages, each with its place in the module, stay lines of their own; once
    // the module is written, its warnings alone (what it leaves out).
    logRuntimeMessages(context, executionContext.get(), result == 0);
    if (result == 0)
        return std::nullopt;
    return "the MDL runtime did not export the module '" + module.getDBName() + "' (code " + std::to_string(result) +
           ")";
}

// The text as lines without their ends; a text ending with a line feed gives a last empty line.
// Read line by line, so that the file's text is not held beside its lines.
bool readLines(const std::string& path, std::list<std::string>& lines)
{
    std::ifstream in(path);
    if (!in)
        return false;
    for (std::string line; std::getline(in, line);) {
        // A line stopped by the end of the text is the last one, and keeps a carriage return.
        const bool last = in.eof();
        if (!last && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (last)
            return !in.bad();
    }
    lines.emplace_back();
    return !in.bad();
}

// Written in pieces: the module's text is not built beside its lines.
bool writeLines(const std::string& path, const std::list<std::string>& lines, std::string& reason)
{
    constexpr std::size_t pieceSize = 1 << 16;
    Zelk::Core::ReplacingFile file;
    const auto failed = [&] {
        reason = file.reason();
        return false;
    };
    if (!file.open(path))
        return failed();
    std::string piece;
    bool first = true;
    for (const std::string& line : lines) {
        if (!first)
            piece += '\n';
        piece += line;
        first = false;
        if (piece.size() >= pieceSize) {
            if (!file.write(piece.data(), piece.size()))
                return failed();
            piece.clear();
        }
    }
    return (file.write(piece.data(), piece.size()) && file.commit()) || failed();
}

// Moves the folder's content over the target folder, the stage's copy of the destination's
// folder (the stage checks the destination when it puts the files in place). An empty folder
// moves nothing. On failure, `reason` names the path and why.
bool moveContent(const fs::path& from, const fs::path& to, std::string& reason)
{
    const auto failed = [&](const fs::path& path, const std::string& why) {
        reason = "'" + path.string() + "': " + why;
        return false;
    };
    std::error_code error;
    fs::directory_iterator it(from, error);
    if (error)
        return failed(from, error.message());
    if (it == fs::directory_iterator())
        return true;
    fs::create_directories(to, error);
    if (error)
        return failed(to, error.message());
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const fs::path target = to / it->path().filename();
        if (it->is_directory(error)) {
            if (!moveContent(it->path(), target, reason))
                return false;
            continue;
        }
        if (fs::is_directory(target, error))
            return failed(target, "a folder stands there");
        fs::rename(it->path(), target, error);
        if (error)
            return failed(target, error.message());
    }
    return !error || failed(from, error.message());
}

// Links the destination folder's own files (but the module file) into the temporary folder
// before the export: the runtime then reuses an identical file and gives a different
// resource of a taken name a numbered name, so a file that another module beside this one
// refers to is never replaced. Returns the links, which are removed again before the move.
std::vector<fs::path> linkExistingFiles(const fs::path& destination, const fs::path& temporary, const fs::path& moduleName)
{
    std::vector<fs::path> linked;
    std::error_code error;
    for (fs::directory_iterator it(destination, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        const fs::path name = it->path().filename();
        if (name == moduleName || it->symlink_status(ignored).type() != fs::file_type::regular)
            continue;
        fs::create_hard_link(it->path(), temporary / name, ignored);
        if (!ignored)
            linked.push_back(temporary / name);
    }
    return linked;
}

} // namespace

std::string generateTemporaryFilePath(const std::string& path, std::string* reason)
{
    const QFileInfo destination(QString::fromStdString(path));
    // Folders that killed saves left in this folder go; those of saves still running stay.
    const std::string prefix = ".temp_";
    const std::string folder = destination.absolutePath().toStdString();
    std::error_code made;
    fs::create_directories(folder, made);
    // A fresh folder of a name nobody can guess: nothing planted there is written through.
    const std::optional<std::string> candidate = made ? std::nullopt : Zelk::Core::createTemporaryFolder(folder, prefix);
    if (!candidate) {
        if (reason)
            *reason = made ? made.message() : std::strerror(errno);
        return {};
    }
    return (fs::path(*candidate) / destination.fileName().toStdString()).string();
}

MDLModuleSaver::MDLModuleSaver(Context* owner, bool embed)
    : context(owner)
    , embedImports(embed)
{
    postProcesses[0] = {createNotExportableAnnotationsStep(), createCleanAnnotationsStep(), createMoveTexturesStep()};
    postProcesses[1] = {createRemoveEmptyAnnotationsBlockStep(), createRemoveUnusedImportsStep()};
    if (embedImports)
        postProcesses[1].push_back(std::make_shared<PostProcessEmbedImports>(context));
}

bool MDLModuleSaver::save(const std::shared_ptr<MDLModule>& module, const std::string& path)
{
    failureText.clear();
    if (!module)
        return refuse("no module was given");
    // Everything the save writes goes to the run's stage, or to one of its own when the run
    // has none, and is put in place with the rest of the stage.
    std::error_code made;
    const fs::path destination = fs::absolute(path, made).parent_path();
    if (!made)
        fs::create_directories(destination, made);
    Zelk::Core::OutputStage ownStage;
    Zelk::Core::OutputStage* stage = made ? nullptr : Zelk::Core::stageFor(path, ownStage, destination.string());
    std::string reason = made ? made.message() : std::strerror(errno);
    const std::string temporaryPath = stage ? generateTemporaryFilePath(stage->stagedPath(path), &reason) : std::string();
    if (temporaryPath.empty())
        return refuse("no temporary folder can be made beside it (" + reason + ")");
    const fs::path temporaryFolder = fs::path(temporaryPath).parent_path();
    const auto removeTemporary = [&] {
        std::error_code ignored;
        fs::remove_all(temporaryFolder, ignored);
    };
    const std::vector<fs::path> existing = linkExistingFiles(destination, temporaryFolder, fs::path(temporaryPath).filename());
    // The export, which encodes the textures, is the first nine tenths; the text's steps and
    // its writing share the last.
    constexpr float exportShare = 0.9f;
    std::size_t stages = 1;
    for (const PostProcessList& steps : postProcesses)
        stages += steps.size();
    std::size_t done = 0;
    const auto stageDone = [&] {
        if (progress)
            progress->setProgress(exportShare + (1.0f - exportShare) * float(done++) / float(stages));
    };
    const auto refuseRemovingTemporary = [&](std::string why) {
        removeTemporary();
        return refuse(std::move(why));
    };
    if (const std::optional<std::string> notExported =
            exportModule(context, *module, temporaryPath, progress, exportShare))
        return refuseRemovingTemporary(*notExported);
    stageDone();
    std::list<std::string> lines;
    if (!readLines(temporaryPath, lines))
        return refuseRemovingTemporary("the exported module '" + temporaryPath + "' cannot be read");
    for (const PostProcessList& steps : postProcesses)
        for (const std::shared_ptr<PostProcess>& step : steps) {
            lines = step->process(temporaryPath, std::move(lines));
            if (const std::string error = step->error(); !error.empty())
                return refuseRemovingTemporary(error);
            stageDone();
        }
    if (!writeLines(temporaryPath, lines, reason))
        return refuseRemovingTemporary("the module '" + temporaryPath + "' cannot be written: " + reason);
    // The program's own modules go along, so that the folder alone serves as search root.
    if (std::string error; !writeImportedModules(context, lines, toDBName("::zelk"), temporaryFolder.string(), error))
        return refuseRemovingTemporary(error);
    stageDone();
    for (const fs::path& link : existing) {
        std::error_code ignored;
        fs::remove(link, ignored);
    }
    // The module's resource folder is named after it (MoveTextures); what this save places
    // there replaces what an earlier save of the same module placed.
    const std::string moduleFile = fs::path(temporaryPath).filename().string();
    const std::string resourceFolder = moduleFile.substr(0, moduleFile.find('.'));
    const std::vector<std::string> placed =
        resourceFolder.empty() ? std::vector<std::string>()
                               : Zelk::Core::listRegularFiles(temporaryFolder / resourceFolder, resourceRecordName);
    const fs::path resources = destination / resourceFolder;
    if (!moveContent(temporaryFolder, temporaryFolder.parent_path(), reason))
        return refuseRemovingTemporary("the module cannot be copied there: " + reason);
    // Without its record the next save of the module could not tell the files it placed from
    // those of others, and would leave its stale textures: the save is not done.
    if (!resourceFolder.empty() && !Zelk::Core::updateWrittenFilesRecord(*stage, resources, resourceRecordName, placed,
                                                                         {"texture", "export"}, reason))
        return refuseRemovingTemporary("the files written to '" + resources.string() +
                                       "' cannot be recorded: " + reason);
    removeTemporary();
    if (stage != &ownStage)
        return true;
    const bool placedOwn = ownStage.commit();
    for (const std::string& note : ownStage.notes())
        s_savedFilesLog.warning(QString::fromStdString(note));
    if (!placedOwn)
        return refuse("the module cannot be copied there: '" + ownStage.failedPath() + "': " + ownStage.reason());
    return true;
}

bool MDLModuleSaver::exportMDLE(const std::shared_ptr<DefinitionInstance>& prototype, const std::string& path)
{
    return prototype ? exportMDLE(prototype->getDBName(), path) : refuse("no prototype was given");
}

bool MDLModuleSaver::exportMDLE(const std::shared_ptr<FunctionCall>& prototype, const std::string& path)
{
    return prototype ? exportMDLE(prototype->getDBName(), path) : refuse("no prototype was given");
}

bool MDLModuleSaver::exportMDLE(const std::shared_ptr<Definition>& prototype, const std::string& path)
{
    return prototype ? exportMDLE(*prototype, path) : refuse("no prototype was given");
}

bool MDLModuleSaver::exportMDLE(const Definition& prototype, const std::string& path)
{
    return exportMDLE(prototype.getDBName(), path);
}

bool MDLModuleSaver::exportMDLE(const std::shared_ptr<MaterialInstance>& prototype, const std::string& path)
{
    return prototype ? exportMDLE(prototype->getDBName(), path) : refuse("no prototype was given");
}

bool MDLModuleSaver::exportMDLE(const std::string& prototypeDBName, const std::string& path)
{
    failureText.clear();
    auto* sdkContext = dynamic_cast<IRayContext*>(context);
    if (!sdkContext || !sdkContext->getMdleApi() || !sdkContext->getMdlFactory() || !sdkContext->getFactory())
        return refuse("the MDL runtime is not started");
    const mi::base::Handle<mi::neuraylib::IMdl_execution_context> executionContext(
        sdkContext->getMdlFactory()->create_execution_context());
    if (executionContext)
        relayProgress(*executionContext, progress, 1.0f);
    int result = -1;
    {
        const TransactionGuard transaction = context->createTransaction();
        const mi::base::Handle<mi::IStructure> data(sdkContext->getFactory()->create<mi::IStructure>("Mdle_data"));
        if (!transaction || !data)
            return refuse("the runtime gave no transaction or no MDLE data");
        const mi::base::Handle<mi::IString> name(sdkContext->getFactory()->create<mi::IString>("String"));
        name->set_c_str(prototypeDBName.c_str());
        data->set_value("prototype_name", name.get());
        // In the run's stage, put in place with the rest of the run's files.
        result = sdkContext->getMdleApi()->export_mdle(transaction.get(), Zelk::Core::stagedPath(path).c_str(), data.get(),
                                                       executionContext.get());
    }
    if (result == 0) {
        logRuntimeMessages(context, executionContext.get(), true);
        return true;
    }
    const std::string messages = errorMessagesText(executionContext.get());
    return refuse(messages.empty() ? "the runtime refused it with the code " + std::to_string(result) : messages);
}

bool MDLModuleSaver::refuse(std::string reason)
{
    // The runtime names the files it was given, in the run's stage: the user's are where they go.
    failureText = Zelk::Core::namingFinalPaths(reason);
    return false;
}

} // namespace Zelk::IRay
