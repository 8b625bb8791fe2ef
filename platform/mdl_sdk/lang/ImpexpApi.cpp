/*
 * Loads MDL modules into a transaction and turns the resources they name into texture elements.
 * load_module refreshes the loader's search paths and the resource roots, keeps the transaction
 * and context in members, and runs the importer. The importer holds a bridge that leads back to
 * resourceElement, which reads those members, so they are set just for the length of one import.
 * load_module and storeBuiltins take the same mutex, since they share the loader and the importer.
 */
#include "platform/mdl_sdk/lang/ImpexpApi.h"

#include "platform/mdl_sdk/lang/ContainerLocators.h"
#include "platform/mdl_sdk/lang/ResourcePaths.h"
#include "platform/mdl_sdk/src/ArchiveApi.h"
#include "platform/mdl_sdk/src/ExecutionContext.h"

#include <filesystem>
#include <string_view>

namespace mdlrt::lang {

ImpexpApi::ImpexpApi(PathSource mdlPaths, PathSource resourcePaths)
    : m_mdlPaths(std::move(mdlPaths)),
      m_resourcePaths(std::move(resourcePaths)),
      m_bridge([this](const Value& resource, const Module& module) { return resourceElement(resource, module); }),
      m_importer(m_loader, m_bridge)
{
    // The locators let the loader find modules inside archives and MDLE files as well as in plain
    // folders.
    m_loader.addLocator(archiveLocator(m_loader));
    m_loader.addLocator(mdleLocator(m_loader));
}

mi::Sint32 ImpexpApi::load_module(nl::ITransaction* transaction, const char* moduleName,
                                  nl::IMdl_execution_context* context)
{
    if (!transaction || !moduleName || !transaction->is_open()) {
        mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -1,
                      "Invalid parameters: an open transaction and a module name are needed.");
        return -1;
    }
    // Held to the end of the call: the loader, the resource roots and the two borrowed pointers
    // all belong to this one import.
    std::lock_guard lock(m_mutex);
    m_loader.setSearchPaths(m_mdlPaths ? m_mdlPaths() : std::vector<std::string>{});
    // Search paths may have changed since a module was not found.
    m_loader.forgetFailures();
    m_resourceRoots = m_resourcePaths ? m_resourcePaths() : std::vector<std::string>{};
    // Borrowed for resourceElement, which has no parameter for them; both are cleared again right
    // after the import.
    m_transaction = transaction;
    m_context = context;
    // AxF files name modules "::axf::<file>"; there is no reader for them.
    if (std::string_view(moduleName).rfind("::axf::", 0) == 0 && !m_loader.exists(moduleName)) {
        mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -2,
                      std::string("AxF import is not supported: '") + moduleName + "' cannot be loaded.");
        return -2;
    }
    // An MDLE file is asked for by its path.
    const std::string mdle = mdleModuleName(moduleName);
    // An empty mdle means that the name is no MDLE path, and it is then imported as given.
    const int result = m_importer.importModule(transaction, mdle.empty() ? moduleName : mdle, context);
    m_transaction = nullptr;
    m_context = nullptr;
    if (result < 0)
        explainFailure(moduleName, context);
    // Callers see -2 for every failure of the importer, while zero and positive results pass
    // through unchanged.
    return result < 0 ? -2 : result;
}

// Adds a hint after a failed load, without changing the result: asking for "::x" when some search
// path holds "x.mdr" gets a message that the modules inside are named "::x::<module>".
void ImpexpApi::explainFailure(const std::string& mdlName, nl::IMdl_execution_context* context) const
{
    // "<root>/x.mdr" holds the package ::x, not a module of that name.
    const std::vector<std::string> parts = ModuleLoader::nameComponents(mdlName);
    // An archive sits directly in a root under one package name, so "::x::m" or an invalid name
    // cannot be this mistake.
    if (parts.size() != 1 || !ModuleLoader::isValidModuleName(mdlName))
        return;
    for (const std::string& root : m_loader.searchPaths()) {
        std::error_code ec;
        const std::string archive = root + "/" + parts.front() + ".mdr";
        // The error code overload makes an unreadable root count as one without the archive
        // instead of throwing; the first root with a match ends the search.
        if (std::filesystem::is_regular_file(archive, ec)) {
            mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_INFO, 0,
                          "'" + archive + "' is the archive of the package '" + mdlName
                              + "', not a module; its modules are named '" + mdlName + "::<module>'.");
            return;
        }
    }
}

