#pragma once
// The finding on a text node whose font is missing or cannot be provided.

#include "package/content/graphs/CompNode.h"
#include "control/errors/SingleDataErrorProvider.h"

namespace Zelk::QLMDataControl::Errors {

// A text node without a font, or with a font the font database cannot provide, on the
// node's parameter list. Fonts of package resources ("pkg://") are not examined.
class CompNodeErrorProviderCheckFont
    : public SingleDataErrorProvider<QLMData::Content::CompNode, QLMData::Content::FilterParamsList>
{
public:
    CompNodeErrorProviderCheckFont();
    static bool isApplicable(const Data::BaseObject& object);

protected:
    QLMData::Content::FilterParamsList* getMember(QLMData::Content::CompNode& node) const override;
    QSharedPointer<Core::Msg> check(QLMData::Content::FilterParamsList& parameters) const override;
};

} // namespace Zelk::QLMDataControl::Errors
