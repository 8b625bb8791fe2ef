/*
 * Finds, parses and checks MDL modules and keeps them by name. A request is answered from the
 * modules already held, then from one shared loader that holds the embedded modules, and otherwise
 * from text found by locate and turned into a module by check. Modules the loader checked itself
 * are owned by m_modules, those borrowed from the shared loader are merely pointed to by m_taken,
 * and m_order lists both with imports ahead of their users. m_loading holds the chain of modules
 * under check and m_failed the names whose check failed, which loadInternal uses to stop cycles
 * and repeated work.
 */
#include "platform/mdl_runtime/lang/ModuleLoader.h"

#include "platform/mdl_runtime/lang/checker/Checker.h"
#include "platform/mdl_runtime/lang/Parser.h"
#include "platform/mdl_runtime/lang/ResourcePaths.h"
#include "platform/mdl_runtime/lang/StdModules.h"
#include "platform/mdl_runtime/src/DeepStack.h"
#include "platform/mdl_runtime/src/archives/ArchiveApi.h"
#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace mdlrt::lang {

namespace {

// Splits after the leading "::". For "::a::b" the search from 2 finds the separator at 3, giving
// "a", and goes on at 5 for "b". A trailing separator yields an empty last component ("::a::"
// gives "a" and ""), which isValidModuleName relies on to refuse such names.
std::vector<std::string> components(const std::string& mdlName)
{
    std::vector<std::string> out;
    std::size_t pos = 2;
    while (pos <= mdlName.size()) {
        const std::size_t next = mdlName.find("::", pos);
        out.push_back(mdlName.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        if (next == std::string::npos)
            break;
        pos = next + 2;
    }
    return out;
}

} // namespace

ModuleLoader::ModuleLoader() : ModuleLoader(&sharedBuiltins()) {}

// Works in two ways. With null it builds the shared loader, checking every embedded module from
// its text; with a loader it borrows that one's builtins, handles and types and checks nothing
// itself.
ModuleLoader::ModuleLoader(const ModuleLoader* shared) : m_shared(shared), m_types(shared ? &shared->m_types : nullptr)
{
    if (!shared) {
        bootstrapBuiltins();
        // Marks how much of m_order a new loader takes at once: the builtins and what completing
        // them loaded. The embedded modules loaded below are taken when first asked for.
        m_startModules = m_order.size();
        for (const std::string& name : embeddedModuleNames())
            load(name, m_sharedMessages);
        return;
    }
    m_builtins = shared->m_builtins;
    m_handles = shared->m_handles;
    Diagnostics diags;
    for (std::size_t i = 0; i < shared->m_startModules; ++i)
        take(*shared->m_order[i], diags);
}

// Built on the first call; the language makes concurrent first callers wait until it is complete.
const ModuleLoader& ModuleLoader::sharedBuiltins()
{
    // Never destroyed: a loader destroyed at exit, after the static objects, still reads it.
    static const ModuleLoader* const shared = new ModuleLoader(nullptr);
    return *shared;
}

// Borrows a module the shared loader owns. Imports go first so that m_order keeps them ahead of
// their user, and the lookup at the top keeps a module reached by two paths from being listed
// twice.
void ModuleLoader::take(const SemanticModule& module, Diagnostics& diags)
{
    if (find(module.mdlName))
        return;
    for (const SemanticModule* imported : module.imports)
        take(*imported, diags);
    reportSharedMessages(module.mdlName, diags);
    m_taken.emplace(module.mdlName, &module);
    m_order.push_back(&module);
}

// Embedded modules have no file name, so check gives their diagnostics the module name as the
// file; that is what makes this comparison pick out one module's messages.
void ModuleLoader::reportSharedMessages(const std::string& mdlName, Diagnostics& diags) const
{
    for (const Diagnostic& message : m_shared->m_sharedMessages.all())
        if (message.file == mdlName)
            diags.add(message);
}

ModuleLoader::~ModuleLoader() = default;

std::vector<std::string> ModuleLoader::nameComponents(const std::string& mdlName)
{
    return components(mdlName);
}

// A finder, when set, decides alone; the roots and containers are then not searched.
bool ModuleLoader::resourceExists(const std::string& path, const SemanticModule& module) const
{
    if (m_resourceFinder)
        return m_resourceFinder(path, module);
    return resolveResourcePath(path, module.fileName, module.mdlName, m_roots, {}, containerFiles).has_value();
}

const std::vector<std::string>& ModuleLoader::standardModuleNames()
{
    return mdlrt::standardModuleNames();
}

// The components become directory and file names in findFile, so separators and the dot names are
// refused: with them a name could lead out of its root. "::" alone is too short, and "::a:b" fails
// on the single colon left in its component.
bool ModuleLoader::isValidModuleName(const std::string& mdlName)
{
    if (mdlName.size() < 3 || mdlName.compare(0, 2, "::") != 0)
        return false;
    for (const std::string& c : components(mdlName)) {
        if (c.empty() || c == "." || c == ".." || c.size() > 255)
            return false;
        for (char ch : c)
            if (ch == '/' || ch == '\\' || ch == ':' || ch == '\0')
                return false;
    }
    return true;
}

void ModuleLoader::bootstrapBuiltins()
{
    auto m = std::make_unique<SemanticModule>();
    m->mdlName = "::<builtins>";
    m->dbName = "mdl::<builtins>";
    m->versionMajor = 1;
    m->versionMinor = 7;
    m->standard = true;
    m->builtin = true;
    populateBuiltins(*m, m_types, m_handles);
    // The plain pointer is taken before ownership moves into the map; the module itself stays at
    // its address.
    m_builtins = m.get();
    m_order.push_back(m.get());
    m_modules.emplace(m->mdlName, std::move(m));
    // material_geometry's normal defaults to state::normal().
    Diagnostics diags;
    // state is loaded by the usual path and checked against the builtins, so they must be
    // registered by now. If it cannot be loaded, the defaults set by completeBuiltins stay unset.
    if (const SemanticModule* state = load("::state", diags))
        completeBuiltins(*state);
}

void ModuleLoader::completeBuiltins(const SemanticModule& state)
{
    // The call is built without arguments, so it needs the overload without parameters.
    const SemanticDefinition* normal = nullptr;
    for (const SemanticDefinition* d : state.findBySimpleName("normal"))
        if (d->params.empty())
            normal = d;
    if (!normal)
        return;
    auto call = std::make_shared<Expression>();
    call->kind = ExpressionKind::Call;
    call->callee = normal;
    call->type = normal->returnType;
    call->varying = true;
    call->height = 1;
    // The struct type and its constructor each carry defaults, and both are given the same
    // expression so that they agree. This must precede the geometry call below, which copies the
    // constructor's defaults as its arguments.
    m_handles.materialGeometry->members[2].defaultValue = call;
    m_handles.materialGeometryConstructor->params[2].defaultValue = call;
    // The material's geometry member defaults to material_geometry() with those defaults.
    auto geometry = std::make_shared<Expression>();
    geometry->kind = ExpressionKind::Call;
    geometry->callee = m_handles.materialGeometryConstructor;
    geometry->type = m_handles.materialGeometry;
    geometry->varying = true;
    for (const ParameterInfo& p : m_handles.materialGeometryConstructor->params)
        geometry->args.push_back(p.defaultValue);
    // Derived from the arguments, so it is computed once they are all in place; the call without
    // arguments above has its height of 1 set directly.
    geometry->height = callHeight(geometry->args);
    SemanticModule& builtins = *m_modules.at("::<builtins>");
    for (auto& d : builtins.definitions) {
        if (d->simpleName == "material" && d->semantic == Semantic::ElementalConstructor) {
            // One index serves the parameter and the struct member, so the constructor's
            // parameters must keep the order of the members.
            const int index = d->parameterIndex("geometry");
            d->params[static_cast<std::size_t>(index)].defaultValue = geometry;
            auto* type = const_cast<SemanticType*>(d->returnType);
            type->members[static_cast<std::size_t>(index)].defaultValue = geometry;
        }
    }
}

const SemanticModule* ModuleLoader::find(const std::string& mdlName) const
{
    if (const auto it = m_modules.find(mdlName); it != m_modules.end())
        return it->second.get();
    const auto taken = m_taken.find(mdlName);
    return taken == m_taken.end() ? nullptr : taken->second;
}

std::vector<const SemanticModule*> ModuleLoader::modules() const
{
    return m_order;
}

// "::a::b" becomes "a/b.mdl" under each root in turn, and the first root that has it wins. With
// the error code, a root that cannot be read counts as not having the file instead of throwing.
std::optional<std::string> ModuleLoader::findFile(const std::string& mdlName) const
{
    std::string rel;
    for (const std::string& c : components(mdlName))
        rel += (rel.empty() ? "" : "/") + c;
    rel += ".mdl";
    for (const std::string& root : m_roots) {
        std::error_code ec;
        const std::filesystem::path p = std::filesystem::path(root) / rel;
        if (std::filesystem::is_regular_file(p, ec))
            return p.string();
    }
    return std::nullopt;
}

// Goes from cheap to costly: the locators, which produce a whole source to answer, come last. A
// source that is refused or too large still counts as existing, although loading it fails.
bool ModuleLoader::exists(const std::string& mdlName) const
{
    if (!isValidModuleName(mdlName))
        return false;
    if (find(mdlName) || m_setAside.count(mdlName) || embeddedModuleSource(mdlName) || findFile(mdlName))
        return true;
    for (const auto* locators : {&m_firstLocators, &m_locators})
        for (const Locator& l : *locators)
            if (const auto source = l(mdlName); source && !source->missing)
                return true;
    return false;
}

// Has three outcomes: no value when the file cannot be read, a source flagged oversized and
// without text, or the text itself.
std::optional<ModuleSource> ModuleLoader::readFile(const std::string& file)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec)
        return std::nullopt; // missing or unreadable, never "too large"
    const auto oversized = [&file] {
        ModuleSource src{{}, file};
        src.oversized = true;
        return src;
    };
    // Tested before the buffer is allocated, so a huge file costs no memory.
    if (size > MaxSourceBytes)
        return oversized();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Read at its size in one piece, not through a stream buffer that doubles and is copied.
    std::string text(size, '\0');
    in.read(text.data(), std::streamsize(size));
    // If the file shrank after its size was taken, fewer bytes arrive and the zero padding at the
    // end must go. The short read also fails the stream, which skips the growth check below.
    text.resize(std::size_t(in.gcount()));
    if (in && in.peek() != std::char_traits<char>::eof()) {
        // It grew since its size was taken: the rest as well, under the same bound, read no
        // further than one byte past it.
        char piece[1 << 16];
        while (text.size() <= MaxSourceBytes && in) {
            // With a limit of 100 and 90 bytes read, at most 11 more are asked for; if all arrive,
            // the 101 bytes prove the file too large.
            in.read(piece, std::streamsize(std::min(sizeof piece, MaxSourceBytes + 1 - text.size())));
            text.append(piece, std::size_t(in.gcount()));
        }
        if (text.size() > MaxSourceBytes)
            return oversized();
    }
    return ModuleSource{std::move(text), file};
}

