#include "mdl/wrapper/modules/ModuleDescription.h"

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/JsonText.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/types/MDLTypeFactory.h"
#include "mdl/wrapper/types/TypeMgr.h"
#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/QualifiedNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Zelk::IRay {

ModuleDescription::ModuleDescription(Context* sdkContext, MDLModule* described) : context(sdkContext), module(described) {}

namespace {

// What a description hands on at a time: neither form is held whole.
constexpr std::size_t pieceSize = 1 << 20;

// "uniform", "varying", both joined by ";", "auto" for none, empty for other bits only.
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

std::string typeName(const std::shared_ptr<MDLTypeBase>& type)
{
    return type ? type->getName() : std::string();
}

// A resource whose file is missing or unusable names no element: it is described by the path
// its module wrote, as other consumers describe it.
std::string valueText(const std::shared_ptr<Data>& value)
{
    if (const MDLReference* reference = value ? value->asReference() : nullptr; reference && reference->getText().empty())
        return reference->getFilePath();
    return value ? value->toString() : "NULL";
}

// An annotation named twice in one block shows the first one's arguments both times, as the
// annotations controller answers by name.
void argumentsByFirstName(AnnotationList& annotations)
{
    std::map<std::string, const std::list<AnnotationArgument>*> first;
    for (AnnotationDesc& annotation : annotations)
        if (const auto [at, added] = first.emplace(annotation.name, &annotation.arguments); !added)
            annotation.arguments = *at->second;
}

// What the description of one module reads through: the context, one transaction for all of
// its definitions, and the types converted so far: the context's, so that the types the
// module's load converted (a struct of 100,000 fields among them) are not converted again.
struct Reading
{
    explicit Reading(Context* sdkContext)
        : context(sdkContext), transaction(TransactionGuard::ofCurrentScope(sdkContext)),
          typeMgr(sdkContext ? sdkContext->getTypeMgr() : nullptr)
    {
    }
    ConvertedTypes* types() { return typeMgr ? &typeMgr->convertedTypes() : &ownTypes; }

    Context* context;
    TransactionGuard transaction;
    std::shared_ptr<TypeMgr> typeMgr;
    ConvertedTypes ownTypes;
};

// The definition as described: every block's annotations answered by name.
DefinitionDescription described(Reading& reading, const std::string& dbName)
{
    DefinitionDescription description =
        readDefinitionDescription(reading.context, reading.transaction.get(), dbName, reading.types());
    argumentsByFirstName(description.annotations);
    for (ParameterDetails& parameter : description.parameters)
        argumentsByFirstName(parameter.annotations);
    return description;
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

void appendTypeLines(std::list<std::string>& lines, const std::shared_ptr<MDLTypeBase>& type, const std::string& name, int depth)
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

void appendAnnotationLines(std::list<std::string>& lines, const AnnotationList& annotations)
{
    for (const AnnotationDesc& annotation : annotations) {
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
        if (!std::dynamic_pointer_cast<MDLTypeStruct>(parameter.type) && parameter.defaultValue)
            line += " = " + valueText(parameter.defaultValue);
        lines.push_back(line + " (" + name + ") [" + typeModifierText(parameter.type->getModifier()) + "]");
        appendAnnotationLines(lines, parameter.annotations);
    }
}

void appendDefinitionLine(std::list<std::string>& lines, const std::string& dbName, const DefinitionDescription& details)
{
    const std::string returnName = details.returnType ? details.returnType->getName() : "void";
    const int modifier = details.returnType ? details.returnType->getModifier() : 0;
    lines.push_back(std::string(details.exported ? "[EXPOSED]" : "[       ]") + "\t" + dbName + "\t(=>" + returnName + " [" +
                    typeModifierText(modifier) + "])");
}

void appendDefinitionBlock(std::list<std::string>& lines, const std::string& dbName, const DefinitionDescription& details)
{
    appendDefinitionLine(lines, dbName, details);
    appendAnnotationLines(lines, details.annotations);
    appendParameterLines(lines, details.parameters);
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

void typeToJson(QJsonObject& object, const std::shared_ptr<MDLTypeBase>& type);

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

QJsonObject structMemberToJson(const MDLTypeStruct::Field& field)
{
    QJsonObject member{{QStringLiteral("name"), qText(field.name)}};
    if (field.type)
        member.insert(QStringLiteral("type_mdl_path"), qText(field.type->getName()));
    return member;
}

void structMembersToJson(QJsonObject& details, const MDLTypeStruct& type)
{
    QJsonArray members;
    for (const MDLTypeStruct::Field& field : type.getFields())
        members.append(structMemberToJson(field));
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

void typeReferenceToJson(QJsonObject& object, const std::shared_ptr<MDLTypeBase>& type)
{
    if (!type)
        return;
    object.insert(QStringLiteral("type_mdl_name"), qText(getSimpleName(type->getName())));
    object.insert(QStringLiteral("type_mdl_path"), qText(type->getName()));
    object.insert(QStringLiteral("type_modifier"), qText(typeModifierText(type->getModifier())));
}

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
            if (argument.value) {
                entry.insert(QStringLiteral("value"), qText(valueText(argument.value)));
                entry.insert(QStringLiteral("value_type_mdl_path"), qText(typeName(argument.value->getType())));
            }
            arguments.append(entry);
        }
        QJsonObject entry{{QStringLiteral("parameters"), arguments}};
        setMdlPath(entry, annotation.name);
        list.append(entry);
    }
    setArrayIfAny(object, QStringLiteral("annotations"), list);
}

// The document is written as QJsonDocument writes it indented, one element of its arrays at a
// time (one parameter at a time in a definition's), and handed on in pieces: neither the tree of
// a large module's description (several times its text) nor its whole text (98 MB for a struct
// of 100,000 fields) is ever held. The text gathers in a buffer of its own (JsonText).
class JsonStream
{
public:
    explicit JsonStream(const ModuleDescription::Write& sink) : write(sink) { pending += "{\n"; }

