/*
 * Exports one MDL module to a file: the module is printed completely into a string first, and that
 * string then replaces the target through a temporary file and a rename. A failed export therefore
 * leaves an existing target as it was. Failures are reported to the execution context and returned
 * as negative codes, with 0 for success.
 */
#include "platform/mdl_sdk/src/ModuleWriter.h"

#include "platform/mdl_sdk/src/ExecutionContext.h"
#include "platform/mdl_sdk/src/MdlPrinter.h"
#include "platform/mdl_sdk/src/ResourceBundler.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace mdlrt {

namespace fs = std::filesystem;

bool writeFileAtomically(const std::string& path, const std::string& bytes)
{
    const fs::path target(path);
    // The name includes the process id, so processes writing the same target use different files:
    // "/out/a.mdl" in process 42 gives "/out/.a.mdl.part42". Staying in the target's folder lets
    // the rename replace the target in one step.
    std::string hidden = target.filename().string() + ".part" + std::to_string(::getpid());
    hidden.insert(0, 1, '.');
    const fs::path temporary = target.parent_path() / hidden;
    std::error_code ec;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The explicit flush brings out buffered write errors before the rename; the enclosing
        // block then closes the stream.
        if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
            out.close();
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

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
    // "::a::b" becomes "mdl::a::b"; a name without leading colons is used unchanged.
    const std::string dbName = moduleName.rfind("::", 0) == 0 ? "mdl" + moduleName : moduleName;
    std::error_code ec;
    const fs::path file = fs::absolute(fileName, ec).lexically_normal();
    const std::string folder = file.parent_path().string();
    if (ec || !fs::is_directory(folder, ec))
        return fail(-4, "Cannot write '" + fileName + "': its folder does not exist.");
    // searchRoots matters only without bundling, codecs only with it.
    ResourceBundler resources = bundle ? ResourceBundler(transaction, codecs, folder, "./")
                                       : ResourceBundler(transaction, searchRoots, folder);
    MdlPrinter printer(transaction, resources.printer());
    std::string text;
    if (!printer.printModule(dbName, text)) {
        resources.discard();
        // -3 when the bundler recorded a failure, -2 for other printing errors.
        return fail(resources.failed() ? -3 : -2, "Cannot export '" + moduleName + "': " + printer.error());
    }
    if (!writeFileAtomically(file.string(), text)) {
        resources.discard();
        return fail(-4, "Cannot write '" + file.string() + "'.");
    }
    return 0;
}

} // namespace mdlrt
