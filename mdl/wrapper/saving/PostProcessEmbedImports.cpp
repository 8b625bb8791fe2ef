/*
 * Replaces a module's imports from one scope with the source of the imported modules, so the text
 * no longer depends on them. process parses the text as the root of an import tree, and
 * resolveImports adds one shared node per loaded module of the scope. embed walks that tree depth
 * first, writing a child's text ahead of the text that uses it and renaming definitions through
 * the child's translation table. The joined text repeats version and import statements, so
 * mergeVersions and mergeImports gather them before pruneAndHide parses the result again. One
 * Lookup carries the state shared by the tree steps.
 */
#include "mdl/wrapper/saving/PostProcessEmbedImports.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"
#include "mdl/wrapper/modules/MDLModuleParser.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Zelk::IRay {

namespace {

const std::string banner = "//===================================================";
const std::string hiddenAnnotation = "::anno::hidden()";

using NameTranslationTable = std::vector<std::pair<std::string, std::string>>;

// One module of the import tree; a module imported from several places is one node.
struct ImportedMDLModule
{
    std::string name; // empty for the saved module and for modules outside the scope
    std::vector<std::shared_ptr<ImportedMDLModule>> imports; // one per import statement, in text order
    LineTable lines;
    std::shared_ptr<MDLModuleParser> parser;
    // Null until embed has pasted this module in; embed reads a set table as the sign that
    // qualified uses need renaming.
    std::shared_ptr<NameTranslationTable> table;
};

struct Lookup
{
    Context* context = nullptr;
    std::string scope;
    // Keyed by database name. Imports that resolve to no module of the scope share the node under
    // the empty key, which has no lines.
    std::unordered_map<std::string, std::shared_ptr<ImportedMDLModule>> nodes;
    // Plain pointers suffice, since nodes owns the modules for the whole run.
    std::unordered_set<const ImportedMDLModule*> embedded;
    std::string unreadable; // the first module of the scope whose source could not be read
};

bool inScope(const std::string& name, const std::string& scope)
{
    // The "::" keeps out names that merely begin alike: with scope "mdl::zelk", "mdl::zelk::m" is
    // inside and "mdl::zelkx" is not.
    return !name.empty() && (name == scope || name.starts_with(scope + "::"));
}

std::shared_ptr<MDLModuleParser> parse(const LineTable& lines)
{
    auto parser = std::make_shared<MDLModuleParser>(lines);
    parser->parse();
    return parser;
}

// The module of the scope that an import names ("::m::e" and "::m::*" import from ::m, a
// name may be a whole module); empty outside the scope or when it is not loaded.
MDLModule::SPtr moduleOfImport(const Lookup& lookup, const std::string& importedName)
{
    const std::string dbName = toDBName(importedName);
    const auto modules = lookup.context ? lookup.context->getMDLModuleMgr() : nullptr;
    if (!modules || !inScope(dbName, lookup.scope))
        return nullptr;
    const std::size_t last = dbName.rfind("::");
    // The enclosing name is tried first, but never the scope itself. For "mdl::zelk::m::e", last
    // is 12, above the scope's 9 characters, so "mdl::zelk::m" is looked up; for "mdl::zelk::m",
    // last is 9 and only the whole name is.
    MDLModule::SPtr module = last > lookup.scope.size() ? modules->getModule(dbName.substr(0, last)) : nullptr;
    return module ? module : modules->getModule(dbName);
}

void resolveImports(Lookup& lookup, ImportedMDLModule& node)
{
    for (const auto& import : node.parser->imports()) {
        const MDLModule::SPtr module = moduleOfImport(lookup, import->importedName);
        const std::string name = module ? module->getDBName() : std::string();
        // The recursion below inserts into the same map; this reference stays valid because an
        // unordered_map does not move its elements when it grows. The node is stored before
        // descending, so a module met again further down is found, not loaded twice.
        std::shared_ptr<ImportedMDLModule>& found = lookup.nodes[name];
        if (!found) {
            found = std::make_shared<ImportedMDLModule>();
            found->name = name;
            if (const std::optional<std::string> file = module ? module->getFileName() : std::nullopt)
                found->lines = MDLModuleParser(*file).lines();
            found->parser = parse(found->lines);
            if (!name.empty())
                resolveImports(lookup, *found);
        }
        // Pushed for imports outside the scope too: embed pairs this list with the parser's
        // imports by index.
        node.imports.push_back(found);
    }
}

// Every whole-identifier occurrence of from becomes to, the search going on behind it.
void replaceWord(std::string& line, const std::string& from, const std::string& to)
{
    for (std::size_t at = MDLModuleParser::findWord(line, from, 0); at != MDLModuleParser::noPosition;
         at = MDLModuleParser::findWord(line, from, at + to.size()))
        line.replace(at, from.size(), to);
}

void rename(LineTable& lines, const NameTranslationTable& table, bool simpleNames)
{
    for (std::string& line : lines) {
        if (line.empty() || (line.size() > 2 && line.starts_with("//")))
            continue;
        // Entries apply in table order, each to the line as the previous ones left it. With
        // simpleNames the bare definition name is sought, as a module writes its own definitions;
        // otherwise the qualified spelling, as an importer does.
        for (const auto& [from, to] : table)
            replaceWord(line, simpleNames ? getSimpleNameWithoutSignature(toDBName(from)) : from, to);
    }
}

// Built on first use from the module's own definitions, not those embedded into it. Definition "e"
// of "mdl::zelk::m" becomes "mdl_zelk_m_0_e". Each definition gets two entries, since a qualified
// name may be written with or without its leading "::".
const NameTranslationTable& translationTable(ImportedMDLModule& node)
{
    if (!node.table) {
        node.table = std::make_shared<NameTranslationTable>();
        // "::a::b" gives "_a_b_0_".
        std::string prefix;
        for (std::size_t i = 0; i < node.name.size(); ++i) {
            const bool scope = node.name.compare(i, 2, "::") == 0;
            prefix += scope ? '_' : node.name[i];
            i += scope;
        }
        prefix += "_0_";
        for (const auto& definition : node.parser->definitions()) {
            const std::string qualified = joinScopedName(node.name, definition->name);
            const std::string renamed = prefix + definition->name;
            node.table->emplace_back(stripMdlPrefix(qualified), renamed);
            node.table->emplace_back(qualified.substr(qualified.find("::") + 2), renamed);
        }
    }
    return *node.table;
}

// The lines from the end of previous (the start without one) to the start of next (the end).
void copyBetween(LineTable& out, const ImportedMDLModule& node, const MDLModuleParser::Desc* previous,
                 const MDLModuleParser::Desc* next)
{
    const std::size_t start = previous ? std::size_t(previous->firstLine) + previous->lineCount() : 0;
    const std::size_t end = std::min(next ? std::size_t(next->firstLine) : node.lines.size(), node.lines.size());
    if (start < end)
        out.insert(out.end(), node.lines.begin() + long(start), node.lines.begin() + long(end));
}

void embed(Lookup& lookup, ImportedMDLModule& node, LineTable& out)
{
    const MDLModuleParser::Desc* previous = nullptr;
    const auto& imports = node.parser->imports();
    for (std::size_t index = 0; index < imports.size() && index < node.imports.size(); ++index) {
        ImportedMDLModule& child = *node.imports[index];
        // previous stays put here, so the kept statement is copied along with the next stretch of
        // text.
        if (!inScope(child.name, lookup.scope))
            continue;
        // The text before the statement stays; the statement goes.
        copyBetween(out, node, previous, imports[index].get());
        previous = imports[index].get();
        // A repeated import still loses its statement, but the module's text is not pasted a
        // second time.
        if (!lookup.embedded.insert(&child).second)
            continue;
        // Having no lines is how a missing file name or an unread source shows; process turns the
        // recorded name into the step's error.
        if (child.lines.empty() && lookup.unreadable.empty())
            lookup.unreadable = child.name;
        LineTable inner;
        embed(lookup, child, inner);
        // Runs after the recursion, so the text nested inside already carries its own prefixes.
        // The banner lines are added later and begin with "//", which rename skips at the outer
        // levels.
        rename(inner, translationTable(child), true);
        out.push_back(banner);
        out.push_back("// Import of " + child.name);
        out.insert(out.end(), inner.begin(), inner.end());
        out.push_back(banner);
        out.push_back(std::string());
    }
    LineTable tail;
    copyBetween(tail, node, previous, nullptr);
    // Only the text behind the last removed import is rewritten. A child embedded earlier by
    // another importer has its table too, so its names are translated here as well.
    for (const auto& child : node.imports)
        if (child->table)
            rename(tail, *child->table, false);
    out.insert(out.end(), tail.begin(), tail.end());
}

// One version statement, the highest, where the first stood.
LineTable mergeVersions(const LineTable& lines)
{
    LineTable out;
    // A start value above any index, so the first min takes the real position; later ones cannot
    // lower it, as out only grows.
    std::size_t first = LineTable().max_size();
    std::string best;
    std::uint32_t bestMajor = 0;
    std::uint32_t bestMinor = 0;
    for (const std::string& line : lines) {
        if (const std::optional<MDLModuleParser::Version> version = MDLModuleParser::parseVersion(line)) {
            // Compared as numbers, major first: 1.10 wins over 1.9, which a comparison of the text
            // would reverse.
            if (best.empty() || version->major > bestMajor ||
                (version->major == bestMajor && version->minor > bestMinor)) {
                best = line;
                bestMajor = version->major;
                bestMinor = version->minor;
            }
            first = std::min(first, out.size());
            continue;
        }
        out.push_back(line);
    }
    if (!best.empty())
        out.insert(out.begin() + long(first), best);
    return out;
}

// The distinct import statements, in the order of their first appearance, where the first stood.
LineTable mergeImports(const LineTable& lines)
{
    LineTable out;
    LineTable statements;
    std::set<std::string> seen;
    std::size_t first = LineTable().max_size();
    for (const std::string& line : lines) {
        if (MDLModuleParser::importKind(line) != 0) {
            // Equality is that of the whole line, so two statements that differ only in spacing
            // both stay.
            if (seen.insert(line).second)
                statements.push_back(line);
            first = std::min(first, out.size());
            continue;
        }
        out.push_back(line);
    }
    if (!statements.empty())
        out.insert(out.begin() + long(first), statements.begin(), statements.end());
    return out;
}

// Drops the embedded definitions nothing else mentions (decided on the text as it was), then
// marks the embedded functions and materials hidden.
LineTable pruneAndHide(const LineTable& lines, const std::set<std::string>& own)
{
    const auto parser = parse(lines);
    const auto& definitions = parser->definitions();
    LineTable out;
    std::size_t next = 0;
    for (const auto& definition : definitions) {
        const std::size_t start = std::size_t(definition->firstLine);
        // Text between definitions, such as the banners, is kept even when the definition behind
        // it is dropped. The max makes the range empty, not reversed, should a definition start
        // before the previous one ended.
        out.insert(out.end(), lines.begin() + long(next), lines.begin() + long(std::max(next, start)));
        next = start + definition->lineCount();
        if (own.contains(definition->name)) {
            definition->appendLinesTo(out);
            continue;
        }
        // Definitions of the same name, such as overloads, do not count as users of each other.
        // There is one pass only: if f uses g and nothing uses f, f goes while g stays.
        const bool used = std::any_of(definitions.begin(), definitions.end(), [&](const auto& other) {
            return other->name != definition->name && other->references(*definition);
        });
        if (!used)
            continue;
        using Kind = MDLModuleParser::DefinitionDesc;
        // Other kinds that are in use are written without the annotation.
        const bool hide = definition->kind == Kind::Function || definition->kind == Kind::Material ||
                          definition->kind == Kind::MaterialVariant;
        (hide ? definition->withAnnotation(hiddenAnnotation) : definition)->appendLinesTo(out);
    }
    if (next < lines.size())
        out.insert(out.end(), lines.begin() + long(next), lines.end());
    return out;
}

} // namespace

