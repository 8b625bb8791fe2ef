#pragma once
// Prints MDL 1.7 text from the database model: modules, definitions, expressions and values.
// Never copies source text. The forms it writes are relied upon by the program's text
// post-processing (see README.md, "Printed MDL").

#include "platform/mdl_runtime/src/database/ModuleElements.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mdlrt {

// The path text a resource value is written with ("./a.png"); nullopt fails the print with
// the message in `error`.
using ResourcePrinter = std::function<std::optional<std::string>(const nl::IValue_resource& value, std::string& error)>;

// What a printed module holds: declared annotations and types, then functions, then materials.
struct ModuleView {
    std::string mdlName; // "::a::b"
    std::vector<std::shared_ptr<const DefinitionData>> annotationDeclarations;
    std::vector<TypeHandle> types;
    std::vector<std::pair<std::string, mi::base::Handle<const nl::IValue>>> constants; // exported ones
    std::vector<std::shared_ptr<const DefinitionData>> functions;
    std::vector<std::shared_ptr<const DefinitionData>> materials;
    AnnotationBlockHandle annotations;
};

class MdlPrinter {
public:
    // `selfContained`: definitions and types of modules other than the standard modules and
    // ::base are copied into the text under names prefixed with their module (MDLE files).
    MdlPrinter(nl::ITransaction* transaction, ResourcePrinter resources, bool selfContained = false);
    ~MdlPrinter();
    MdlPrinter(const MdlPrinter&) = delete;
    MdlPrinter& operator=(const MdlPrinter&) = delete;

    // The module stored under `moduleDbName`; false with error().
    bool printModule(const std::string& moduleDbName, std::string& text);
    bool printView(const ModuleView& view, std::string& text);
    // A module of materials alone, printed one material at a time so that a module of
    // thousands of materials never holds all their descriptions, nor the database elements
    // they are described from: `names` are the simple names of all of them, known before the
    // first; addMaterial prints the next one (false with error()), finishMaterials gives the
    // module's text. The same text as printView of all of them, for a printer that is not
    // self-contained. Each step may read through another transaction (setTransaction).
    void beginMaterials(const std::string& mdlName, const std::vector<std::string>& names);
    bool addMaterial(const DefinitionData& material);
    bool finishMaterials(std::string& text);
    void setTransaction(nl::ITransaction* transaction);
    const std::string& error() const { return m_error; }
    // What the print left out, one line each (an "enable_if" condition the module cannot resolve).
    const std::vector<std::string>& warnings() const;

    // MDL literal helpers, shared with the builder.
    static std::string intLiteral(mi::Sint32 value);
    static std::string floatLiteral(float value);
    static std::string doubleLiteral(double value);
    static std::string stringLiteral(const std::string& value);
    // Whether `name` is an MDL identifier and not a reserved word.
    static bool isIdentifier(const std::string& name);

private:
    class Impl;
    nl::ITransaction* m_transaction;
    std::unique_ptr<Impl> m_impl;
    std::string m_error;
};

// The view of a stored module (its types and definitions in declaration order); empty
// mdlName when no module of that name is visible.
ModuleView moduleView(nl::ITransaction* transaction, const std::string& moduleDbName);

} // namespace mdlrt
