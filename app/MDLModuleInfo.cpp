/*
 * Describes one MDL module, its types, functions and materials, either as readable text lines or
 * as a JSON document. Both forms walk the module's lists, read each definition's details by its DB
 * name and then its parameters, sharing one Reading per run so that converted types carry over
 * from one definition to the next. The text form appends finished lines to the caller's list. The
 * JSON form builds a small object tree per array element and appends its text to one byte array,
 * so toJson() and its helpers place the commas, the indentation and the outer braces themselves.
 */
#include "app/MDLModuleInfo.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Vornik {

using namespace Zelk::IRay;

// No flags give "auto" and both flags give "uniform;varying". A value with neither of the two bits
// but some other one set gives an empty string, not "auto".
std::string typeModifierText(int flags)
{
    if (flags == 0)
        return "auto";
    std::string text;
    if (flags & MDLTypeBase::Uniform)
        text += "uniform";
    if (flags & MDLTypeBase::Varying) {
        if (!text.empty())
            text += ';';
        text += "varying";
    }
    return text;
}

// toText() and toJson() dereference the module without a check, so it must be non-null and still
// alive when they run.
MDLModuleInfo::MDLModuleInfo(Context* sdkContext, MDLModule* described) : context(sdkContext), module(described) {}

namespace {

std::string typeName(const std::shared_ptr<MDLTypeBase>& type)
{
    return type ? type->getName() : std::string();
}

// A resource whose file is missing or unusable names no element: it is described by the path
// its module wrote, as other consumers describe it.
std::string valueText(const std::shared_ptr<Data>& value)
{
    // A null value fails the cast as well and falls through to "NULL". The path is used only when
    // the reference's own text is empty.
    if (const auto reference = std::dynamic_pointer_cast<MDLReference>(value); reference && reference->getText().empty())
        return reference->getFilePath();
    return value ? value->toString() : "NULL";
}

// The definition's own annotations as records; an annotation named twice shows the first
// one's arguments both times, as the controller answers by name.
AnnotationList annotationsOf(const AnnotationsController* annotations)
{
    AnnotationList list;
    if (!annotations)
        return list;
    std::vector<std::string> names;
    annotations->getAnnotationNames(names);
    for (const std::string& name : names) {
        // The record carries the toDBName() form of the name, while the controller is asked with
        // the name exactly as it listed it; mixing the two up could make the lookups below miss.
        AnnotationDesc annotation{toDBName(name), {}};
        const int count = annotations->getAnnotationArgumentCount(name);
        for (int i = 0; i < count; ++i)
            annotation.arguments.push_back(
                {annotations->getAnnotationArgumentName(name, i), annotations->getAnnotationArgument(name, i)});
        list.push_back(std::move(annotation));
    }
    return list;
}

// Every parameter as read in one transaction, its annotations answered by name as the
// definition's are: a second annotation of one name shows the first one's arguments.
// What the description of one module reads through: the context, and the types converted
// so far.
struct Reading
{
    Context* context;
    // Handed to each readParameterDetails() call of a run, so it grows from definition to
    // definition and must live as long as the run.
    ConvertedTypes types;
};

std::vector<ParameterDetails> describedParameters(Reading& reading, const std::string& dbName)
{
    std::vector<ParameterDetails> parameters = readParameterDetails(reading.context, dbName, &reading.types);
    for (ParameterDetails& parameter : parameters) {
        // Maps a name to the arguments of its first annotation. emplace() leaves an existing entry
        // alone, so for a(1), b(2), a(3) the third one finds the first and becomes a(1). The
        // pointers stay valid because no annotation is added or removed during the loop, and the
        // map starts afresh for each parameter.
        std::map<std::string, const std::list<AnnotationArgument>*> first;
        for (AnnotationDesc& annotation : parameter.annotations)
            if (const auto [at, added] = first.emplace(annotation.name, &annotation.arguments); !added)
                annotation.arguments = *at->second;
    }
    return parameters;
}

// ---------------------------------------------------------------- text form

const std::string rulerA(56, '=');
// 28 signs with a space between neighbours: 1 + 27 * 2 = 55 characters, one fewer than rulerA.
const std::string rulerB = [] {
    std::string ruler = "=";
    for (int i = 1; i < 28; ++i)
        ruler += " =";
    return ruler;
}();

void appendSection(std::list<std::string>& lines, const std::string& ruler, const std::string& title)
{
    lines.push_back(ruler);
    lines.push_back(title);
    lines.push_back(ruler);
}

// Writes one line for the type and recurses into struct fields one tab deeper, so a field x of
// type float in a top-level struct gives a tab, "[Atomic ]", "float" and "x". Enumerators are
// plain lines one tab deeper, not types of their own.
void appendTypeLines(std::list<std::string>& lines, const std::shared_ptr<MDLTypeBase>& type, const std::string& name, int depth)
{
    const std::string indent(std::size_t(depth), '\t');
    const auto enumType = std::dynamic_pointer_cast<MDLTypeEnum>(type);
    const auto structType = std::dynamic_pointer_cast<MDLTypeStruct>(type);
    // The labels are padded to seven characters so that the columns line up. A type that is none
    // of the three, or a field without a type, is shown as "Unknown".
    const char* label = enumType ? "Enum   " : structType ? "Struct " : std::dynamic_pointer_cast<MDLTypeAtomic>(type) ? "Atomic " : "Unknown";
    lines.push_back(indent + "[" + label + "]\t" + typeName(type) + "\t" + name);
    if (structType)
        for (const MDLTypeStruct::Field& field : structType->getFields())
            appendTypeLines(lines, field.type, field.name, depth + 1);
    if (enumType)
        for (const MDLTypeEnum::Enumerator& enumerator : enumType->getEnumerators())
            lines.push_back(indent + "\t" + enumerator.name + " = " + std::to_string(enumerator.value));
}

void appendAnnotationLines(std::list<std::string>& lines, const AnnotationList& annotations)
{
    for (const AnnotationDesc& annotation : annotations) {
        // Arguments 1 and 2 give 19 spaces and then [[name(1,2)]]; with no arguments the round
        // brackets stay, as in [[name()]]. Only argument values are printed here, while the JSON
        // form also gives their names.
        std::string line = std::string(19, ' ').append("[[").append(toDBName(removeSignature(annotation.name))).append("(");
        bool first = true;
        for (const AnnotationArgument& argument : annotation.arguments) {
            if (!first)
                line += ',';
            line += valueText(argument.value);
            first = false;
        }
        lines.push_back(line + ")]]");
    }
}

void appendParameterLines(std::list<std::string>& lines, const std::vector<ParameterDetails>& parameters)
{
    for (const ParameterDetails& parameter : parameters) {
        const std::string name = typeName(parameter.type);
        std::string line = std::string(9, ' ') + "\t   " + getSimpleName(name) + " " + parameter.name;
        // A struct parameter's default is left out of the text; parameterToJson() does write it.
        if (!std::dynamic_pointer_cast<MDLTypeStruct>(parameter.type) && parameter.defaultValue)
            line += " = " + valueText(parameter.defaultValue);
        lines.push_back(line + " (" + name + ") [" + typeModifierText(parameter.type->getModifier()) + "]");
        appendAnnotationLines(lines, parameter.annotations);
    }
}

void appendDefinitionLine(std::list<std::string>& lines, const std::string& dbName, const DefinitionDetails& details)
{
    // A definition without a return type reads as "(=>void [auto])", since modifier 0 is spelled
    // "auto".
    const std::string returnName = details.returnType ? details.returnType->getName() : "void";
    const int modifier = details.returnType ? details.returnType->getModifier() : 0;
    lines.push_back(std::string(details.exported ? "[EXPOSED]" : "[       ]") + "\t" + dbName + "\t(=>" + returnName + " [" +
                    typeModifierText(modifier) + "])");
}

void appendDefinitionBlock(Reading& reading, std::list<std::string>& lines, const std::string& dbName,
                           const DefinitionDetails& details)
{
    appendDefinitionLine(lines, dbName, details);
    appendAnnotationLines(lines, annotationsOf(details.annotations.get()));
    appendParameterLines(lines, describedParameters(reading, dbName));
}

// ---------------------------------------------------------------- JSON form

QString qText(const std::string& text)
{
    return QString::fromStdString(text);
}

void setMdlPath(QJsonObject& object, const std::string& path)
{
    object.insert(QStringLiteral("mdl_path"), qText(path));
}

// An empty array leaves its key out altogether, so a reader of the JSON must take a missing
// "annotations", "parameters", "enumerators" or "struct_members" as an empty list.
void setArrayIfAny(QJsonObject& object, const QString& key, const QJsonArray& array)
{
    if (!array.isEmpty())
        object.insert(key, array);
}

// Declared ahead because typeToJson() and compoundToJson() call each other, by way of
// typeKindToJson(), when a compound lists its members' types.
void typeToJson(QJsonObject& object, const std::shared_ptr<MDLTypeBase>& type);

// Writes what the array, color, matrix, vector and plain compound kinds share. A missing count or
// component type drops its key, though the "compound" object itself is written even when empty.
// Counts go out as decimal text, "3" rather than 3, so a reader has to parse them. `otherCompound`
// is given only when the members may differ in type and each needs its own entry.
void compoundToJson(QJsonObject& details, const std::shared_ptr<MDLTypeBase>& componentType, std::optional<std::uint64_t> count,
                    const MDLTypeCompound* otherCompound)
{
    QJsonObject compound;
    if (count)
        compound.insert(QStringLiteral("component_count"), QString::number(*count));
    if (componentType)
        compound.insert(QStringLiteral("component_mdl_path"), qText(componentType->getName()));
    details.insert(QStringLiteral("compound"), compound);
    if (!otherCompound)
        return;
    QJsonArray components;
    for (std::uint64_t i = 0; i < otherCompound->getSize(); ++i) {
        QJsonObject component;
        // A member without a type leaves an empty object, so the position in "component_types"
        // still equals the member's index.
        typeToJson(component, otherCompound->getMemberType(std::int32_t(i)));
        components.append(component);
    }
    details.insert(QStringLiteral("component_types"), components);
}

void enumeratorsToJson(QJsonObject& details, const MDLTypeEnum& type)
{
    QJsonArray enumerators;
    for (const MDLTypeEnum::Enumerator& enumerator : type.getEnumerators())
        enumerators.append(QJsonObject{{QStringLiteral("name"), qText(enumerator.name)},
                                       {QStringLiteral("value"), QString::number(enumerator.value)}});
    setArrayIfAny(details, QStringLiteral("enumerators"), enumerators);
}

// Members name their type by path only and are not expanded, unlike in the text form, which
// follows nested structs. A member without a type keeps its name.
void structMembersToJson(QJsonObject& details, const MDLTypeStruct& type)
{
    QJsonArray members;
    for (const MDLTypeStruct::Field& field : type.getFields()) {
        QJsonObject member{{QStringLiteral("name"), qText(field.name)}};
        if (field.type)
            member.insert(QStringLiteral("type_mdl_path"), qText(field.type->getName()));
        members.append(member);
    }
    setArrayIfAny(details, QStringLiteral("struct_members"), members);
}

QString textureShapeText(std::int32_t shape)
{
    switch (shape) {
    case MDLTypeTextureReference::Shape2D:
    case MDLTypeTextureReference::Shape3D:
        return QStringLiteral("2d");
    case MDLTypeTextureReference::ShapeCube:
        return QStringLiteral("cube");
    case MDLTypeTextureReference::ShapePtex:
        return QStringLiteral("ptex");
    default:
        return QStringLiteral("unknown");
    }
}

// The kind's name; fills the details object of that kind.
QString typeKindToJson(QJsonObject& details, const std::shared_ptr<MDLTypeBase>& type)
{
    if (std::dynamic_pointer_cast<MDLTypeAtomic>(type))
        return QStringLiteral("atomic");
    if (const auto enumType = std::dynamic_pointer_cast<MDLTypeEnum>(type)) {
        enumeratorsToJson(details, *enumType);
        return QStringLiteral("enum");
    }
    // The specific compounds are tried first and the plain one comes last, since every type that
    // reaches this block would match it. A new compound kind needs its test before that last case,
    // or it is reported as "compound".
    if (const auto compound = std::dynamic_pointer_cast<MDLTypeCompound>(type)) {
        if (const auto array = std::dynamic_pointer_cast<MDLTypeArray>(type)) {
            const bool deferred = array->isDeferredSize();
            // A fixed array of four floats gives component_count "4" and is_deferred_size "false";
            // a deferred one has no count yet, so that key is missing and the flag reads "true".
            // The flags are text too, not JSON booleans.
            compoundToJson(details, array->getElementType(),
                           deferred ? std::nullopt : std::optional<std::uint64_t>(array->getSize()), nullptr);
            details.insert(QStringLiteral("is_deferred_size"), deferred ? QStringLiteral("true") : QStringLiteral("false"));
            if (!array->getSizeSymbol().empty())
                details.insert(QStringLiteral("size_identifier"), qText(array->getSizeSymbol()));
            return QStringLiteral("array");
        }
        if (std::dynamic_pointer_cast<MDLTypeColor>(type)) {
            // The type of member 0 stands for all the components, so only that one path is
            // written, beside the count.
            compoundToJson(details, compound->getMemberType(0), compound->getSize(), nullptr);
            return QStringLiteral("color");
        }
        if (const auto matrix = std::dynamic_pointer_cast<MDLTypeMatrix>(type)) {
            // No component count for a matrix: its size is given by the row and column counts
            // below.
            compoundToJson(details, matrix->getMemberType(0), std::nullopt, nullptr);
            details.insert(QStringLiteral("row_count"), QString::number(matrix->getRows()));
            details.insert(QStringLiteral("column_count"), QString::number(matrix->getColumns()));
            return QStringLiteral("matrix");
        }
        if (const auto structType = std::dynamic_pointer_cast<MDLTypeStruct>(type)) {
            structMembersToJson(details, *structType);
            return QStringLiteral("struct");
        }
        if (std::dynamic_pointer_cast<MDLTypeVector>(type)) {
            compoundToJson(details, compound->getMemberType(0), compound->getSize(), nullptr);
            return QStringLiteral("vector");
        }
        // Nothing is known here about a common component type, so none is passed and the compound
        // itself goes along to have each member described.
        compoundToJson(details, nullptr, compound->getSize(), compound.get());
        return QStringLiteral("compound");
    }
    if (std::dynamic_pointer_cast<MDLTypeReference>(type)) {
        // As with the compounds, the narrower kinds come first: a resource is also a reference, so
        // testing in the other order would report each of these as "reference".
        if (std::dynamic_pointer_cast<MDLTypeResource>(type)) {
            if (std::dynamic_pointer_cast<MDLTypeLightProfileReference>(type))
                return QStringLiteral("light_profile");
            if (std::dynamic_pointer_cast<MDLTypeBSDFMeasurementReference>(type))
                return QStringLiteral("bsdf_measurement");
            if (const auto texture = std::dynamic_pointer_cast<MDLTypeTextureReference>(type)) {
                details.insert(QStringLiteral("shape"), textureShapeText(texture->getShape()));
                return QStringLiteral("texture");
            }
            return QStringLiteral("resource");
        }
        return QStringLiteral("reference");
    }
    if (std::dynamic_pointer_cast<MDLTypeCall>(type))
        return QStringLiteral("call");
    if (std::dynamic_pointer_cast<MDLTypeParameterReference>(type))
        return QStringLiteral("param_reference");
    return QStringLiteral("unknown");
}

// The kind serves twice, as the value of "type" and as the key of the details: a cube texture
// gives "type": "texture" and "texture": {"shape": "cube"}. A kind without details, such as
// "atomic", has just the first. A null type leaves the object untouched.
void typeToJson(QJsonObject& object, const std::shared_ptr<MDLTypeBase>& type)
{
    if (!type)
        return;
    setMdlPath(object, type->getName());
    QJsonObject details;
    const QString kind = typeKindToJson(details, type);
    object.insert(QStringLiteral("type"), kind);
    if (!details.isEmpty())
        object.insert(kind, details);
}

// Refers to a type by name, path and modifier without describing it; the full descriptions stand
// in the document's "types" array, for the types the module lists there.
void typeReferenceToJson(QJsonObject& object, const std::shared_ptr<MDLTypeBase>& type)
{
    if (!type)
        return;
    object.insert(QStringLiteral("type_mdl_name"), qText(getSimpleName(type->getName())));
    object.insert(QStringLiteral("type_mdl_path"), qText(type->getName()));
    object.insert(QStringLiteral("type_modifier"), qText(typeModifierText(type->getModifier())));
}

// "return_desc" is written in any case: a definition without a return type gets an empty object,
// where the text form says "void".
void returnDescToJson(QJsonObject& object, const std::shared_ptr<MDLTypeBase>& type)
{
    QJsonObject description;
    typeReferenceToJson(description, type);
    object.insert(QStringLiteral("return_desc"), description);
}

void annotationsToJson(QJsonObject& object, const AnnotationList& annotations)
{
    QJsonArray list;
    for (const AnnotationDesc& annotation : annotations) {
        QJsonArray arguments;
        for (const AnnotationArgument& argument : annotation.arguments) {
            QJsonObject entry{{QStringLiteral("name"), qText(argument.name)}};
            // An argument without a value keeps its name and drops both value keys, while the text
            // form prints "NULL" for it.
            if (argument.value) {
                entry.insert(QStringLiteral("value"), qText(valueText(argument.value)));
                entry.insert(QStringLiteral("value_type_mdl_path"), qText(typeName(argument.value->getType())));
            }
            arguments.append(entry);
        }
        // Unlike most lists here, this one is written even when empty, so an annotation without
        // arguments has "parameters": [].
        QJsonObject entry{{QStringLiteral("parameters"), arguments}};
        setMdlPath(entry, annotation.name);
        list.append(entry);
    }
    setArrayIfAny(object, QStringLiteral("annotations"), list);
}

void parameterToJson(QJsonObject& object, const ParameterDetails& parameter)
{
    object.insert(QStringLiteral("name"), qText(parameter.name));
    typeReferenceToJson(object, parameter.type);
    // A parameter without a default lacks both keys, which sets it apart from one whose default is
    // an empty text.
    if (parameter.defaultValue) {
        object.insert(QStringLiteral("default_value"), qText(valueText(parameter.defaultValue)));
        object.insert(QStringLiteral("default_value_type"), qText(typeName(parameter.defaultValue->getType())));
    }
    annotationsToJson(object, parameter.annotations);
}

void parametersToJson(QJsonObject& object, const std::vector<ParameterDetails>& parameters)
{
    QJsonArray list;
    for (const ParameterDetails& parameter : parameters) {
        QJsonObject entry;
        parameterToJson(entry, parameter);
        list.append(entry);
    }
    setArrayIfAny(object, QStringLiteral("parameters"), list);
}

// Expects an object still empty and a definition already chosen for output: the two callers below
// do the filtering.
void definitionToJson(Reading& reading, QJsonObject& object, const std::string& dbName, const DefinitionDetails& details)
{
    setMdlPath(object, dbName);
    returnDescToJson(object, details.returnType);
    annotationsToJson(object, annotationsOf(details.annotations.get()));
    parametersToJson(object, describedParameters(reading, dbName));
}

void functionDefinitionToJson(Reading& reading, QJsonObject& object, const std::string& dbName,
                              const DefinitionDetails& details)
{
    // Returning early leaves the object empty, but appendArray() still writes it, so a skipped
    // function appears as {} at its place in the array. The text form lists such functions in full
    // and marks the ones not exported by an empty bracket.
    if (!details.exported || details.arrayConstructor)
        return;
    definitionToJson(reading, object, dbName, details);
    object.insert(QStringLiteral("is_selector"), details.fieldAccess ? QStringLiteral("true") : QStringLiteral("false"));
}

void materialDefinitionToJson(Reading& reading, QJsonObject& object, const std::string& dbName,
                              const DefinitionDetails& details)
{
    if (details.exported)
        definitionToJson(reading, object, dbName, details);
}

// The document is written as QJsonDocument writes it indented, one element of its arrays at a
// time: the tree of a large module's whole description would take several times its text.
const QByteArray elementIndent(8, ' ');

// One element of a top-level array, indented as it stands in the document, without a line end:
// its own document's text, whose tree has gone already (a definition of many parameters is
// one large element).
void appendElement(QByteArray& json, const QByteArray& text)
{
    // `text` must end with a line end, as QJsonDocument's indented output does: the loop finds
    // each line by the '\n' after it. The break is written before each line but the first, so the
    // last one is dropped, and the caller can put a comma or the closing bracket straight after
    // the element.
    for (qsizetype from = 0; from < text.size();) {
        const qsizetype end = text.indexOf('\n', from);
        if (from > 0)
            json += '\n';
        json += elementIndent;
        json.append(text.constData() + from, end - from);
        from = end + 1;
    }
}

// Opens the top-level member `key` holding an array, after the members before it.
void openArray(QByteArray& json, const char* key)
{
    // The document starts as "{\n", two characters, so anything longer means a member stands
    // before this one and needs a comma.
    if (json.size() > 2)
        json += ",\n";
    json.append("    \"").append(key).append("\": [\n");
}

void closeArray(QByteArray& json)
{
    json += "\n    ]";
}

// One element per non-null entry of the list, in the list's order; nothing when there is none.
template <typename List, typename Describe>
void appendArray(QByteArray& json, const char* key, const List& entries, Describe describe)
{
    // The array is opened at the first non-null entry, not before the loop, so a list that is
    // empty or holds only nulls leaves no key and no stray comma.
    bool first = true;
    for (const auto& entry : entries) {
        if (!entry)
            continue;
        if (first)
            openArray(json, key);
        else
            json += ",\n";
        first = false;
        QJsonObject object;
        describe(object, entry);
        // The exchange hands the tree to a temporary document that dies at the end of this
        // statement. Passing `object` itself would keep the shared tree alive while its text is
        // copied into `json`.
        const QByteArray text = QJsonDocument(std::exchange(object, {})).toJson(QJsonDocument::Indented);
        appendElement(json, text);
    }
    if (!first)
        closeArray(json);
}

} // namespace

