#pragma once
// The option trees a UV set material map keeps per graph URL, added and removed by command.

#include "package/content/resources/Resource.h"

#include <QString>

#include <memory>
#include <vector>

namespace Zelk::QLMDataControl {

class TreeController;

// The options a UV set material map keeps per graph URL: one option tree per URL, found by
// the URL's exact text. Adding and removing are undoable edits ("Add options", "Remove
// options"); the trees are edited through the TreeControllers handed out (owned by the
// caller).
class OptionsByUrlMapController
{
public:
    using MapBox = Data::DataPointerBox<QLMData::Content::OptionsByUrlMap>;

    explicit OptionsByUrlMapController(const MapBox& map);
    ~OptionsByUrlMapController();

    bool isValid() const;
    std::vector<QString> getUrls() const;
    // The tree of the first entry of the URL; null when none.
    std::unique_ptr<TreeController> getOptions(const QString& url) const;
    // Appends an entry for the URL (also when one exists) and answers the first entry's tree.
    std::unique_ptr<TreeController> addOptions(const QString& url);
    // Erases the first entry of the URL.
    void removeOptions(const QString& url);

private:
    QLMData::Content::OptionsByUrlMapEntry* findEntry(const QString& url) const;

    MapBox map;
};

} // namespace Zelk::QLMDataControl
