// Properties that hold for every built-in description.

#include "DescriptionText.h"

#include "package/nodes/DataDescAccessor.h"
#include "package/content/descriptions/DescType.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace Zelk::QLMData::Desc;
using Zelk::QLMDataControl::DataDescAccessor;

namespace {

// Checks the built-in filter and function descriptions for rules they must all keep, both in the
// shared DataDescAccessor tables and in separately constructed Filters. checkSet examines one
// parameter set and judges defaults by the text defaultText makes of them. The library tests
// compare counts and make sure that lookups by id and by identifier lead to the same object. The
// last tests use new Filters objects, because they depend on nothing having been built before the
// first lookup.
const Filters& filters()
{
    return DataDescAccessor::instance()->getFilters();
}

// Whether the held default suits the parameter's type.
bool defaultFitsType(const DescParameter& parameter)
{
    const boost::any& value = parameter.defaultValue;
    if (value.empty())
        return true;
    // The colour and grayscale bits are dropped, so a type that combines them with a value type is
    // judged by the value type alone.
    const unsigned int valueTypes = parameter.type & ~(Type::COLOR | Type::GRAYSCALE);
    const std::string text = NodesTest::defaultText(value);
    // The remaining bits must equal a case exactly; a combination not listed here fails as soon as
    // it has a default. A new value type therefore needs its own case.
    switch (valueTypes) {
    case Type::BOOLEAN:
        return text.rfind("bool:", 0) == 0;
    // A single integer may be held as a plain unsigned int or as a one-component vector.
    case Type::INTEGER1:
        return text.rfind("uint:", 0) == 0 || text.rfind("i1:", 0) == 0;
    case Type::INTEGER2:
        return text.rfind("i2:", 0) == 0;
    case Type::FLOAT1:
        return text.rfind("f1:", 0) == 0;
    case Type::FLOAT2:
        return text.rfind("f2:", 0) == 0;
    case Type::FLOAT4:
    // A parameter that accepts either one or four floats must hold its default in the
    // four-component form.
    case Type::FLOAT1 | Type::FLOAT4:
        return text.rfind("f4:", 0) == 0;
    default:
        return false;
    }
}

// The first component of a numeric default.
double firstComponent(const boost::any& value)
{
    const std::string text = NodesTest::defaultText(value);
    const std::size_t colon = text.find(':');
    // stod stops at the first character that is no part of a number, so "i2:8,8" is cut to "8,8"
    // and gives 8. It throws on text without a leading number, such as "bool:true" or the empty
    // text of a missing default, so callers test for an empty default first.
    return std::stod(text.substr(colon + 1));
}

// Walks the set once, collecting identifiers to detect repeats and remembering the image input
// that the set should report as its distinguished parameter.
void checkSet(const Filter& filter, const ParametersSet& set)
{
    const std::string where = filter.identifier + "/" + set.name();
    std::set<std::string> identifiers;
    const DescParameter* primary = nullptr;
    for (const auto& parameter : set.parameters()) {
        const std::string at = where + "/" + parameter->identifier;
        EXPECT_TRUE(identifiers.insert(parameter->identifier).second) << at << " repeats";
        EXPECT_EQ(set.find(parameter->identifier), parameter.get()) << at;
        EXPECT_FALSE(parameter->label.empty()) << at;
        EXPECT_FALSE(parameter->helpText.empty()) << at;
        EXPECT_TRUE(defaultFitsType(*parameter)) << at << " holds " << NodesTest::defaultText(parameter->defaultValue);
        // Needs both an image type and the linked input flag. A later match replaces an earlier
        // one, so the last in the set counts.
        if ((parameter->type & (Type::COLOR | Type::GRAYSCALE)) && (parameter->flags & DescParameter::LinkedImageInput))
            primary = parameter.get();

        const bool enumeration = parameter->flags & DescParameter::DropDownList;
        // The flag and the list must agree in both directions: no drop-down without choices, and
        // no choices without a drop-down.
        EXPECT_EQ(enumeration, !parameter->valueList.empty()) << at;
        if (enumeration) {
            // At most one default choice, values numbered from 0 without gaps.
            int defaults = 0;
            for (std::size_t i = 0; i < parameter->valueList.size(); ++i) {
                EXPECT_EQ(parameter->valueList[i].value, static_cast<int>(i)) << at;
                defaults += parameter->valueList[i].flags == ValueListEntry::DefaultChoice;
            }
            EXPECT_LE(defaults, 1) << at;
            if (!parameter->defaultValue.empty()) {
                // The default is an index into the choices: with three of them, 0 to 2 pass and 3
                // fails.
                EXPECT_LT(firstComponent(parameter->defaultValue), parameter->valueList.size()) << at;
            }
        }

        const QString min = parameter->guiProperty("min");
        const QString max = parameter->guiProperty("max");
        // A range has both ends or neither, so testing min alone is enough below.
        EXPECT_EQ(min.isNull(), max.isNull()) << at;
        if (!min.isNull() && !parameter->defaultValue.empty()) {
            const double first = firstComponent(parameter->defaultValue);
            EXPECT_GE(first, min.toDouble()) << at;
            EXPECT_LE(first, max.toDouble()) << at;
        }
    }
    // When no parameter qualified, primary is still null and the set must report null as well.
    EXPECT_EQ(set.distinguishedParameter(), primary) << where;
}

} // namespace

