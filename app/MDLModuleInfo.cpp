#include "app/MDLModuleInfo.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <QJsonArray>

#include <memory>
#include <optional>
#include <vector>

namespace Vornik {

using namespace Zelk::IRay;

std::string typeModifierText(int flags)
{
    if (flags == 0)
        return "auto";
    std::string text;
    if (flags & Type::Uniform)
        text += "uniform";
    if (flags & Type::Varying) {
        if (!text.empty())
            text += ';';
        text += "varying";
    }
    return text;
}

MDLModuleInfo::MDLModuleInfo(Context* sdkContext, MDLModule* described) : context(sdkContext), module(described) {}

namespace {

std::string typeName(const std::shared_ptr<Type>& type)
{
    return type ? type->getName() : std::string();
}

// A resource whose file is missing or unusable names no element: it is described by the path
// its module wrote, as other consumers describe it.
std::string valueText(const std::shared_ptr<Data>& value)
{
    if (const auto reference = std::dynamic_pointer_cast<MDLReference>(value); reference && reference->getText().empty())
        return reference->getFilePath();
    return value ? value->toString() : "NULL";
}

// ---------------------------------------------------------------- text form

const std::string rulerA(56, '=');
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

void appendTypeLines(std::list<std::string>& lines, const std::shared_ptr<Type>& type, const std::string& name, int depth)
{
    const std::string indent(std::size_t(depth), '\t');
    const auto enumType = std::dynamic_pointer_cast<MDLTypeEnum>(type);
    const auto structType = std::dynamic_pointer_cast<MDLTypeStruct>(type);
    const char* label = enumType ? "Enum   " : structType ? "Struct " : std::dynamic_pointer_cast<MDLTypeAtomic>(type) ? "Atomic " : "Unknown";
    lines.push_back(indent + "[" + label + "]\t" + typeName(type) + "\t" + name);
    if (structType)
        for (const MDLTypeStruct::Field& field : structType->getFields())
            appendTypeLines(lines, field.type, field.name, depth + 1);
    if (enumType)
        for (const MDLTypeEnum::Enumerator& enumerator : enumType->getEnumerators())
            lines.push_back(indent + "\t" + enumerator.name + " = " + std::to_string(enumerator.value));
}

void appendAnnotationLines(std::list<std::string>& lines, const AnnotationsController* annotations)
{
    if (!annotations)
        return;
    std::vector<std::string> names;
    annotations->getAnnotationNames(names);
    for (const std::string& name : names) {
        std::string line = std::string(19, ' ').append("[[").append(toDBName(removeSignature(toDBName(name)))).append("(");
        const int count = annotations->getAnnotationArgumentCount(name);
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                line += ',';
            line += valueText(annotations->getAnnotationArgument(name, i));
        }
        lines.push_back(line + ")]]");
    }
}

void appendParameterLines(std::list<std::string>& lines, const ParametersController* parameters)
{
    if (!parameters)
        return;
    for (const std::shared_ptr<Parameter>& parameter : parameters->getParameterTable()) {
        if (!parameter)
            continue;
        const std::string name = typeName(parameter->getType());
        std::string line = std::string(9, ' ') + "\t   " + getSimpleName(name) + " " + parameter->getName();
        std::shared_ptr<Data> value;
        if (!std::dynamic_pointer_cast<MDLTypeStruct>(parameter->getType()) && parameters->getDefaultValue(parameter->getName(), value))
            line += " = " + valueText(value);
        const int modifier = parameter->getType() ? parameter->getType()->getModifier() : 0;
        lines.push_back(line + " (" + name + ") [" + typeModifierText(modifier) + "]");
        appendAnnotationLines(lines, parameter->getAnnotationsController().get());
    }
}

void appendDefinitionLine(std::list<std::string>& lines, const std::string& dbName, const DefinitionDetails& details)
{
    const std::string returnName = details.returnType ? details.returnType->getName() : "void";
    const int modifier = details.returnType ? details.returnType->getModifier() : 0;
    lines.push_back(std::string(details.exported ? "[EXPOSED]" : "[       ]") + "\t" + dbName + "\t(=>" + returnName + " [" +
                    typeModifierText(modifier) + "])");
}

void appendDefinitionBlock(std::list<std::string>& lines, const std::string& dbName, const DefinitionDetails& details)
{
    appendDefinitionLine(lines, dbName, details);
    appendAnnotationLines(lines, details.annotations.get());
    appendParameterLines(lines, details.parameters.get());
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

void setArrayIfAny(QJsonObject& object, const QString& key, const QJsonArray& array)
{
    if (!array.isEmpty())
        object.insert(key, array);
}

void typeToJson(QJsonObject& object, const std::shared_ptr<Type>& type);

void compoundToJson(QJsonObject& details, const std::shared_ptr<Type>& componentType, std::optional<std::uint64_t> count,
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
QString typeKindToJson(QJsonObject& details, const std::shared_ptr<Type>& type)
{
    if (std::dynamic_pointer_cast<MDLTypeAtomic>(type))
        return QStringLiteral("atomic");
    if (const auto enumType = std::dynamic_pointer_cast<MDLTypeEnum>(type)) {
        enumeratorsToJson(details, *enumType);
        return QStringLiteral("enum");
    }
    if (const auto compound = std::dynamic_pointer_cast<MDLTypeCompound>(type)) {
        if (const auto array = std::dynamic_pointer_cast<MDLTypeArray>(type)) {
            const bool deferred = array->isDeferredSize();
            compoundToJson(details, array->getElementType(),
                           deferred ? std::nullopt : std::optional<std::uint64_t>(array->getSize()), nullptr);
            details.insert(QStringLiteral("is_deferred_size"), deferred ? QStringLiteral("true") : QStringLiteral("false"));
            if (!array->getSizeSymbol().empty())
                details.insert(QStringLiteral("size_identifier"), qText(array->getSizeSymbol()));
            return QStringLiteral("array");
        }
        if (std::dynamic_pointer_cast<MDLTypeColor>(type)) {
            compoundToJson(details, compound->getMemberType(0), compound->getSize(), nullptr);
            return QStringLiteral("color");
        }
        if (const auto matrix = std::dynamic_pointer_cast<MDLTypeMatrix>(type)) {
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
        compoundToJson(details, nullptr, compound->getSize(), compound.get());
        return QStringLiteral("compound");
    }
    if (std::dynamic_pointer_cast<MDLTypeReference>(type)) {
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

void typeToJson(QJsonObject& object, const std::shared_ptr<Type>& type)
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

void typeReferenceToJson(QJsonObject& object, const std::shared_ptr<Type>& type)
{
    if (!type)
        return;
    object.insert(QStringLiteral("type_mdl_name"), qText(getSimpleName(type->getName())));
    object.insert(QStringLiteral("type_mdl_path"), qText(type->getName()));
    object.insert(QStringLiteral("type_modifier"), qText(typeModifierText(type->getModifier())));
}

void returnDescToJson(QJsonObject& object, const std::shared_ptr<Type>& type)
{
    QJsonObject description;
    typeReferenceToJson(description, type);
    object.insert(QStringLiteral("return_desc"), description);
}

void annotationsToJson(QJsonObject& object, const AnnotationsController* annotations)
{
    if (!annotations)
        return;
    std::vector<std::string> names;
    annotations->getAnnotationNames(names);
    QJsonArray list;
    for (const std::string& name : names) {
        QJsonArray arguments;
        const int count = annotations->getAnnotationArgumentCount(name);
        for (int i = 0; i < count; ++i) {
            QJsonObject argument{{QStringLiteral("name"), qText(annotations->getAnnotationArgumentName(name, i))}};
            if (const std::shared_ptr<Data> value = annotations->getAnnotationArgument(name, i)) {
                argument.insert(QStringLiteral("value"), qText(valueText(value)));
                argument.insert(QStringLiteral("value_type_mdl_path"), qText(typeName(value->getType())));
            }
            arguments.append(argument);
        }
        QJsonObject annotation{{QStringLiteral("parameters"), arguments}};
        setMdlPath(annotation, toDBName(name));
        list.append(annotation);
    }
    setArrayIfAny(object, QStringLiteral("annotations"), list);
}

void parameterToJson(QJsonObject& object, const ParametersController& parameters, const Parameter& parameter)
{
    std::shared_ptr<Data> value;
    if (!parameters.getParameterValue(parameter.getName(), value))
        parameters.getDefaultValue(parameter.getName(), value);
    object.insert(QStringLiteral("name"), qText(parameter.getName()));
    typeReferenceToJson(object, parameter.getType());
    if (value) {
        object.insert(QStringLiteral("default_value"), qText(valueText(value)));
        object.insert(QStringLiteral("default_value_type"), qText(typeName(value->getType())));
    }
    annotationsToJson(object, parameter.getAnnotationsController().get());
}

void parametersToJson(QJsonObject& object, const ParametersController* parameters)
{
    if (!parameters)
        return;
    QJsonArray list;
    for (const std::shared_ptr<Parameter>& parameter : parameters->getParameterTable()) {
        if (!parameter)
            continue;
        QJsonObject entry;
        parameterToJson(entry, *parameters, *parameter);
        list.append(entry);
    }
    setArrayIfAny(object, QStringLiteral("parameters"), list);
}

void definitionToJson(QJsonObject& object, const std::string& dbName, const DefinitionDetails& details)
{
    setMdlPath(object, dbName);
    returnDescToJson(object, details.returnType);
    annotationsToJson(object, details.annotations.get());
    parametersToJson(object, details.parameters.get());
}

void functionDefinitionToJson(QJsonObject& object, const std::string& dbName, const DefinitionDetails& details)
{
    if (!details.exported || details.arrayConstructor)
        return;
    definitionToJson(object, dbName, details);
    object.insert(QStringLiteral("is_selector"), details.fieldAccess ? QStringLiteral("true") : QStringLiteral("false"));
}

void materialDefinitionToJson(QJsonObject& object, const std::string& dbName, const DefinitionDetails& details)
{
    if (details.exported)
        definitionToJson(object, dbName, details);
}

// One entry per non-empty definition of the list, in the list's order.
template <typename List, typename Describe>
QJsonArray definitionsToJson(Context* context, const List& definitions, Describe describe)
{
    QJsonArray array;
    for (const auto& definition : definitions) {
        if (!definition)
            continue;
        QJsonObject object;
        describe(object, definition->getDBName(), DefinitionDetails::read(context, definition->getDBName()));
        array.append(object);
    }
    return array;
}

} // namespace

void MDLModuleInfo::toText(std::list<std::string>& lines) const
{
    lines.push_back("Module: " + module->getDBName() + " " + (module->isStandardModule() ? "[STANDARD]" : ""));
    appendSection(lines, rulerA, "Types");
    for (const std::shared_ptr<Type>& type : module->getTypes())
        if (type)
            appendTypeLines(lines, type, std::string(), 0);

    appendSection(lines, rulerA, "Functions");
    std::list<std::string> selectors;
    for (const auto& function : module->getFunctionDefinitions()) {
        if (!function)
            continue;
        const DefinitionDetails details = DefinitionDetails::read(context, function->getDBName());
        appendDefinitionBlock(details.fieldAccess ? selectors : lines, function->getDBName(), details);
    }
    appendSection(lines, rulerB, "    Selectors (operator.)");
    lines.splice(lines.end(), selectors);

    appendSection(lines, rulerA, "Materials");
    for (const auto& material : module->getMaterialDefinitions())
        if (material)
            appendDefinitionBlock(lines, material->getDBName(), DefinitionDetails::read(context, material->getDBName()));
}

QJsonObject MDLModuleInfo::toJson() const
{
    QJsonObject object;
    setMdlPath(object, module->getDBName());
    QJsonArray types;
    for (const std::shared_ptr<Type>& type : module->getTypes()) {
        if (!type)
            continue;
        QJsonObject entry;
        typeToJson(entry, type);
        types.append(entry);
    }
    setArrayIfAny(object, QStringLiteral("types"), types);
    setArrayIfAny(object, QStringLiteral("functions"),
                  definitionsToJson(context, module->getFunctionDefinitions(), functionDefinitionToJson));
    setArrayIfAny(object, QStringLiteral("materials"),
                  definitionsToJson(context, module->getMaterialDefinitions(), materialDefinitionToJson));
    return object;
}

} // namespace Vornik
