/*
 * Turns constant description rows into filter objects held by shared pointers. buildFilter adds
 * the base parameters and then calls buildSet for each set row; buildSet passes each parameter row
 * to buildParameter, which converts defaults, choices, texts and editor properties. Nothing is
 * cached here, so each call makes new objects.
 */
#include "package/nodes/FilterTable.h"

#include "package/nodes/BaseParameters.h"

#include "data/attribute/Vec.h"

#include <QCoreApplication>

namespace Zelk::QLMData::Desc {

ValueList appendValue(const ValueList& list, std::string label, std::string description, std::string identifier,
                      unsigned int flags, int value)
{
    ValueList result(list);
    // Counts on from the last entry, not the highest: after values 7 and 3 the next gets 4.
    if (value == AutomaticValue)
        value = list.empty() ? 0 : list.back().value + 1;
    result.push_back(ValueListEntry{std::move(identifier), value, flags, std::move(label), std::move(description)});
    return result;
}

} // namespace Zelk::QLMData::Desc

namespace Zelk::QLMData::Desc::Table {

namespace {

template <class T, int N>
boost::any vec(const T (&values)[4])
{
    Data::Vec<T, N> result;
    for (int i = 0; i < N; ++i)
        result[i] = values[i];
    return result;
}

template <class T>
boost::any vecOf(int count, const T (&values)[4])
{
    // The vector size is a template argument, so the run-time count has to pick an instantiation;
    // a count outside 1 to 3 yields four components.
    switch (count) {
    case 1:
        return vec<T, 1>(values);
    case 2:
        return vec<T, 2>(values);
    case 3:
        return vec<T, 3>(values);
    default:
        return vec<T, 4>(values);
    }
}

// The stored type follows the kind exactly, and boost::any_cast must ask for that type: ints(5) is
// held as Vec<int, 1>, not int. None gives an empty any.
boost::any toAny(const Default& value)
{
    switch (value.kind) {
    case DefaultKind::Bool:
        return value.boolean;
    case DefaultKind::UInt:
        return value.uint;
    case DefaultKind::Int:
        return vecOf(value.count, value.ints);
    case DefaultKind::Float:
        return vecOf(value.count, value.floats);
    case DefaultKind::None:
        break;
    }
    return {};
}

std::string withWord(const char* text, const char* word)
{
    // Without a word, a "%1" in the text stays as it is; with the word "Red", "%1 key" becomes
    // "Red key".
    if (!word)
        return text;
    return QString::fromUtf8(text).arg(QString::fromUtf8(word)).toStdString();
}

std::unique_ptr<DescParameter> buildParameter(const Param& row, const char* word)
{
    auto parameter = std::make_unique<DescParameter>();
    parameter->identifier = row.identifier;
    parameter->type = row.type;
    parameter->isConnectable = row.input ? 1 : 0;
    parameter->flags = row.flags;
    parameter->defaultValue = toAny(row.defaultValue);
    parameter->firstFreeCode = row.firstFreeCode;
    for (const Choice& choice : row.choices)
        parameter->valueList =
            appendValue(parameter->valueList, choice.label, choice.description, choice.identifier, choice.flags);
    parameter->label = withWord(row.label, word);
    parameter->helpText = withWord(row.help, word);
    // Translation happens here, while building, so the stored text keeps the language active at
    // that time.
    for (const Property& property : row.properties)
        parameter->guiProperties[property.key] = property.translated
                                                     ? QCoreApplication::translate("QObject", property.value)
                                                     : QString::fromUtf8(property.value);
    return parameter;
}

} // namespace

std::shared_ptr<ParametersSet> buildSet(const Set& row)
{
    auto set = std::make_shared<ParametersSet>(row.kind, row.name, row.label, row.description, row.flags, row.group);
    // Unused parts are empty spans and add nothing; parameters are added in the order of the rows.
    for (const auto& part : row.parts)
        for (const Param& param : part)
            set->addParameter(buildParameter(param, row.word));
    return set;
}

std::shared_ptr<Filter> buildFilter(const FilterRow& row)
{
    auto filter = std::make_shared<Filter>(row.identifier, row.id, row.outputTypes, row.flags, row.label,
                                           row.shortLabel, row.description);
    addBaseParameters(filter);
    for (const Set& set : row.sets)
        filter->addParametersSet(buildSet(set));
    return filter;
}

} // namespace Zelk::QLMData::Desc::Table
