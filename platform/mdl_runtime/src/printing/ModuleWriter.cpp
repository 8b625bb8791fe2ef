/*
 * Exports one database module to an MDL file. The text is first printed in memory, with a
 * ResourceBundler supplying the path text of each resource; queued canvas images are encoded next,
 * and the module file is replaced last. That order means a failed print or image leaves the target
 * file untouched. Each failure after printing has begun calls discard(), which removes the
 * resource files this export had written.
 */
#include "platform/mdl_runtime/src/printing/ModuleWriter.h"

#include "platform/mdl_runtime/src/ExecutionContext.h"
#include "platform/mdl_runtime/src/printing/MdlPrinter.h"
#include "platform/mdl_runtime/src/printing/ResourceBundler.h"

#include "core/files/ReplacingFile.h"

#include <filesystem>

namespace mdlrt {

namespace fs = std::filesystem;

mi::Sint32 writeModule(nl::ITransaction* transaction, const std::string& moduleName, const std::string& fileName,
                       bool bundle, const std::vector<std::string>& searchRoots, const ImageCodecs* codecs,
                       nl::IMdl_execution_context* context)
{
    auto fail = [context](mi::Sint32 code, const std::string& message) {
        report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, code, message);
        return code;
    };
    if (!transaction || !transaction->is_open() || moduleName.empty() || fileName.empty())
        return fail(-1, "Invalid parameters: an open transaction, a module name and a file name are needed.");
    // "::a::b" becomes "mdl::a::b", while a name already starting with "mdl" passes unchanged.
    const std::string dbName = moduleName.rfind("::", 0) == 0 ? "mdl" + moduleName : moduleName;
    std::error_code ec;
    const fs::path file = fs::absolute(fileName, ec).lexically_normal();
    const std::string folder = file.parent_path().string();
    // ec still holds the result of fs::absolute here and has to be tested first, because
    // is_directory overwrites it.
    if (ec || !fs::is_directory(folder, ec))
        return fail(-4, "Cannot write '" + fileName + "': its folder does not exist.");
    ResourceBundler resources = bundle ? ResourceBundler(transaction, codecs, folder, "./")
                                       : ResourceBundler(transaction, searchRoots, folder);
    MdlPrinter printer(transaction, resources.printer());
    std::string text;
    if (!printer.printModule(dbName, text)) {
        resources.discard();
        // failed() is set by the bundler, so a resource problem gives -3 and any other print
        // problem -2.
        return fail(resources.failed() ? -3 : -2, "Cannot export '" + moduleName + "': " + printer.error());
    }
    // Warnings carry code 0 and do not stop the export.
    for (const std::string& warning : printer.warnings())
        report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_WARNING, 0, warning);
    nl::IProgress_callback* progress = progressCallbackOf(context);
    const auto encoded = [progress](float done) {
        if (progress)
            progress->progress(done);
    };
    if (std::string error; !resources.encodeImages(encoded, error)) {
        resources.discard();
        return fail(-3, "Cannot export '" + moduleName + "': " + error);
    }
    if (std::string reason; !Zelk::Core::replaceFileContent(file.string(), text.data(), text.size(), reason)) {
        resources.discard();
        return fail(-4, "Cannot write '" + file.string() + "': " + reason + ".");
    }
    // Completion is reported here even when no image was queued, since encodeImages then reports
    // nothing.
    encoded(1.0f);
    return 0;
}

} // namespace mdlrt
