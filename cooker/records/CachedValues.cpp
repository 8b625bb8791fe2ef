/*
 * Finds a node's inherited values by name and unwraps them to concrete types; the typed reads
 * share one lookup, for which a node without any cached values is the same as a missing name.
 */
#include "cooker/records/CachedValues.h"

#include "cooker/structures/CompNodeStruct.h"

#include <boost/variant/get.hpp>

namespace Zelk::Cooker::Detail {

const InheritedValue* findCachedValue(const CompNodeStruct& node, const char* name)
{
    if (!node.cachedValues)
        return nullptr;
    const auto found = node.cachedValues->find(name);
    return found == node.cachedValues->end() ? nullptr : &found->second;
}

int cachedInt(const CompNodeStruct& node, const char* name)
{
    const InheritedValue* value = findCachedValue(node, name);
    // Only absence gives 0: the stored alternative must be unsigned int, and boost::get throws
    // boost::bad_get for another one, signed int included.
    return value ? int(boost::get<unsigned int>(value->value)) : 0;
}

Data::Vec<int, 2> cachedInt2(const CompNodeStruct& node, const char* name)
{
    const InheritedValue* value = findCachedValue(node, name);
    if (!value)
        throw boost::bad_get();
    return boost::get<Data::Vec<int, 2>>(value->value);
}

Data::Vec<float, 2> cachedFloat2(const CompNodeStruct& node, const char* name)
{
    const InheritedValue* value = findCachedValue(node, name);
    if (!value)
        throw boost::bad_get();
    return boost::get<Data::Vec<float, 2>>(value->value);
}

bool cachedIsDynamic(const CompNodeStruct& node, const char* name)
{
    const InheritedValue* value = findCachedValue(node, name);
    return value && value->program.has_value();
}

} // namespace Zelk::Cooker::Detail
