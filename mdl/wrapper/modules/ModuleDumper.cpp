/*
 * Writes a module as indented text, in two independent reports. dump walks the types, then the
 * functions, then the materials; each definition goes through dumpDefinitionBlock, which writes
 * its line, its annotations and its parameters in that order. dumpConversions pairs the module's
 * types with each other and asks the context's function definitions for a constructor for each
 * pair. The helpers keep no state: the stream is handed down, and the indentation and column width
 * travel as arguments of dumpTypeBlock.
 */
#include "mdl/wrapper/modules/ModuleDumper.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/FunctionDefinitionMgr.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Zelk::IRay {

namespace {

// The parentheses matter: in braces, 56 and '=' would be taken as a string of two characters.
const std::string majorSeparator(56, '=');
const char* const minorSeparator = "= = = = = = = = = = = = = = = = = = = = = = = = = = = =";

// The modifier is a set of bits, tested one by one: with both set the two words are written side
// by side, and "AUTO" stands only for no bit at all.
void writeModifierName(std::ostream& out, int modifier)
{
    if (modifier & MDLTypeBase::Uniform)
        out << "UNIFORM";
    if (modifier & MDLTypeBase::Varying)
        out << "VARYING";
    if (modifier == 0)
        out << "AUTO";
}

void writeHeading(std::ostream& out, const std::string& separator, const char* title)
{
    out << separator << std::endl << title << std::endl << separator << std::endl;
}

// The blank after the name is written for every module, so the line of a non-standard one ends in
// a space.
void writeModuleLine(std::ostream& out, MDLModule& module)
{
    out << "Module: " << module.getDBName() << ' ' << (module.isStandardModule() ? "[STANDARD]" : "") << std::endl;
}

// An empty result makes dumpConversions leave the type out of its table.
std::string simpleTypeName(const MDLTypeBase& type)
{
    return getSimpleName(type.getName());
}

// Takes null too: a dynamic_cast of a null pointer gives null, so every test fails and the label
// is "[Unknown]". The labels are padded to one width to keep the columns aligned.
const char* typeCategory(const MDLTypeBase* type)
{
    if (dynamic_cast<const MDLTypeEnum*>(type))
        return "[Enum   ]";
    if (dynamic_cast<const MDLTypeStruct*>(type))
        return "[Struct ]";
    if (dynamic_cast<const MDLTypeAtomic*>(type))
        return "[Atomic ]";
    return "[Unknown]";
}

// Writes one type, then its struct members (by calling itself one tab deeper) or its enumerators.
// A type of the module itself comes with an empty name and width 0 and so gets no leading name
// column; a member gets its name padded to the longest among its siblings.
void dumpTypeBlock(std::ostream& out, const MDLTypeBase* type, const std::string& name, int indent, std::size_t width)
{
    const std::string tabs(std::size_t(indent), '\t');
    out << tabs;
    // With members "x" and "offset" the width is 6, so "x" is followed by 5 blanks and the
    // separating one. The comparison keeps the unsigned subtraction from wrapping when the width
    // is smaller than the name.
    if (!name.empty())
        out << name << std::string(width > name.size() ? width - name.size() : 0, ' ') << ' ';
    out << typeCategory(type) << '\t' << (type ? type->getName() : std::string()) << '\t' << name << std::endl;
    if (const auto* structType = dynamic_cast<const MDLTypeStruct*>(type)) {
        // The longest name has to be known before the first member is written, hence two passes
        // over the fields.
        std::size_t memberWidth = 0;
        for (const MDLTypeStruct::Field& field : structType->getFields())
            memberWidth = std::max(memberWidth, field.name.size());
        for (const MDLTypeStruct::Field& field : structType->getFields())
            dumpTypeBlock(out, field.type.get(), field.name, indent + 1, memberWidth);
    } else if (const auto* enumType = dynamic_cast<const MDLTypeEnum*>(type)) {
        // An enumerator "a" at index 0 with value 5 reads "[0](5) = a", one tab deeper than its
        // type.
        for (const MDLTypeEnum::Enumerator& value : enumType->getEnumerators())
            out << tabs << '\t' << '[' << std::uint32_t(value.index) << "](" << value.value << ") = " << value.name
                << std::endl;
    }
}

// Writes one "[[name(arguments)]]" line per annotation, and nothing without a controller.
void dumpAnnotations(std::ostream& out, const AnnotationsController* annotations)
{
    if (!annotations)
        return;
    std::vector<std::string> names;
    annotations->getAnnotationNames(names);
    for (const std::string& name : names) {
        // The signature is cut off for display only; the argument lookups below need the name
        // exactly as the controller listed it.
        out << std::string(19, ' ') << "[[" << toDBName(removeSignature(toDBName(name))) << '(';
        const int count = annotations->getAnnotationArgumentCount(name);
        for (int i = 0; i < count; ++i) {
            const std::shared_ptr<Data> value = annotations->getAnnotationArgument(name, i);
            // The comma precedes every argument but the first, and a missing value keeps its place
            // as "NULL": "1,NULL,3".
            out << (i > 0 ? "," : "") << (value ? value->toString() : std::string("NULL"));
        }
        out << ")]]" << std::endl;
    }
}

// Writes each parameter with its simple type name, default, full type name and modifier, followed
// by its own annotations. A parameter without type has empty type names and counts as "AUTO".
void dumpParameters(std::ostream& out, const ElementParametersController* parameters)
{
    if (!parameters)
        return;
    for (const std::shared_ptr<ElementParameter>& parameter : parameters->getParameterTable()) {
        if (!parameter)
            continue;
        const std::string typeName = parameter->getType() ? parameter->getType()->getName() : std::string();
        out << "         \t   " << getSimpleName(typeName) << ' ' << parameter->getName();
        // The default of a struct parameter is neither read nor written; the test on the type
        // comes first so that the lookup is skipped altogether.
        const std::shared_ptr<Data> value = std::dynamic_pointer_cast<MDLTypeStruct>(parameter->getType())
                                                ? nullptr
                                                : parameters->getDefaultValue(parameter->getName());
        if (value)
            out << " = " << value->toString();
        out << " (" << typeName << ") [";
        writeModifierName(out, parameter->getType() ? parameter->getType()->getModifier() : 0);
        out << ']' << std::endl;
        dumpAnnotations(out, parameter->getAnnotationsController().get());
    }
}

// A definition without return type is written as returning "void" with the modifier "AUTO".
void dumpDefinitionLine(std::ostream& out, const Definition& definition)
{
    const std::shared_ptr<MDLTypeBase>& returnType = definition.getReturnDesc().type;
    out << (definition.isExported() ? "[EXPOSED]" : "[       ]") << '\t' << definition.getDBName() << "\t(=>"
        << (returnType ? returnType->getName() : std::string("void")) << " [";
    writeModifierName(out, returnType ? returnType->getModifier() : 0);
    out << "])" << std::endl;
}

void dumpDefinitionBlock(std::ostream& out, const Definition& definition)
{
    dumpDefinitionLine(out, definition);
    dumpAnnotations(out, definition.getAnnotationsController().get());
    dumpParameters(out, definition.getParametersController().get());
}

// A template because the lists of functions and materials hold different pointer types; null
// entries are skipped.
template <typename List>
void dumpDefinitionBlocks(std::ostream& out, const List& definitions)
{
    for (const auto& definition : definitions)
        if (definition)
            dumpDefinitionBlock(out, *definition);
}

} // namespace