std::optional<ModuleSource> ModuleLoader::locate(const std::string& mdlName) const
{
    // It was loaded under that name before the roots and locators were asked.
    if (const auto setAside = m_setAside.find(mdlName); setAside != m_setAside.end())
        return ModuleSource{setAside->second.text(), setAside->second.fileName};
    // The first answer ends the search, even one flagged missing or refused, which loadInternal
    // then reports.
    for (const Locator& l : m_firstLocators)
        if (auto src = l(mdlName))
            return src;
    // A file found under a root settles the matter: if it cannot be read, the later locators are
    // not asked.
    if (const auto file = findFile(mdlName))
        return readFile(*file);
    for (const Locator& l : m_locators)
        if (auto src = l(mdlName))
            return src;
    return std::nullopt;
}

const SemanticModule* ModuleLoader::load(const std::string& mdlName, Diagnostics& diags)
{
    if (!isValidModuleName(mdlName)) {
        diags.error({}, {}, "invalid module name '" + mdlName + "'", MessageKind::ImportExport);
        return nullptr;
    }
    const SemanticModule* m = nullptr;
    // Parsing and checking recurse with the nesting of the source and of its imports, hence the
    // larger stack. The lambda writes to locals of this call, which are read right after it.
    runOnDeepStack([&] { m = loadInternal(mdlName, diags, {}, {}); });
    return m;
}

