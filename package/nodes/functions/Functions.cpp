/*
 * Turns the constant rows of the three category groups into shared Function objects and indexes
 * them by identifier and by kind. The default constructor walks group, category and row in order,
 * builds a description from each row and hands it to add, which callers of an empty library use
 * directly. The lookups then read the two maps.
 */
#include "package/nodes/functions/Functions.h"

#include "package/nodes/functions/FunctionRows.h"

#include <QCoreApplication>

namespace Zelk::QLMData::Desc {

namespace {

// Translation happens once, when the description is built, so a later change of language leaves
// existing descriptions as they are.
std::string text(const char* source, const char* context)
{
    return context ? QCoreApplication::translate(context, source).toStdString() : std::string(source);
}

std::shared_ptr<Function> buildFunction(const Table::FunctionRow& row, const Table::Category& category)
{
    auto function = std::make_shared<Function>();
    function->identifier = row.identifier;
    function->typeId = row.kind;
    function->type = row.outputType;
    function->flags = row.flags;
    for (const Table::InputRow& input : row.inputs) {
        // The result of with is assigned back so that the inputs accumulate in connector order.
        // The unfed text must be set before the next pass, while back() is still this input.
        function->inputs = function->inputs.with(input.identifier, input.type, input.label);
        if (input.unfed)
            function->inputs.back().unfed = input.unfed;
    }
    function->valueType = row.valueType;
    function->category = category.name;
    function->label = text(row.label, category.translationContext);
    function->helpText = text(row.help, category.translationContext);
    if (row.valueInterpretation)
        function->options["valueInterpretation"] = QString::fromLatin1(row.valueInterpretation);
    function->addTemplateType(row.templates);
    return function;
}

} // namespace

Functions::Functions(Empty)
{
}

Functions::Functions()
{
    for (const auto& group : {Table::valueCategories(), Table::operatorCategories(), Table::controlCategories()})
        for (const Table::Category& category : group)
            for (const Table::FunctionRow& row : category.rows)
                add(buildFunction(row, category));
}

// The pointer must not be null, since it is dereferenced for both keys. The keys are copied here:
// changing an identifier or typeId afterwards does not move the entry in the maps.
void Functions::add(const std::shared_ptr<Function>& function)
{
    m_functionsByIdentifier.emplace(function->identifier, function);
    m_functionsByEnum.emplace(static_cast<FunctionsEnum>(function->typeId), function);
    m_functionList.push_back(function);
}

std::shared_ptr<Function> Functions::getFunction(FunctionsEnum id) const
{
    const auto found = m_functionsByEnum.find(id);
    return found == m_functionsByEnum.end() ? nullptr : found->second;
}

std::shared_ptr<Function> Functions::getFunctionByIdentifier(const std::string& identifier) const
{
    const auto found = m_functionsByIdentifier.find(identifier);
    return found == m_functionsByIdentifier.end() ? nullptr : found->second;
}

} // namespace Zelk::QLMData::Desc
