#pragma once
// The library of the built-in filter descriptions, by identifier and by kind.

#include "package/content/descriptions/DescFilter.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Zelk::QLMData::Desc {

// Descriptions by identifier (exact, case-sensitive) and by kind.
struct FilterIndex
{
    std::unordered_map<std::string, std::shared_ptr<Filter>> byIdentifier;
    std::unordered_map<FiltersEnum, std::shared_ptr<Filter>> byId;

    // A key already present keeps its first description.
    void insert(const std::shared_ptr<Filter>& filter);
};

// The library of the built-in filter descriptions, one per kind but COMPINSTANCE.
class Filters
{
public:
    // Builds every kind, in the library's order.
    Filters();

    // Registers filter in the full view and, unless it is hidden, in the listed view.
    void add(std::shared_ptr<Filter> filter);

    // Both look in the full view, so hidden kinds are found; empty when not registered.
    std::shared_ptr<Filter> getFilter(FiltersEnum id) const;
    std::shared_ptr<Filter> getFilterByIdentifier(const std::string& identifier) const;

    // The full view when hidden kinds are shown, else the listed view.
    const FilterIndex& getVisibleFilters() const { return m_showHidden ? m_all : m_listed; }
    void setShowHidden(bool show) { m_showHidden = show; }
    const FilterIndex& all() const { return m_all; }
    const FilterIndex& listed() const { return m_listed; }

private:
    FilterIndex m_all;
    FilterIndex m_listed;
    bool m_showHidden = false;
};

} // namespace Zelk::QLMData::Desc