// Checks text handed in by the caller instead of text that was located. A failure is not entered
// in m_failed, so corrected text can be tried again under the same name.
const SemanticModule* ModuleLoader::loadFromSource(const std::string& mdlName, ModuleSource source, Diagnostics& diags,
                                                   const CheckedDefinition& onChecked)
{
    if (!isValidModuleName(mdlName)) {
        diags.error({}, {}, "invalid module name '" + mdlName + "'", MessageKind::ImportExport);
        return nullptr;
    }
    if (find(mdlName)) {
        diags.error({}, {}, "module '" + mdlName + "' is already loaded", MessageKind::ImportExport);
        return nullptr;
    }
    // Entered in the chain so that text importing its own name is reported as a cycle instead of
    // being looked up elsewhere.
    m_loading.push_back(mdlName);
    const SemanticModule* m = nullptr;
    runOnDeepStack([&] { m = check(mdlName, std::move(source), false, diags, onChecked); });
    m_loading.pop_back();
    return m;
}

// Imports are plain pointers, so a module may be destroyed only while no listed module points to
// it. Compares addresses over all of m_order.
bool ModuleLoader::unimported(const SemanticModule& module) const
{
    for (const SemanticModule* other : m_order)
        if (std::find(other->imports.begin(), other->imports.end(), &module) != other->imports.end())
            return false;
    return true;
}

