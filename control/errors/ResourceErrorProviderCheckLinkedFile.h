#pragma once
// The finding on a linked or externally copied resource whose file cannot be found.

#include "package/content/resources/Resource.h"

#include <memory>

namespace Zelk::Data {
class ModificationContext;
}

namespace Zelk::QLMDataControl::Errors {

// A linked or externally copied resource whose file cannot be found, on its path attribute
// ("filepath", or the external copy's "filename"). One provider per resource, made by a
// DataDynamicFactory: it watches the path attribute and the folders up to the nearest
// existing one, and tests the file 500 ms after a change (a burst gives one test).
class ResourceErrorProviderCheckLinkedFile
{
public:
    using Target = QLMData::Content::Resource;

    ResourceErrorProviderCheckLinkedFile();
    ~ResourceErrorProviderCheckLinkedFile();

    // Linked and externally copied resources; gives every offered resource its listener.
    static bool isApplicable(const Data::BaseObject& object);
    void attach(QLMData::Content::Resource& resource, Data::ModificationContext* context);

    // The re-tests scheduled and not yet run, over all providers.
    static int pendingReTests();

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace Zelk::QLMDataControl::Errors
