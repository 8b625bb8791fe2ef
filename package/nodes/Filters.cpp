#include "package/nodes/Filters.h"

#include "package/nodes/FilterBuilders.h"

namespace Zelk::QLMData::Desc {

void FilterIndex::insert(const std::shared_ptr<Filter>& filter)
{
    byIdentifier.emplace(filter->identifier, filter);
    byId.emplace(static_cast<FiltersEnum>(filter->typeId), filter);
}

Filters::Filters()
{
    using Builder = std::shared_ptr<Filter> (*)();
    static constexpr Builder builders[] = {
        makeGrayscaleConversionFilter, makeUniformColorFilter, makeLevelsFilter,    makeHSLFilter,
        makeSharpenFilter,             makeDirectionalWarpFilter, makeDirectionalBlurFilter, makeBlurFilter,
        makeTransformationFilter,      makeMotionBlurFilter,   makeEmbossFilter,    makeWarpFilter,
        makeShuffleFilter,             makeBlendFilter,        makeBitmapFilter,    makeGradientMapFilter,
        makeDynGradientFilter,         makeTextFilter,         makeSvgFilter,       makeFxMapsFilter,
        makeNormalFilter,              makePixelProcessorFilter, makeDistanceFilter, makeCurveFilter,
        makeValueProcessorFilter,      makeDotFilter,
    };
    for (Builder build : builders)
        add(build());
}

void Filters::add(std::shared_ptr<Filter> filter)
{
    m_all.insert(filter);
    if (!(filter->flags & Filter::Hidden))
        m_listed.insert(filter);
}

std::shared_ptr<Filter> Filters::getFilter(FiltersEnum id) const
{
    const auto found = m_all.byId.find(id);
    return found == m_all.byId.end() ? nullptr : found->second;
}

std::shared_ptr<Filter> Filters::getFilterByIdentifier(const std::string& identifier) const
{
    const auto found = m_all.byIdentifier.find(identifier);
    return found == m_all.byIdentifier.end() ? nullptr : found->second;
}

} // namespace Zelk::QLMData::Desc