void MDLModuleInfo::toText(std::list<std::string>& lines) const
{
    lines.push_back("Module: " + module->getDBName() + " " + (module->isStandardModule() ? "[STANDARD]" : ""));
    appendSection(lines, rulerA, "Types");
    for (const std::shared_ptr<MDLTypeBase>& type : module->getTypes())
        if (type)
            appendTypeLines(lines, type, std::string(), 0);

    appendSection(lines, rulerA, "Functions");
    Reading reading{context, {}};
    // Selectors turn up among the other functions but have their own section after them, so their
    // lines are collected aside during the single pass and moved over once the heading is written.
    std::list<std::string> selectors;
    for (const auto& function : module->getFunctionDefinitions()) {
        if (!function)
            continue;
        const DefinitionDetails details = DefinitionDetails::read(context, function->getDBName());
        appendDefinitionBlock(reading, details.fieldAccess ? selectors : lines, function->getDBName(), details);
    }
    appendSection(lines, rulerB, "    Selectors (operator.)");
    lines.splice(lines.end(), selectors);

    appendSection(lines, rulerA, "Materials");
    for (const auto& material : module->getMaterialDefinitions())
        if (material)
            appendDefinitionBlock(reading, lines, material->getDBName(), DefinitionDetails::read(context, material->getDBName()));
}

