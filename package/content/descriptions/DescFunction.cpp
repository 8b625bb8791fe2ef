#include "package/content/descriptions/DescFunction.h"

namespace Zelk::QLMData::Desc {

InputInfos InputInfos::with(std::string identifier, unsigned int type, std::string label,
                            std::string description) const
{
    return with(std::move(identifier), type, 0, std::move(label), std::move(description));
}

InputInfos InputInfos::with(std::string identifier, unsigned int type, int flags, std::string label,
                            std::string description) const
{
    InputInfos result(*this);
    result.push_back(InputInfo{std::move(identifier), type, flags, std::move(label), std::move(description), {}});
    return result;
}

InputInfos InputInfos::with(std::string identifier, unsigned int type, std::string label, int flags) const
{
    return with(std::move(identifier), type, flags, std::move(label), {});
}

const InputInfo* InputInfos::find(const std::string& identifier) const
{
    for (const InputInfo& input : *this)
        if (input.identifier == identifier)
            return &input;
    return nullptr;
}

QString Function::option(const std::string& key) const
{
    const auto found = options.find(key);
    return found == options.end() ? QString() : found->second;
}

void Function::addTemplateType(int mask)
{
    if (mask != 0)
        templateTypes.push_back(mask);
}

} // namespace Zelk::QLMData::Desc
