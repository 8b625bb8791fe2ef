// mdl-load [--mdl-root-dir DIR]... MODULE...
// Loads each module (an MDL name "::a::b", or the path of an MDLE file) into our MDL runtime
// as another consumer of written files would: the runtime (bin/plugins/mdl/libmdl_sdk.so, with
// its image plug-in) searches only the given folders besides its built-in standard modules.
// Prints every error and warning of the loads and of the runtime's log, one a line
// ("error: ..." or "warning: ..."). Exit 0 when every module loaded without either, 1
// otherwise, 2 when the arguments are wrong or the runtime does not start.
#include "mi/MdlRuntime.h"
#include "tools/ToolHelp.h"

#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

namespace nl = mi::neuraylib;
using mi::base::Handle;

namespace {

// Keeps the errors and warnings the runtime logs, from any thread.
class Logger final : public mi::base::Interface_implement<mi::base::ILogger> {
public:
    void message(mi::base::Message_severity level, const char*, const mi::base::Message_details&, const char* text) override
    {
        if (level > mi::base::MESSAGE_SEVERITY_WARNING)
            return;
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::string(level == mi::base::MESSAGE_SEVERITY_WARNING ? "warning: " : "error: ") + text);
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

const char* const usageText = "usage: mdl-load [--mdl-root-dir DIR]... MODULE...\n";

int usage(const std::string& message)
{
    std::cerr << "mdl-load: " << message << '\n' << usageText << std::flush;
    return 2;
}

// The messages of one load; true when it loaded without an error or a warning.
bool load(nl::IMdl_impexp_api& impexp, nl::ITransaction& transaction, nl::IMdl_factory& factory, const std::string& module)
{
    const Handle<nl::IMdl_execution_context> context(factory.create_execution_context());
    const bool loaded = impexp.load_module(&transaction, module.c_str(), context.get()) >= 0;
    bool clean = loaded;
    for (mi::Size i = 0; i < context->get_messages_count(); ++i) {
        const Handle<const nl::IMessage> message(context->get_message(i));
        if (message->get_severity() > mi::base::MESSAGE_SEVERITY_WARNING)
            continue;
        clean = false;
        std::cout << (message->get_severity() == mi::base::MESSAGE_SEVERITY_WARNING ? "warning: " : "error: ")
                  << message->get_string() << '\n';
    }
    if (!loaded)
        std::cout << "error: " << module << " does not load\n";
    return clean;
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    std::vector<std::string> roots;
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--mdl-root-dir" && i + 1 < argc)
            roots.emplace_back(argv[++i]);
        else if (argument.rfind("--", 0) == 0)
            return usage("unknown option or missing value: " + argument);
        else
            modules.push_back(argument);
    }
    if (modules.empty())
        return usage("no module named");
    const std::filesystem::path plugins = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "plugins" / "mdl";
    void* library = dlopen((plugins / "libmdl_sdk.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = library ? reinterpret_cast<nl::Mi_factory_function>(dlsym(library, "mi_factory")) : nullptr;
    if (!entry)
        return usage(std::string("the MDL runtime does not open: ") + (library ? "no mi_factory" : dlerror()));
    bool clean = true;
    {
        const Handle<nl::INeuray> neuray(static_cast<nl::INeuray*>(entry(nl::INeuray::IID())));
        const Handle<Logger> logger(new Logger());
        const Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
        configuration->set_logger(logger.get());
        for (const std::string& root : roots)
            if (configuration->add_mdl_path(root.c_str()) != 0)
                return usage("not a folder: " + root);
        Handle<nl::IPlugin_configuration>(neuray->get_api_component<nl::IPlugin_configuration>())
            ->load_plugin_library((plugins / "nv_freeimage.so").c_str());
        if (neuray->start() != 0)
            return usage("the MDL runtime does not start");
        {
            const Handle<nl::IDatabase> database(neuray->get_api_component<nl::IDatabase>());
            const Handle<nl::ITransaction> transaction(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
            const Handle<nl::IMdl_impexp_api> impexp(neuray->get_api_component<nl::IMdl_impexp_api>());
            const Handle<nl::IMdl_factory> factory(neuray->get_api_component<nl::IMdl_factory>());
            for (const std::string& module : modules)
                clean = load(*impexp, *transaction, *factory, module) && clean;
            transaction->commit();
        }
        neuray->shutdown();
        configuration->set_logger(nullptr);
        for (const std::string& line : logger->lines()) {
            std::cout << line << '\n';
            clean = false;
        }
    }
    dlclose(library);
    return clean ? 0 : 1;
}
