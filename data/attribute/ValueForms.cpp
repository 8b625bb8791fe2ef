/*
 * Names the text form of an attribute by testing its dynamic type against a table, from the top
 * down, and returning the text of the first entry that matches.
 */
#include "data/attribute/ValueForms.h"

#include "data/attribute/Attribute.h"

namespace Zelk::Data {

namespace {

template <class A>
bool holds(const AttributeBase& attribute)
{
    // The cast also accepts derived classes, so an AttributeWithDefault<float, 1> matches the
    // float entry and a UrlAttribute the text entry. A derived type that needs its own wording
    // must stand above its base in the table.
    return dynamic_cast<const A*>(&attribute) != nullptr;
}

struct ValueForm
{
    // Each entry points to its own instantiation of the function template above.
    bool (*holds)(const AttributeBase&);
    const char* form;
};

// A uid before the unsigned integer it derives from: the first that holds the attribute names it.
constexpr ValueForm valueForms[] = {
    {holds<Attribute<bool>>, "0 or 1"},
    {holds<UidAttribute>, "a uid, digits without a sign"},
    {holds<Attribute<unsigned int>>, "an unsigned integer"},
    {holds<Attribute<float>>, "a float"},
    {holds<Attribute<Vec<float, 1>>>, "a float"},
    {holds<Attribute<Vec<float, 2>>>, "2 floats separated by spaces"},
    {holds<Attribute<Vec<float, 3>>>, "3 floats separated by spaces"},
    {holds<Attribute<Vec<float, 4>>>, "4 floats separated by spaces"},
    {holds<Attribute<Vec<int, 1>>>, "an integer"},
    {holds<Attribute<Vec<int, 2>>>, "2 integers separated by spaces"},
    {holds<Attribute<Vec<int, 3>>>, "3 integers separated by spaces"},
    {holds<Attribute<Vec<int, 4>>>, "4 integers separated by spaces"},
    {holds<Attribute<std::string>>, "any text"},
};

} // namespace

const char* valueFormOf(const AttributeBase& attribute)
{
    for (const ValueForm& entry : valueForms)
        if (entry.holds(attribute))
            return entry.form;
    return "a value of its type";
}

} // namespace Zelk::Data