PostProcessEmbedImports::PostProcessEmbedImports(Context* context, std::string scope)
    : context(context)
    , scope(std::move(scope))
{
}

std::list<std::string> PostProcessEmbedImports::process(const std::string&, std::list<std::string> lines)
{
    // The step may serve several saves, and an error left from an earlier one would fail the next.
    failure.clear();
    Lookup lookup;
    lookup.context = context;
    lookup.scope = scope;
    ImportedMDLModule root;
    root.lines.assign(lines.begin(), lines.end());
    root.parser = parse(root.lines);
    resolveImports(lookup, root);
    // Collected before embedding, so these are the names the saved module defines itself;
    // pruneAndHide keeps them unchanged, used or not.
    std::set<std::string> own;
    for (const auto& definition : root.parser->definitions())
        own.insert(definition->name);
    LineTable embedded;
    embed(lookup, root, embedded);
    if (!lookup.unreadable.empty()) {
        failure = "the source of the imported module '" + stripMdlPrefix(lookup.unreadable) + "' cannot be read";
        // embed wrote to a separate table, so lines is still the text as it came in.
        return lines;
    }
    const LineTable result = pruneAndHide(mergeImports(mergeVersions(embedded)), own);
    return std::list<std::string>(result.begin(), result.end());
}

} // namespace Zelk::IRay