// The dumper shares ownership of the module but only borrows the context, which has to outlive it.
// The module must not be null, as both reports dereference it at once.
ModuleDumper::ModuleDumper(Context* sdkContext, std::shared_ptr<MDLModule> described)
    : context(sdkContext), module(std::move(described))
{
}

void ModuleDumper::dump(std::ostream& out) const
{
    writeModuleLine(out, *module);
    writeHeading(out, majorSeparator, "Types");
    for (const std::shared_ptr<MDLTypeBase>& type : module->getTypes())
        dumpTypeBlock(out, type.get(), std::string(), 0, 0);

    writeHeading(out, majorSeparator, "Functions");
    // Ordinary functions are written at once, the two groups of operators after them.
    std::vector<std::shared_ptr<FunctionDefinition>> selectors;
    std::vector<std::shared_ptr<FunctionDefinition>> versioned;
    for (const std::shared_ptr<FunctionDefinition>& function : module->getFunctionDefinitions()) {
        if (!function)
            continue;
        // The order decides for a function that is both: a field access goes to the selectors,
        // whatever its suffix.
        if (function->isFieldAccess())
            selectors.push_back(function);
        else if (function->hasVersionSuffix())
            versioned.push_back(function);
        else
            dumpDefinitionBlock(out, *function);
    }
    // Both group headings are written even when their group is empty.
    writeHeading(out, minorSeparator, "    Selectors (operator.)");
    dumpDefinitionBlocks(out, selectors);
    writeHeading(out, minorSeparator, "    Versionned (operator$<major>.<minor>)");
    dumpDefinitionBlocks(out, versioned);

    writeHeading(out, majorSeparator, "Materials");
    dumpDefinitionBlocks(out, module->getMaterialDefinitions());
}

// Writes a line for every ordered pair of different named types, as a conversion one way says
// nothing about the way back: 3 types give 6 lines. Without function definitions each line ends in
// "n/a".
void ModuleDumper::dumpConversions(std::ostream& out) const
{
    writeModuleLine(out, *module);
    writeHeading(out, majorSeparator, "Conversion Constructors");
    const std::shared_ptr<FunctionDefinitionMgr> functions = context ? context->getFunctionDefinitionMgr() : nullptr;
    const MDLModule::TypeList types = module->getTypes();
    for (const std::shared_ptr<MDLTypeBase>& from : types) {
        if (!from || simpleTypeName(*from).empty())
            continue;
        for (const std::shared_ptr<MDLTypeBase>& to : types) {
            // The pointers are compared, so a type is left out only against its own object, not
            // against another of the same name.
            if (!to || to == from || simpleTypeName(*to).empty())
                continue;
            const std::shared_ptr<FunctionDefinition> constructor =
                functions ? functions->getConversionConstructor(*from, *to) : nullptr;
            out << simpleTypeName(*from) << "\t--> " << simpleTypeName(*to) << "\t: "
                << (constructor ? constructor->getDBName() : std::string("n/a")) << std::endl;
        }
    }
}

} // namespace Zelk::IRay