    // The member opened after the ones before it, with their comma.
    JsonText& openMember()
    {
        if (members++ > 0)
            pending += ",\n";
        return pending;
    }
    JsonText& text() { return pending; }
    // Hands on what is pending once it fills a piece; at the end, whatever is left.
    void handOn(bool all = false)
    {
        if (pending.size() < (all ? 1 : pieceSize))
            return;
        written = written && write(QByteArray::fromRawData(pending.data(), qsizetype(pending.size())));
        pending.clear();
    }
    bool allWritten() const { return written; }
    // The members a type reference gives an object whose members stand at `depth`, after the
    // line end that opens them: made once per type and depth, since a struct's constructor and
    // selectors name the same few types once per field.
    const std::string& typeReference(const std::shared_ptr<MDLTypeBase>& type, int depth);

private:
    const ModuleDescription::Write& write;
    JsonText pending{pieceSize + (pieceSize >> 4)};
    int members = 0;
    bool written = true;
    // The type is held beside its text, so that no other type takes its address meanwhile.
    std::map<std::pair<const MDLTypeBase*, int>, std::pair<std::shared_ptr<MDLTypeBase>, std::string>> typeReferences;
};

// The indentations of a top-level array's elements, of their members and of the elements of
// their arrays.
constexpr int elementDepth = 8;
constexpr int memberDepth = 12;
constexpr int nestedElementDepth = 16;

// `depth` spaces, through a plain copy for the depths the document has (the general fill of a
// standard string costs several times as much, millions of times for a large module).
void appendIndent(JsonText& out, int depth)
{
    static constexpr std::string_view spaces = "                                ";
    if (std::size_t(depth) <= spaces.size())
        out.append(spaces.data(), std::size_t(depth));
    else
        for (int i = 0; i < depth; ++i)
            out += ' ';
}

// `before`, then `text` indented by `depth` spaces.
void appendIndented(JsonText& out, std::string_view before, int depth, std::string_view text)
{
    out += before;
    appendIndent(out, depth);
    out += text;
}

// The lines of `text` from `from` to `to`, each indented by `depth` spaces, joined without a
// last line end.
void appendLines(JsonStream& json, const QByteArray& text, int depth, qsizetype from = 0, qsizetype to = -1)
{
    if (to < 0)
        to = text.size();
    for (qsizetype start = from; start < to;) {
        const qsizetype lineEnd = text.indexOf('\n', start);
        const qsizetype end = lineEnd < 0 ? to : std::min(lineEnd, to);
        if (start > from)
            json.text() += '\n';
        appendIndent(json.text(), depth);
        json.text().append(text.constData() + start, std::size_t(end - start));
        json.handOn();
        start = end + 1;
    }
}

// An object as an element of an array at `depth`: its own document's text, whose tree has gone
// already.
void appendObject(JsonStream& json, QJsonObject&& object, int depth)
{
    appendLines(json, QJsonDocument(std::exchange(object, {})).toJson(QJsonDocument::Indented), depth);
}

// The members of `object`, on lines of their own after a line end, as members of an object
// whose braces stand at `depth`.
void appendMembers(JsonStream& json, QJsonObject&& object, int depth)
{
    const QByteArray text = QJsonDocument(std::exchange(object, {})).toJson(QJsonDocument::Indented);
    json.text() += '\n';
    appendLines(json, text, depth, 2, text.size() - 3); // without "{\n" and "\n}\n"
}

// A string as QJsonDocument writes it: printable ASCII as it stands, any other text through
// Qt's own writer (its escapes, and its replacement of bytes that are not UTF-8).
void appendString(JsonText& out, const std::string& text)
{
    // Every byte looked up, none branched on: names of a large module are most of its text.
    static constexpr auto plainBytes = [] {
        std::array<bool, 256> plain{};
        for (int c = 0x20; c < 0x7f; ++c)
            plain[std::size_t(c)] = c != '"' && c != '\\';
        return plain;
    }();
    bool plain = true;
    for (const char c : text)
        plain &= plainBytes[static_cast<unsigned char>(c)];
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    const QByteArray written = QJsonDocument(QJsonArray{qText(text)}).toJson(QJsonDocument::Compact);
    const qsizetype from = written.indexOf('"');
    out.append(written.constData() + from, std::size_t(written.lastIndexOf('"') + 1 - from));
}

// The line of a string member of an object whose members stand at `depth`, after the line end
// and the comma that end the member before it (none before the first).
void appendMember(JsonText& out, int depth, bool& first, std::string_view key, const std::string& value)
{
    if (!first)
        out += ',';
    first = false;
    out += '\n';
    appendIndent(out, depth);
    out += '"';
    out += key;
    out.append("\": ", 3);
    appendString(out, value);
}

void appendMember(JsonStream& json, int depth, bool& first, std::string_view key, const std::string& value)
{
    appendMember(json.text(), depth, first, key, value);
}

// The members a type reference gives an object (in key order, after the ones before them).
void appendTypeReference(JsonStream& json, int depth, bool& first, const std::shared_ptr<MDLTypeBase>& type)
{
    if (!first)
        json.text() += ',';
    first = false;
    json.text() += json.typeReference(type, depth);
}

const std::string& JsonStream::typeReference(const std::shared_ptr<MDLTypeBase>& type, int depth)
{
    auto& [held, text] = typeReferences[{type.get(), depth}];
    if (!held) {
        held = type;
        JsonText members;
        bool first = true;
        appendMember(members, depth, first, "type_mdl_name", getSimpleName(type->getName()));
        appendMember(members, depth, first, "type_mdl_path", type->getName());
        appendMember(members, depth, first, "type_modifier", typeModifierText(type->getModifier()));
        text.assign(members.data(), members.size());
    }
    return text;
}

// The "annotations" member, the first of an object whose braces stand at `depth`, when there
// are any.
void appendAnnotations(JsonStream& json, int depth, bool& first, const AnnotationList& annotations)
{
    if (annotations.empty())
        return;
    QJsonObject member;
    annotationsToJson(member, annotations);
    appendMembers(json, std::move(member), depth);
    first = false;
}

// A parameter as an element of a definition's parameters, its members in key order.
void appendParameter(JsonStream& json, const ParameterDetails& parameter)
{
    constexpr int depth = nestedElementDepth + 4;
    appendIndented(json.text(), "", nestedElementDepth, "{");
    bool first = true;
    appendAnnotations(json, nestedElementDepth, first, parameter.annotations);
    if (parameter.defaultValue) {
        appendMember(json, depth, first, "default_value", valueText(parameter.defaultValue));
        appendMember(json, depth, first, "default_value_type", typeName(parameter.defaultValue->getType()));
    }
    appendMember(json, depth, first, "name", parameter.name);
    appendTypeReference(json, depth, first, parameter.type);
    appendIndented(json.text(), "\n", nestedElementDepth, "}");
    json.handOn();
}

// A definition as an element of the functions or materials: its members in key order, the
// parameters written as they are read (a constructor of 100,000 is not held whole).
// Unexported ones are empty objects.
void appendDefinition(JsonStream& json, Reading& reading, const std::string& dbName, bool function)
{
    DefinitionReading definition(reading.context, reading.transaction.get(), dbName, reading.types());
    DefinitionDescription& details = definition.description();
    argumentsByFirstName(details.annotations);
    appendIndented(json.text(), "", elementDepth, "{");
    if (!details.exported || (function && details.arrayConstructor)) {
        definition.readParameters([](ParameterDetails&&) {}); // read as for any other, not shown
    } else {
        bool first = true;
        appendAnnotations(json, elementDepth, first, details.annotations);
        if (function)
            appendMember(json, memberDepth, first, "is_selector", details.fieldAccess ? "true" : "false");
        appendMember(json, memberDepth, first, "mdl_path", dbName);
        bool firstParameter = true;
        definition.readParameters([&](ParameterDetails&& parameter) {
            argumentsByFirstName(parameter.annotations);
            if (firstParameter)
                appendIndented(json.text(), ",\n", memberDepth, "\"parameters\": [\n");
            else
                json.text() += ",\n";
            firstParameter = false;
            appendParameter(json, parameter);
        });
        if (!firstParameter)
            appendIndented(json.text(), "\n", memberDepth, "]");
        json.text() += ',';
        if (details.returnType) {
            appendIndented(json.text(), "\n", memberDepth, "\"return_desc\": {");
            bool firstReference = true;
            appendTypeReference(json, nestedElementDepth, firstReference, details.returnType);
            appendIndented(json.text(), "\n", memberDepth, "}");
        } else {
            QJsonObject tail;
            returnDescToJson(tail, details.returnType);
            appendMembers(json, std::move(tail), elementDepth);
        }
    }
    appendIndented(json.text(), "\n", elementDepth, "}");
}

// A type as an element of the types: a struct's members one by one (a struct of 100,000 fields
// is one element), any other type as its object.
void appendType(JsonStream& json, const std::shared_ptr<MDLTypeBase>& type)
{
    const auto structType = std::dynamic_pointer_cast<MDLTypeStruct>(type);
    if (!structType || structType->getFields().empty()) {
        QJsonObject object;
        typeToJson(object, type);
        appendObject(json, std::move(object), elementDepth);
        return;
    }
    constexpr int memberElementDepth = nestedElementDepth + 4;
    appendIndented(json.text(), "", elementDepth, "{");
    QJsonObject head;
    setMdlPath(head, type->getName());
    appendMembers(json, std::move(head), elementDepth);
    appendIndented(json.text(), ",\n", memberDepth, "\"struct\": {\n");
    appendIndented(json.text(), "", nestedElementDepth, "\"struct_members\": [\n");
    bool first = true;
    for (const MDLTypeStruct::Field& field : structType->getFields()) {
        appendIndented(json.text(), first ? "" : ",\n", memberElementDepth, "{");
        first = false;
        bool firstMember = true;
        appendMember(json, memberElementDepth + 4, firstMember, "name", field.name);
        if (field.type)
            appendMember(json, memberElementDepth + 4, firstMember, "type_mdl_path", field.type->getName());
        appendIndented(json.text(), "\n", memberElementDepth, "}");
        json.handOn();
    }
    appendIndented(json.text(), "\n", nestedElementDepth, "]\n");
    appendIndented(json.text(), "", memberDepth, "},");
    appendMembers(json, QJsonObject{{QStringLiteral("type"), QStringLiteral("struct")}}, elementDepth);
    appendIndented(json.text(), "\n", elementDepth, "}");
}

// A null wrapper in a list is left out; a name always counts.
template <typename T>
bool present(const std::shared_ptr<T>& entry)
{
    return bool(entry);
}
bool present(const std::string&)
{
    return true;
}

// One element per present entry that `visitEntries` hands to its visitor, in that order, as the
// top-level member `key` holding an array; nothing when there is none.
template <typename VisitEntries, typename Append>
void appendArrayOf(JsonStream& json, const char* key, VisitEntries visitEntries, Append append)
{
    bool first = true;
    visitEntries([&](const auto& entry) {
        // The description is refused once a piece fails: what follows would go nowhere.
        if (!json.allWritten() || !present(entry))
            return;
        if (first) {
            JsonText& text = json.openMember();
            text += "    \"";
            text += key;
            text += "\": [\n";
        } else {
            json.text() += ",\n";
        }
        first = false;
        append(entry);
    });
    if (!first)
        json.text() += "\n    ]";
}

template <typename List, typename Append>
void appendArray(JsonStream& json, const char* key, const List& entries, Append append)
{
    appendArrayOf(json, key, [&entries](const auto& visit) {
        for (const auto& entry : entries)
            visit(entry);
    }, append);
}

// The listing, one line per element, without line ends.
std::list<std::string> listing(Context* context, MDLModule& module)
{
    std::list<std::string> lines;
    lines.push_back("Module: " + module.getDBName() + " " + (module.isStandardModule() ? "[STANDARD]" : ""));
    appendSection(lines, rulerA, "Types");
    for (const std::shared_ptr<MDLTypeBase>& type : module.getTypes())
        if (type)
            appendTypeLines(lines, type, std::string(), 0);

    appendSection(lines, rulerA, "Functions");
    Reading reading(context);
    std::list<std::string> selectors;
    for (const std::string& function : module.readFunctionNames()) {
        const DefinitionDescription details = described(reading, function);
        appendDefinitionBlock(details.fieldAccess ? selectors : lines, function, details);
    }
    appendSection(lines, rulerB, "    Selectors (operator.)");
    lines.splice(lines.end(), selectors);

    appendSection(lines, rulerA, "Materials");
    for (const std::string& material : module.readMaterialNames())
        appendDefinitionBlock(lines, material, described(reading, material));
    return lines;
}

} // namespace

