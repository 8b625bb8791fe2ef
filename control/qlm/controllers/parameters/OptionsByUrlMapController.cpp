/*
 * Reads and edits a map whose entries pair a url text with an options tree. Reads walk the map
 * from its start and test the box first, so a null map gives an empty list or null. Edits need a
 * map that sits in a data tree and run as one undoable step each. Trees are handed out as new
 * TreeControllers that point into the entry, so they edit the map's own data and not a copy.
 */
#include "control/qlm/controllers/parameters/OptionsByUrlMapController.h"

#include "data/modification/ModificationContext.h"
#include "control/qlm/controllers/elements/TreeController.h"
#include "control/qlm/controllers/graphs/UndoableEdit.h"

#include <QCoreApplication>

namespace Zelk::QLMDataControl {

using namespace QLMData::Content;

namespace {

QString translateOptionsByUrl(const char* text)
{
    return QCoreApplication::translate("Zelk::QLMDataControl::OptionsByUrlMapController", text);
}

} // namespace

OptionsByUrlMapController::OptionsByUrlMapController(const MapBox& mapBox)
    : map(mapBox)
{
}

OptionsByUrlMapController::~OptionsByUrlMapController() = default;

bool OptionsByUrlMapController::isValid() const
{
    return map && map->isInDataTree();
}

// Urls come in map order, and a url held by two entries is listed twice.
std::vector<QString> OptionsByUrlMapController::getUrls() const
{
    std::vector<QString> urls;
    if (map)
        for (const Data::BaseObject* child : *map)
            urls.push_back(QString::fromStdString(static_cast<const OptionsByUrlMapEntry*>(child)->url.value()));
    return urls;
}

OptionsByUrlMapEntry* OptionsByUrlMapController::findEntry(const QString& url) const
{
    if (!map)
        return nullptr;
    const std::string text = url.toStdString();
    // The match is on the exact text, and the first entry wins when a url is repeated.
    for (Data::BaseObject* child : *map)
        if (auto* entry = static_cast<OptionsByUrlMapEntry*>(child); entry->url.value() == text)
            return entry;
    return nullptr;
}

std::unique_ptr<TreeController> OptionsByUrlMapController::getOptions(const QString& url) const
{
    OptionsByUrlMapEntry* entry = findEntry(url);
    return entry ? std::make_unique<TreeController>(Data::DataPointerBox<Tree>(&entry->tree)) : nullptr;
}

std::unique_ptr<TreeController> OptionsByUrlMapController::addOptions(const QString& url)
{
    if (!isValid())
        return nullptr;
    const MapBox target = map;
    const std::string text = url.toStdString();
    runUndoableEdit(translateOptionsByUrl("Add options"), [&target, &text](Data::ModificationContext& context) {
        auto* entry = new OptionsByUrlMapEntry;
        // The entry is not in the map yet, so its url is set without history; the pushBack through
        // the context is the change that gets recorded.
        entry->url.setValueWithoutHistory(text);
        target->pushBack(context, entry);
    });
    // The lookup starts again from the front. With entries a, b, adding a gives a, b, a, and the
    // tree returned is that of the old first a, not of the new entry.
    return getOptions(url);
}

void OptionsByUrlMapController::removeOptions(const QString& url)
{
    if (!isValid())
        return;
    runUndoableEdit(translateOptionsByUrl("Remove options"), [this, &url](Data::ModificationContext& context) {
        // Removes one entry per call: a, b, a becomes b, a, and the url then resolves to the
        // remaining a. A url without an entry leaves the map as it was.
        if (OptionsByUrlMapEntry* entry = findEntry(url))
            map->erase(context, entry);
    });
}

} // namespace Zelk::QLMDataControl
