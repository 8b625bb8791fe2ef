#pragma once
// The library of the built-in filter descriptions, by identifier and by kind.

#include "package/content/descriptions/DescFilter.h"

#include <memory>
#include <mutex>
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

// The library of the built-in filter descriptions, one per kind but COMPINSTANCE. A kind is
// built the first time it is asked for by identifier or id, so that a package's read builds the
// few kinds its graphs use; the views of every kind build them all. Safe to ask from several
// threads at once.
class Filters
{
public:
    // Names every kind, in the library's order; builds none.
    Filters();
    ~Filters();
    Filters(const Filters&) = delete;
    Filters& operator=(const Filters&) = delete;

    // Registers a description after the kinds: an identifier or id already taken keeps its
    // first description. Not beside lookups on other threads.
    void add(std::shared_ptr<Filter> filter);

    // Both find hidden kinds too; empty when no kind has the id or identifier.
    std::shared_ptr<Filter> getFilter(FiltersEnum id) const;
    std::shared_ptr<Filter> getFilterByIdentifier(const std::string& identifier) const;

    // The full view when hidden kinds are shown, else the listed view.
    const FilterIndex& getVisibleFilters() const { return m_showHidden ? all() : listed(); }
    void setShowHidden(bool show) { m_showHidden = show; }
    // Every kind, and those not hidden.
    const FilterIndex& all() const;
    const FilterIndex& listed() const;

private:
    struct Kind;
    std::shared_ptr<Filter> built(Kind& kind) const;
    void buildViews() const;

    std::unique_ptr<Kind[]> m_kinds;
    FilterIndex m_added; // by add, looked in after the kinds
    mutable std::once_flag m_viewsBuilt;
    mutable FilterIndex m_all;
    mutable FilterIndex m_listed;
    bool m_showHidden = false;
};

} // namespace Zelk::QLMData::Desc
