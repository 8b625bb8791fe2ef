#include "data/container/ContainerStruct.h"

namespace Zelk::Data {

bool ContainerStruct::isDefined() const
{
    return forEachChild([](BaseObject* member) { return member->isDefined(); });
}

void ContainerStruct::constructor()
{
    forEachChild([this](BaseObject* member) {
        adopt(member);
        return false;
    });
}

} // namespace Zelk::Data
