/*
 * Answers questions about one parameter description and gathers descriptions into a set that owns
 * them. The choice of an editor widget goes from the most specific hint to the least: the GUI
 * properties first, then the flags, then the value type. A set keeps its parameters in order of
 * addition and indexes them by identifier as they come in, so a description must be filled before
 * it is added.
 */
#include "package/content/descriptions/DescParameter.h"

#include "package/content/descriptions/DescType.h"

#include <QStringList>

#include <array>
#include <utility>

namespace Zelk::QLMData::Desc {

QString DescParameter::guiProperty(const std::string& key) const
{
    const auto found = guiProperties.find(key);
    return found == guiProperties.end() ? QString() : found->second;
}

// The text is built while the search runs and is dropped as soon as a choice matches. With choices
// 0 and 1 and firstFreeCode 4, code 1 and code 4 give none, while code 2 gives the list.
std::optional<QString> DescParameter::choicesMissing(int code) const
{
    if (!(flags & DropDownList) || valueList.empty() || code >= firstFreeCode)
        return std::nullopt;
    QStringList choices;
    for (const ValueListEntry& choice : valueList) {
        if (choice.value == code)
            return std::nullopt;
        choices << QStringLiteral("%1 (%2)").arg(choice.value).arg(QString::fromStdString(choice.identifier));
    }
    return choices.join(QStringLiteral(", "));
}

QString DescParameter::getWidgetName(const DescParameter& parameter)
{
    const QString editor = parameter.guiProperty("editorID");
    // A null text means that the key is missing; an editorID that is present but empty is still
    // returned as it is.
    if (!editor.isNull())
        return editor;

    static const std::array<std::pair<const char*, const char*>, 7> byInterpretation{{
        {"angle", "angle"},
        {"color", "color"},
        {"enum", "dropdownlist"},
        {"matrix", "transformation"},
        {"sizepow2", "sizepow2"},
        {"sampler", "text"},
        {"functor", "functionbutton"},
    }};
    const QString interpretation = parameter.guiProperty("valueInterpretation");
    // An interpretation outside the table is no error: the flags and the type then decide.
    if (!interpretation.isEmpty()) {
        for (const auto& [name, widget] : byInterpretation)
            if (interpretation == QLatin1String(name))
                return QString::fromLatin1(widget);
    }

    if (parameter.flags & DropDownList)
        return QStringLiteral("dropdownlist");

    // The type is compared as a whole, not bit by bit. FLOAT4 | FLOAT1 (0x900) has a case of its
    // own, but FLOAT1 | FLOAT2 (0x300) ends in the default, as the image types do.
    switch (parameter.type) {
    case Type::BOOLEAN:
        return QStringLiteral("buttons");
    case Type::INTEGER1:
    case Type::INTEGER2:
    case Type::INTEGER3:
    case Type::INTEGER4:
    case Type::FLOAT1:
    case Type::FLOAT2:
    case Type::FLOAT3:
    case Type::FLOAT4:
    case Type::FLOAT4 | Type::FLOAT1:
        return QStringLiteral("slider");
    case Type::STRING:
    case Type::PATH:
        return QStringLiteral("text");
    default:
        return {};
    }
}

ParametersSet::ParametersSet(std::string name, std::string label, std::string description)
    : m_name(std::move(name))
    , m_label(std::move(label))
    , m_description(std::move(description))
{
}

ParametersSet::ParametersSet(int kind, std::string name, std::string label, std::string description, int flags,
                             std::string group)
    : ParametersSet(kind == Common ? std::string("__common__") : kind == Main ? std::string("__main__") : std::move(name),
                    std::move(label), std::move(description))
{
    m_kind = kind;
    m_flags = flags;
    m_group = std::move(group);
}

// The parameter must not be null. Its identifier, type and flags are read once here, so later
// changes to them reach neither the index nor the distinguished parameter.
DescParameter* ParametersSet::addParameter(std::unique_ptr<DescParameter> parameter)
{
    // The raw pointer stays valid as the vector grows, since only the owning pointers move.
    DescParameter* added = parameter.get();
    m_parameters.push_back(std::move(parameter));
    m_byIdentifier.emplace(added->identifier, added); // the first registration is kept
    if ((added->type & (Type::COLOR | Type::GRAYSCALE)) && (added->flags & DescParameter::LinkedImageInput))
        m_distinguished = added;
    return added;
}

const DescParameter* ParametersSet::find(const std::string& identifier) const
{
    const auto found = m_byIdentifier.find(identifier);
    return found == m_byIdentifier.end() ? nullptr : found->second;
}

} // namespace Zelk::QLMData::Desc
