/*
 * Gives a resource a listener through which its properties are read. sGetListener is the way in:
 * it reuses the listener already attached, or attaches a new one. The getters read the resource at
 * each call, so edits show at once.
 */
#include "qlm/control/controllers/ResourceListener.h"

namespace Zelk::QLMDataControl {

using QLMData::Content::ExternalCopy;

ResourceListener* ResourceListener::sGetListener(const Data::DataPointerBox<QLMData::Content::Resource>& box)
{
    if (!box)
        return nullptr;
    // Searching first keeps repeated calls from attaching a second listener.
    for (const auto& entry : box->listenerEntries())
        if (auto* listener = dynamic_cast<ResourceListener*>(entry.listener.get()))
            return listener;
    auto* listener = new ResourceListener(box.get());
    box->addListener(listener);
    return listener;
}

QString ResourceListener::getIdentifier() const
{
    return QString::fromStdString(resource->identifier.value());
}

std::string ResourceListener::getType() const
{
    return resource->type.value();
}

QString ResourceListener::getFormat() const
{
    return QString::fromStdString(resource->format.value());
}

QString ResourceListener::getFilePath() const
{
    // Any other kind of source, or none, falls through to the resource's own path.
    if (const auto* copy = resource->source.valueAs<ExternalCopy>())
        return QString::fromStdString(copy->filename.value());
    return QString::fromStdString(resource->filepath.value());
}

bool ResourceListener::hasSource() const
{
    return resource->source.value() != nullptr;
}

} // namespace Zelk::QLMDataControl