QByteArray MDLModuleInfo::toJson() const
{
    // The members in the order of their keys, as a JSON object keeps them.
    QByteArray json = "{\n";
    Reading reading{context, {}};
    // Adapts a describing function to the two-argument form appendArray() calls, reading the
    // entry's details just before they are needed. The inner lambda holds `reading` by reference,
    // so it must not outlive this method.
    const auto definition = [&reading](auto describe) {
        return [&reading, describe](QJsonObject& object, const auto& entry) {
            describe(reading, object, entry->getDBName(), DefinitionDetails::read(reading.context, entry->getDBName()));
        };
    };
    appendArray(json, "functions", module->getFunctionDefinitions(), definition(functionDefinitionToJson));
    appendArray(json, "materials", module->getMaterialDefinitions(), definition(materialDefinitionToJson));
    // Going through QJsonDocument gets the path escaped, and the indent it gives a member is
    // already the one needed at the top level of this document.
    QJsonObject path;
    setMdlPath(path, module->getDBName());
    const QByteArray pathText = QJsonDocument(path).toJson(QJsonDocument::Indented);
    if (json.size() > 2)
        json += ",\n";
    json.append(pathText.constData() + 2, pathText.size() - 5); // its one line, without "{\n" and "\n}\n"
    appendArray(json, "types", module->getTypes(), [](QJsonObject& object, const std::shared_ptr<MDLTypeBase>& type) {
        typeToJson(object, type);
    });
    // Commas are written ahead of a member and never after one, so the document can be closed here
    // whether or not there were types.
    json += "\n}\n";
    return json;
}

} // namespace Vornik