TEST(FilterLibrary, EveryKindButInstancesIsRegisteredOnceWithItsSets)
{
    const FilterIndex& all = filters().all();
    EXPECT_EQ(all.byIdentifier.size(), 26u);
    EXPECT_EQ(all.byId.size(), 26u);
    // Walks the enumeration by number, so each id between the two ends must have a filter, except
    // COMPINSTANCE, which must give null.
    for (int id = GRADIENT; id <= PASSTHROUGH; ++id) {
        const auto filter = filters().getFilter(static_cast<FiltersEnum>(id));
        if (id == COMPINSTANCE) {
            EXPECT_EQ(filter, nullptr);
            continue;
        }
        ASSERT_NE(filter, nullptr) << id;
        EXPECT_EQ(filter->typeId, id);
        // Shared pointers compare by address, so both lookups must return the same object, not an
        // equal copy.
        EXPECT_EQ(filters().getFilterByIdentifier(filter->identifier), filter);
        EXPECT_EQ(filter->shortLabel.size(), 3u) << filter->identifier;
        EXPECT_NE(filter->outputTypes, 0u) << filter->identifier;

        // The base set first, the main set second; every set is found by its own name.
        const auto& sets = filter->parametersSets();
        // Fatal on a shorter list, because sets[0] and sets[1] are read next.
        ASSERT_GE(sets.size(), 2u) << filter->identifier;
        EXPECT_EQ(sets[0]->name(), "__common__");
        EXPECT_EQ(sets[0]->parameters().size(), 6u);
        EXPECT_EQ(sets[1], filter->getMainParametersSet());
        for (const auto& set : sets) {
            EXPECT_EQ(filter->getParametersSet(set->name()), set) << filter->identifier << "/" << set->name();
            checkSet(*filter, *set);
        }
    }
    // Each filter owns its base set.
    EXPECT_NE(filters().getFilter(BLUR)->parametersSets()[0], filters().getFilter(BLEND)->parametersSets()[0]);
}

TEST(FilterLibrary, ListedViewLeavesOutTheHiddenMotionBlur)
{
    const DataDescAccessor& accessor = *DataDescAccessor::instance();
    const FilterIndex& table = accessor.getFilterTable();
    // One fewer than the 26 of the full index. The hidden kind is missing from both maps of this
    // view, yet the full library still finds it by id.
    EXPECT_EQ(table.byIdentifier.size(), 25u);
    EXPECT_EQ(table.byIdentifier.count("motionblur"), 0u);
    EXPECT_EQ(table.byId.count(MOTIONBLUR), 0u);
    EXPECT_NE(accessor.getFilters().getFilter(MOTIONBLUR), nullptr);
    // Identifiers match by exact case, so a capital letter is enough to find nothing.
    EXPECT_EQ(accessor.getFilters().getFilterByIdentifier("Blur"), nullptr);
    EXPECT_EQ(accessor.getFilters().getFilterByIdentifier("compinstance"), nullptr);
}

TEST(FunctionLibrary, KindsZeroTo86AreRegisteredOnceWithConsistentTemplates)
{
    const Functions& functions = DataDescAccessor::instance()->getFunctions();
    const auto& list = functions.functionList();
    ASSERT_EQ(list.size(), 87u);
    EXPECT_EQ(list.front()->identifier, "const_float1");
    EXPECT_EQ(list.back()->identifier, "passthrough");

    std::set<int> kinds;
    std::set<std::string> identifiers;
    std::vector<std::string> categoryRuns;
    for (const auto& function : list) {
        const std::string& at = function->identifier;
        EXPECT_TRUE(kinds.insert(function->typeId).second) << at;
        EXPECT_TRUE(identifiers.insert(function->identifier).second) << at;
        EXPECT_EQ(functions.getFunction(static_cast<FunctionsEnum>(function->typeId)), function) << at;
        EXPECT_EQ(functions.getFunctionByIdentifier(at), function);
        // Adds a category only when it differs from the one before. A function placed away from
        // its group would make its category appear twice and break the comparison with
        // expectedRuns.
        if (categoryRuns.empty() || categoryRuns.back() != function->category)
            categoryRuns.push_back(function->category);

        // A function counts as a template if its result or at least one input has the template
        // type; it then needs exactly one mask of allowed types, and otherwise none.
        bool usesTemplate = function->type == Type::TEMPLATE1;
        std::set<std::string> inputNames;
        for (const auto& input : function->inputs) {
            usesTemplate = usesTemplate || input.type == Type::TEMPLATE1;
            EXPECT_TRUE(inputNames.insert(input.identifier).second) << at;
            EXPECT_EQ(input.flags, 0) << at;
            EXPECT_TRUE(input.description.empty()) << at;
        }
        EXPECT_EQ(function->templateTypes.size(), usesTemplate ? 1u : 0u) << at;
        for (int mask : function->templateTypes)
            EXPECT_NE(mask, 0) << at;
    }
    // With 87 distinct kinds, a lowest of 0 and a highest of 86 leave no room for a gap.
    EXPECT_EQ(*kinds.begin(), 0);
    EXPECT_EQ(*kinds.rbegin(), 86);
    const std::vector<std::string> expectedRuns = {"Constant", "Vector",   "Variables", "Samplers",
                                                   "Cast",     "Operator", "Logical",   "Comparison",
                                                   "Function", "Control",  ""};
    EXPECT_EQ(categoryRuns, expectedRuns);
}