bool ModuleDescription::writeText(const Write& write) const
{
    QByteArray piece;
    bool first = true;
    for (const std::string& line : listing(context, *module)) {
        if (!first)
            piece += '\n';
        first = false;
        piece.append(line.data(), qsizetype(line.size()));
        if (std::size_t(piece.size()) >= pieceSize) {
            if (!write(piece))
                return false;
            piece.clear();
        }
    }
    return piece.isEmpty() || write(piece);
}

bool ModuleDescription::writeJson(const Write& write) const
{
    // The members in the order of their keys, as a JSON object keeps them.
    JsonStream json(write);
    Reading reading(context);
    const auto definitions = [&](bool function) {
        return [&, function](const std::string& dbName) { appendDefinition(json, reading, dbName, function); };
    };
    // The names are read one at a time: a struct's 100,000 selectors are not listed first.
    appendArrayOf(json, "functions", [this](const auto& visit) { module->visitFunctionNames(visit); }, definitions(true));
    appendArrayOf(json, "materials", [this](const auto& visit) { module->visitMaterialNames(visit); }, definitions(false));
    QJsonObject path;
    setMdlPath(path, module->getDBName());
    const QByteArray pathText = QJsonDocument(path).toJson(QJsonDocument::Indented);
    json.openMember().append(pathText.constData() + 2, std::size_t(pathText.size() - 5)); // its one line, without "{\n" and "\n}\n"
    appendArray(json, "types", module->getTypes(), [&json](const std::shared_ptr<MDLTypeBase>& type) { appendType(json, type); });
    json.text() += "\n}\n";
    json.handOn(true);
    return json.allWritten();
}

} // namespace Zelk::IRay
