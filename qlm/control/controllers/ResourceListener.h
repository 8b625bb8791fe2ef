#pragma once

#include "data/listener/Listener.h"
#include "qlm/content/Resource.h"

#include <QString>

#include <string>

namespace Zelk::QLMDataControl {

// The controller of a resource, attached to it and owned by it: what the package
// controller reads of a resource.
class ResourceListener : public Data::ListenerDeaf
{
public:
    explicit ResourceListener(QLMData::Content::Resource* resource)
        : resource(resource)
    {
    }

    // The resource's listener, attached first when missing; null for an empty box.
    static ResourceListener* sGetListener(const Data::DataPointerBox<QLMData::Content::Resource>& box);

    const Data::DataPointerBox<QLMData::Content::Resource>& getResource() const { return resource; }
    QString getIdentifier() const;
    std::string getType() const;
    QString getFormat() const;
    // The copied file's path for an external copy, else the resource's file path.
    QString getFilePath() const;
    bool hasSource() const;

private:
    Data::DataPointerBox<QLMData::Content::Resource> resource;
};

} // namespace Zelk::QLMDataControl