TEST(DescriptionAccessor, BuildsTheTablesOnce)
{
    DataDescAccessor* first = DataDescAccessor::instance();
    EXPECT_EQ(DataDescAccessor::instance(), first);
    EXPECT_EQ(&first->getFilters(), &DataDescAccessor::instance()->getFilters());
    // A graph input looks in the base set first, then in the input set.
    EXPECT_NE(first->getBaseParameters()->find("outputsize"), nullptr);
    // The base set must not know this name, or a search that starts there would never reach the
    // input set.
    EXPECT_EQ(first->getBaseParameters()->find("bitmapresourcepath"), nullptr);
    EXPECT_NE(first->getInputParameters()->find("bitmapresourcepath"), nullptr);
    EXPECT_EQ(first->getInputParameters()->name(), "__main__");
    EXPECT_EQ(first->getInputParameters()->find("nothing"), nullptr);
}

// Each kind is built on its first lookup: a library that has built nothing else finds every
// kind by its description's own identifier and id, and nothing by a near miss.
TEST(FilterLibrary, FindsEachKindByItsOwnIdentifierAndIdBeforeAnyOther)
{
    const Filters everyKind;
    const FilterIndex& all = everyKind.all();
    ASSERT_FALSE(all.byIdentifier.empty());
    EXPECT_EQ(all.byIdentifier.size(), all.byId.size()) << "two kinds share an identifier or an id";
    for (const auto& [identifier, filter] : all.byIdentifier) {
        // A new library for each kind, so that no earlier lookup can have built it already. The
        // lookup by id gets another one for the same reason.
        const Filters byIdentifier;
        const std::shared_ptr<Filter> found = byIdentifier.getFilterByIdentifier(identifier);
        ASSERT_NE(found, nullptr) << identifier;
        EXPECT_EQ(found->identifier, identifier);
        EXPECT_EQ(found->typeId, filter->typeId) << identifier;
        const Filters byId;
        const std::shared_ptr<Filter> foundById = byId.getFilter(static_cast<FiltersEnum>(filter->typeId));
        ASSERT_NE(foundById, nullptr) << identifier;
        EXPECT_EQ(foundById->identifier, identifier);
        // Asked again, the same description.
        EXPECT_EQ(byIdentifier.getFilterByIdentifier(identifier), found);
        // The id lookup must return what the identifier lookup built, so both ways share one
        // result.
        EXPECT_EQ(byIdentifier.getFilter(static_cast<FiltersEnum>(filter->typeId)), found);
    }
    const Filters fresh;
    // The near misses cover a different case, a trailing space, empty text and the instance kind,
    // which has no description.
    for (const std::string unknown : {"Levels", "levels ", "", "compinstance", "instance"})
        EXPECT_EQ(fresh.getFilterByIdentifier(unknown), nullptr) << '"' << unknown << '"';
    EXPECT_EQ(fresh.getFilter(COMPINSTANCE), nullptr);
    EXPECT_EQ(fresh.getFilter(static_cast<FiltersEnum>(99)), nullptr);
    // Failed lookups must leave nothing behind: the same library still builds the full index
    // afterwards.
    EXPECT_EQ(fresh.all().byIdentifier.size(), all.byIdentifier.size());
}

// Threads asking for a kind first at the same time get one description.
TEST(FilterLibrary, AKindAskedForByThreadsAtOnceIsBuiltOnce)
{
    const Filters filters;
    // Sized before the threads start, so each one writes to its own slot and the vector never
    // reallocates under them.
    std::vector<std::shared_ptr<Filter>> found(4);
    std::vector<std::thread> threads;
    // k is captured by value because the loop goes on changing it; the references stay valid
    // because the threads are joined within this scope.
    for (std::size_t k = 0; k < found.size(); ++k)
        threads.emplace_back([&, k] { found[k] = filters.getFilterByIdentifier("levels"); });
    // All threads must have finished before found is read, since nothing else orders their writes
    // with the checks below.
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(found[0], nullptr);
    for (const auto& filter : found)
        EXPECT_EQ(filter, found[0]);
    EXPECT_EQ(filters.getFilter(LEVELS), found[0]);
}