mi::Sint32 ImpexpApi::export_module(nl::ITransaction* transaction, const char* moduleName, const char* fileName,
                                    nl::IMdl_execution_context* context)
{
    if (!transaction || !moduleName || !fileName) {
        mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -1,
                      "Invalid parameters: a transaction, a module name and a file name are needed.");
        return -1;
    }
    mdlrt::report(context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_ERROR, -2,
                  std::string("Cannot export '") + moduleName + "': this runtime does not write MDL modules yet.");
    return -2;
}

// Gives the name of the database element for a resource, storing a texture on first use. An empty
// string means no element: outside load_module, for a file not found, for a resource that is no
// texture, or when creating or storing fails.
std::string ImpexpApi::resourceElement(const Value& resource, const Module& module)
{
    if (!m_transaction)
        return {};
    const std::optional<std::string> file =
        resolveResourcePath(resource.text, module.fileName, module.mdlName, m_loader.searchPaths(), m_resourceRoots,
                            hasZipMember);
    if (!file) {
        // MDL treats a missing resource as an invalid one; the module still loads.
        mdlrt::report(m_context, nl::IMessage::MSG_IMP_EXP, mi::base::MESSAGE_SEVERITY_WARNING, 0,
                      "resource '" + resource.text + "' of module '" + module.mdlName + "' not found"
                          + (module.fileName.empty() ? std::string() : " (module file '" + module.fileName + "')"));
        return {};
    }
    // Comes after the lookup, so that a missing file of another resource kind is still reported.
    if (resource.type->skipAlias()->kind != TypeKind::Texture)
        return {};
    static const char* const gammaNames[] = {"default", "linear", "srgb"};
    // Values outside 0 to 2 count as 0, which keeps the index inside gammaNames.
    const std::size_t gamma = resource.integer >= 0 && resource.integer <= 2 ? std::size_t(resource.integer) : 0;
    // The name holds all that tells two textures apart here: file "/t/a.png" with gamma 2 and
    // selector "R" gives "MI_default_texture_/t/a.png_srgb_R".
    const std::string name = "MI_default_texture_" + *file + "_" + gammaNames[gamma]
                             + (resource.selector.empty() ? std::string() : "_" + resource.selector);
    // A texture stored earlier under this name is shared, not stored again.
    if (m_transaction->get_element_type(name.c_str()) == nl::ELEMENT_TYPE_TEXTURE)
        return name;
    const mi::base::Handle<nl::ITexture> texture(m_transaction->create<nl::ITexture>("Texture"));
    if (!texture)
        return {};
    // The image name leaves out the gamma, so the linear and the srgb texture of one file refer to
    // the same image.
    texture->set_image(("MI_default_image_" + *file).c_str());
    // 0 stands for the default gamma here, 1 for linear and 2.2 for srgb.
    texture->set_gamma(gamma == 1 ? 1.0f : gamma == 2 ? 2.2f : 0.0f);
    return m_transaction->store(texture.get(), name.c_str()) == 0 ? name : std::string();
}

// Leaves m_transaction null, so resourceElement would answer with an empty name during this call.
int ImpexpApi::storeBuiltins(nl::ITransaction* transaction, nl::IMdl_execution_context* context)
{
    std::lock_guard lock(m_mutex);
    return m_importer.storeBuiltins(transaction, context) ? 0 : -1;
}

} // namespace mdlrt::lang
