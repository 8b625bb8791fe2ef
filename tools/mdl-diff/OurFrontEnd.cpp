/*
 * Opens the MDL SDK library at run time, starts one runtime from it and writes a verdict line per
 * module to a result file. The search path and the image plug-in are set before the runtime
 * starts, and modules load only after that. One transaction serves the whole list, while messages
 * are gathered in a context made anew for each module. Control leaves through _exit, so the
 * handles are not released one by one.
 */
#include "OurFrontEnd.h"

#include "mi/MdlRuntime.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace nl = mi::neuraylib;
using mi::base::Handle;

namespace MdlDiff {

namespace {

// The first error of a load ("" when there is none).
std::string firstError(nl::IMdl_impexp_api& impexp, nl::ITransaction& transaction, nl::IMdl_factory& factory, const std::string& module)
{
    const Handle<nl::IMdl_execution_context> context(factory.create_execution_context());
    const bool loaded = impexp.load_module(&transaction, module.c_str(), context.get()) >= 0;
    for (mi::Size i = 0; i < context->get_messages_count(); ++i) {
        const Handle<const nl::IMessage> message(context->get_message(i));
        // Lower values are more severe, so this takes fatal messages as well as errors and passes
        // over warnings.
        if (message->get_severity() <= mi::base::MESSAGE_SEVERITY_ERROR)
            return message->get_string();
    }
    // An empty string means "ok" to the caller, so a load that fails without an error message
    // still needs a text.
    return loaded ? "" : module + " does not load";
}

// Tabs separate the fields of a result line and a newline ends it, so neither may occur inside a
// message.
std::string oneLine(std::string text)
{
    for (char& c : text)
        c = c == '\n' || c == '\t' ? ' ' : c;
    return text;
}

} // namespace

void loadWithOurRuntime(const std::string& pluginFolder, const std::string& root, const std::vector<std::string>& modules,
                       const std::string& resultFile)
{
    void* library = dlopen((pluginFolder + "/libmdl_sdk.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = library ? reinterpret_cast<nl::Mi_factory_function>(dlsym(library, "mi_factory")) : nullptr;
    FILE* out = std::fopen(resultFile.c_str(), "w");
    if (!entry || !out)
        _exit(2);
    const Handle<nl::INeuray> neuray(static_cast<nl::INeuray*>(entry(nl::INeuray::IID())));
    const Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
    if (configuration->add_mdl_path(root.c_str()) != 0)
        _exit(2);
    Handle<nl::IPlugin_configuration>(neuray->get_api_component<nl::IPlugin_configuration>())
        ->load_plugin_library((pluginFolder + "/nv_freeimage.so").c_str());
    if (neuray->start() != 0)
        _exit(2);
    const Handle<nl::IDatabase> database(neuray->get_api_component<nl::IDatabase>());
    const Handle<nl::ITransaction> transaction(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
    const Handle<nl::IMdl_impexp_api> impexp(neuray->get_api_component<nl::IMdl_impexp_api>());
    const Handle<nl::IMdl_factory> factory(neuray->get_api_component<nl::IMdl_factory>());
    for (const std::string& module : modules) {
        const std::string error = firstError(*impexp, *transaction, *factory, module);
        std::fprintf(out, "%s\t%s\n", module.c_str(), error.empty() ? "ok" : ("error\t" + oneLine(error)).c_str());
        // Should a later module crash the process, the lines of the modules before it are already
        // in the file.
        std::fflush(out);
    }
    // The child ends here: what the runtime holds goes with the process.
    std::fclose(out);
    // _exit flushes no stdio buffers, which is why the file is closed first.
    _exit(0);
}

} // namespace MdlDiff
