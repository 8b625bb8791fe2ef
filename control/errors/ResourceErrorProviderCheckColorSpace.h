#pragma once
// The finding on a bitmap resource whose colour space the colour engine does not know.

#include "package/content/resources/Resource.h"
#include "control/errors/SingleDataErrorProvider.h"

namespace Zelk::QLMDataControl::Errors {

// A bitmap resource whose colour space the colour-management engine does not know, on its
// "colorSpace" attribute. Enabled once per process, on the first resource offered: only
// when an engine provider is registered and its engine's configuration is not "legacy".
class ResourceErrorProviderCheckColorSpace
    : public SingleDataErrorProvider<QLMData::Content::Resource, Data::Attribute<std::string>>
{
public:
    ResourceErrorProviderCheckColorSpace();
    static bool isApplicable(const Data::BaseObject& object);
    // Forgets the process's decision: the next resource offered decides again. The program
    // never does; tests do, each registering the engine provider it needs.
    static void forgetDecision();

protected:
    Data::Attribute<std::string>* getMember(QLMData::Content::Resource& resource) const override;
    QSharedPointer<Core::Msg> check(Data::Attribute<std::string>& colorSpace) const override;

private:
    static bool isEnabled();
};

} // namespace Zelk::QLMDataControl::Errors
