/*
 * Builds the built-in filter descriptions on demand and hands them out as shared pointers. A
 * constant table pairs each identifier and id with a builder; both lookups scan it, get the
 * matching kind through built(), and turn to the descriptions registered by add() only when no row
 * matches. The two views are filled together, by building every kind in table order. Once-flags
 * guard the kinds and the views, so lookups may overlap, while add() writes the maps without a
 * lock.
 */
#include "package/nodes/Filters.h"

#include "package/nodes/FilterBuilders.h"
#include "package/nodes/UnlinkedReadings.h"

#include <iterator>

namespace Zelk::QLMData::Desc {

void FilterIndex::insert(const std::shared_ptr<Filter>& filter)
{
    // Each map decides for itself: a description whose identifier is taken but whose id is new
    // still enters byId.
    byIdentifier.emplace(filter->identifier, filter);
    byId.emplace(static_cast<FiltersEnum>(filter->typeId), filter);
}

namespace {

using Builder = std::shared_ptr<Filter> (*)();

// The builder of a kind whose description is its row alone.
template <const Table::FilterRow& row>
std::shared_ptr<Filter> fromRow()
{
    return Table::buildFilter(row);
}

// Each kind's identifier and id, as its builder's description has them, and its builder.
struct KindRow
{
    const char* identifier;
    FiltersEnum id;
    Builder build;
};

// Row k belongs to m_kinds[k], so position ties the two together. Identifier and id are repeated
// here so that a lookup can match without building; they must equal what the builder's description
// holds, since the views are keyed by the description.
constexpr KindRow kindRows[] = {
    {"grayscaleconversion", GRAYSCALECONVERSION, fromRow<grayscaleConversionFilterRow>},
    {"uniform", UNIFORM, fromRow<uniformColorFilterRow>},
    {"levels", LEVELS, fromRow<levelsFilterRow>},
    {"hsl", HSL, fromRow<hslFilterRow>},
    {"sharpen", SHARPEN, fromRow<sharpenFilterRow>},
    {"directionalwarp", DIRECTIONALWARP, fromRow<directionalWarpFilterRow>},
    {"dirmotionblur", DIRMOTIONBLUR, fromRow<directionalBlurFilterRow>},
    {"blur", BLUR, fromRow<blurFilterRow>},
    {"transformation", TRANSFORMATION, fromRow<transformationFilterRow>},
    {"motionblur", MOTIONBLUR, fromRow<motionBlurFilterRow>},
    {"emboss", EMBOSS, fromRow<embossFilterRow>},
    {"warp", WARP, fromRow<warpFilterRow>},
    {"shuffle", SHUFFLE, fromRow<shuffleFilterRow>},
    {"blend", BLEND, fromRow<blendFilterRow>},
    {"bitmap", BITMAP, fromRow<bitmapFilterRow>},
    {"gradient", GRADIENT, fromRow<gradientMapFilterRow>},
    {"dyngradient", DYNGRADIENT, fromRow<dynGradientFilterRow>},
    {"text", TEXT, fromRow<textFilterRow>},
    {"svg", SVG, fromRow<svgFilterRow>},
    {"fxmaps", FXMAPS, fromRow<fxMapsFilterRow>},
    {"normal", NORMAL, fromRow<normalFilterRow>},
    {"pixelprocessor", PIXELPROCESSOR, fromRow<pixelProcessorFilterRow>},
    {"distance", DISTANCE, fromRow<distanceFilterRow>},
    {"curve", CURVE, makeCurveFilter},
    {"valueprocessor", VALUEPROCESSOR, fromRow<valueProcessorFilterRow>},
    {"passthrough", PASSTHROUGH, fromRow<dotFilterRow>},
};
constexpr std::size_t kindCount = std::size(kindRows);

} // namespace

// A once_flag can be neither copied nor moved, so the kinds sit in an array allocated at full
// size.
struct Filters::Kind
{
    Builder build = nullptr;
    std::once_flag made;
    std::shared_ptr<Filter> filter;
};

Filters::Filters() : m_kinds(std::make_unique<Kind[]>(kindCount))
{
    for (std::size_t k = 0; k < kindCount; ++k)
        m_kinds[k].build = kindRows[k].build;
}

// Defaulted here because deleting the array needs the complete Kind, which the header only
// declares.
Filters::~Filters() = default;

std::shared_ptr<Filter> Filters::built(Kind& kind) const
{
    // A second caller waits until the first has finished. If the builder throws, the flag stays
    // unset and the next caller tries again.
    std::call_once(kind.made, [&kind] {
        kind.filter = kind.build();
        // Done inside the once, so no caller gets a description that still lacks its readings.
        addUnlinkedReadings(*kind.filter);
    });
    return kind.filter;
}

void Filters::buildViews() const
{
    // The views' flag is held while each kind is built, so a builder must not ask for the views:
    // it would wait on itself.
    std::call_once(m_viewsBuilt, [this] {
        for (std::size_t k = 0; k < kindCount; ++k) {
            const std::shared_ptr<Filter> filter = built(m_kinds[k]);
            m_all.insert(filter);
            if (!(filter->flags & Filter::Hidden))
                m_listed.insert(filter);
        }
    });
}

void Filters::add(std::shared_ptr<Filter> filter)
{
    // The kinds must be in the views first, as the first key stays. Otherwise an added description
    // could take a built-in's place there while the lookups still gave the built-in.
    buildViews();
    m_added.insert(filter);
    m_all.insert(filter);
    if (!(filter->flags & Filter::Hidden))
        m_listed.insert(filter);
}

const FilterIndex& Filters::all() const
{
    buildViews();
    return m_all;
}

const FilterIndex& Filters::listed() const
{
    buildViews();
    return m_listed;
}

std::shared_ptr<Filter> Filters::getFilter(FiltersEnum id) const
{
    for (std::size_t k = 0; k < kindCount; ++k)
        if (kindRows[k].id == id)
            return built(m_kinds[k]);
    const auto added = m_added.byId.find(id);
    return added == m_added.byId.end() ? nullptr : added->second;
}

std::shared_ptr<Filter> Filters::getFilterByIdentifier(const std::string& identifier) const
{
    for (std::size_t k = 0; k < kindCount; ++k)
        if (identifier == kindRows[k].identifier)
            return built(m_kinds[k]);
    const auto added = m_added.byIdentifier.find(identifier);
    return added == m_added.byIdentifier.end() ? nullptr : added->second;
}

} // namespace Zelk::QLMData::Desc