bool ModuleLoader::forget(const std::string& mdlName)
{
    const SemanticModule* module = find(mdlName);
    // Refused before anything is erased, so a false answer for an imported module leaves its
    // set-aside text in place too.
    if (module && !unimported(*module))
        return false;
    const bool setAside = m_setAside.erase(mdlName) > 0;
    if (!module)
        return setAside;
    m_order.erase(std::find(m_order.begin(), m_order.end(), module));
    // Destroys a module this loader owns; for a borrowed one the next line drops the pointer and
    // the shared loader keeps the module.
    m_modules.erase(mdlName);
    m_taken.erase(mdlName);
    return true;
}

// Trades a checked module for its text, which locate hands out when the name is asked for again.
// Borrowed modules are not in m_modules and so are refused, as are embedded ones and those still
// imported.
bool ModuleLoader::setAside(const std::string& mdlName, TextSource text)
{
    const auto it = m_modules.find(mdlName);
    if (it == m_modules.end() || it->second->builtin || !unimported(*it->second))
        return false;
    // The file name has to be copied before the module that holds it is erased.
    m_setAside[mdlName] = {std::move(text), it->second->fileName};
    m_order.erase(std::find(m_order.begin(), m_order.end(), it->second.get()));
    m_modules.erase(it);
    return true;
}

// Loads on behalf of an import at `fromFile` and `fromPos`, or of load, which passes both empty.
// The order of the tests matters: modules held come first, then embedded ones, then the cycle
// test, since a module under check is not yet in m_modules.
const SemanticModule* ModuleLoader::loadInternal(const std::string& mdlName, Diagnostics& diags,
                                                 const std::string& fromFile, SourcePos fromPos)
{
    if (const SemanticModule* m = find(mdlName))
        return m;
    if (!isValidModuleName(mdlName)) {
        diags.error(fromFile, fromPos, "invalid module name '" + mdlName + "'", MessageKind::ImportExport);
        return nullptr;
    }
    // The shared loader has no m_shared and passes this by, reaching the embedded text further
    // down.
    if (m_shared && embeddedModuleSource(mdlName)) {
        if (const SemanticModule* shared = m_shared->find(mdlName)) {
            take(*shared, diags);
            return shared;
        }
        // The embedded module failed in the shared loader, so its messages are repeated here
        // instead of checking it again.
        reportSharedMessages(mdlName, diags);
        if (!fromFile.empty())
            diags.error(fromFile, fromPos, "module '" + mdlName + "' could not be loaded", MessageKind::ImportExport);
        return nullptr;
    }
    for (std::size_t i = 0; i < m_loading.size(); ++i) {
        if (m_loading[i] != mdlName)
            continue;
        std::string chain;
        // Starts at the first occurrence, leaving out the modules that merely led to the cycle:
        // with ::x, ::a, ::b loading and ::b importing ::a, the text reads "::a -> ::b -> ::a".
        for (std::size_t j = i; j < m_loading.size(); ++j)
            chain += m_loading[j] + " -> ";
        diags.error(fromFile, fromPos, "import cycle: " + chain + mdlName);
        return nullptr;
    }
    // The errors were reported when the check failed; later importers get this one line. Names
    // that were not found, refused or too large are not remembered here and are looked up afresh.
    if (m_failed.count(mdlName)) {
        diags.error(fromFile, fromPos, "module '" + mdlName + "' could not be loaded", MessageKind::ImportExport);
        return nullptr;
    }
    if (static_cast<int>(m_loading.size()) >= MaxImportDepth) {
        diags.error(fromFile, fromPos, "imports nested too deeply at '" + mdlName + "'", MessageKind::ImportExport);
        return nullptr;
    }
    std::optional<ModuleSource> source;
    bool builtin = false;
    if (const char* text = embeddedModuleSource(mdlName)) {
        source = ModuleSource{text, {}};
        // The flag follows from where the text came from, not from the name, so located text is
        // not treated as embedded.
        builtin = true;
    } else {
        source = locate(mdlName);
    }
    if (!source || source->missing) {
        diags.error(fromFile, fromPos, "module '" + mdlName + "' not found", MessageKind::ImportExport);
        return nullptr;
    }
    if (!source->refusal.empty()) {
        diags.error(source->fileName, {}, "module '" + mdlName + "' refused: " + source->refusal, MessageKind::ImportExport);
        return nullptr;
    }
    // Both tests are needed: an oversized source from readFile carries no text, while a locator
    // may deliver long text without the flag.
    if (source->oversized || source->text.size() > MaxSourceBytes) {
        diags.error(source->fileName, {}, "module '" + mdlName + "' is too large", MessageKind::ImportExport);
        return nullptr;
    }
    m_loading.push_back(mdlName);
    const SemanticModule* m = check(mdlName, std::move(*source), builtin, diags);
    m_loading.pop_back();
    if (!m) {
        m_failed.insert(mdlName);
        if (!fromFile.empty())
            diags.error(fromFile, fromPos, "module '" + mdlName + "' could not be loaded", MessageKind::ImportExport);
    }
    return m;
}

// Turns text into a registered module. Until the check has passed, the module belongs to this call
// alone, so a failure destroys it and leaves the maps without it.
const SemanticModule* ModuleLoader::check(const std::string& mdlName, ModuleSource source, bool builtin, Diagnostics& diags,
                                          const CheckedDefinition& onChecked)
{
    auto m = std::make_unique<SemanticModule>();
    m->mdlName = mdlName;
    m->dbName = "mdl" + mdlName;
    m->fileName = source.fileName;
    m->builtin = builtin;
    const auto& std = standardModuleNames();
    // An embedded module missing from the standard list is builtin without being standard.
    m->standard = builtin && std::find(std.begin(), std.end(), mdlName) != std.end();
    const std::string shownName = source.fileName.empty() ? mdlName : source.fileName;
    // `diags` may already hold errors of other modules in the same load, so the parse is judged by
    // the increase, not by the total.
    const int before = diags.errorCount();
    Parser parser(source.text, shownName, diags, builtin);
    m->ast = parser.parseModule();
    // The tree holds its own names and positions: a generated module's text (about 4 KB per
    // material) need not stay through the check beside it.
    source.text = std::string();
    if (diags.errorCount() > before)
        return nullptr;
    m->versionMajor = m->ast->versionMajor;
    m->versionMinor = m->ast->versionMinor;
    // `onChecked` may receive definitions before the whole module has passed. If the check then
    // fails, they are destroyed with the module, and addresses kept from them must not be
    // followed.
    Checker checker(*this, *m, diags, m_handles, onChecked);
    if (!checker.run())
        return nullptr;
    // A module's users read its definitions; its parse tree serves the check (a generated
    // module of many materials held both). The embedded modules, loaded once, keep theirs
    // with the declarations as written.
    if (!builtin) {
        m->ast.reset();
        // These pointers lead into the tree just released and would dangle.
        for (const auto& definition : m->definitions)
            definition->decl = nullptr;
    }
    const SemanticModule* raw = m.get();
    // Listed after the check, during which imports are loaded and listed, so they stand ahead of
    // this module.
    m_order.push_back(raw);
    m_modules.emplace(mdlName, std::move(m));
    return raw;
}

} // namespace mdlrt::lang
