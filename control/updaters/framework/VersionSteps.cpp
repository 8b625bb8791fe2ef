#include "control/updaters/framework/VersionSteps.h"

#include "control/updaters/framework/TranslatedFormatUpdater.h"

#include <cstring>

namespace Zelk::QLMDataControl {

namespace {

struct VersionStep
{
    const char* className;
    FormatUpdaterTexts texts;
};

// The steps that mark a version and change no text: 19817 the package format of the sixth
// application generation, 201801 that of 2018.1, 202301 the first with engine version 9
// data (which older readers must refuse), 202501 the one whose baker settings are brought
// up to date when a package is saved again.
const VersionStep versionSteps[] = {
    {"QLMFormatUpdater19817",
     {"Dyx::Core::QLMFormatUpdater19817", nullptr, "Update for Quelm Atelion 6",
      "Update qlm format to support new features from Quelm Atelion 6", nullptr}},
    {"QLMFormatUpdater201801",
     {"Dyx::Core::QLMFormatUpdater201801", nullptr, "New format version for QA 2018.1",
      "New format version for QA 2018.1", nullptr}},
    {"QLMFormatUpdater202301",
     {"Zelk::QLMDataControl::QLMFormatUpdater202301", nullptr, "Support new engine v9 data.",
      "Increase the format number to prevent packages from being opened with older versions, as they can contain "
      "new data relative to the engine v9.",
      nullptr}},
    {"QLMFormatUpdater202501",
     {"Zelk::QLMDataControl::QLMFormatUpdater202501", nullptr, "Update to version 15.0.",
      "Bakers settings are updated when resaved.", nullptr}},
};

} // namespace

QObject* createVersionStep(const UpdaterRecord& record)
{
    for (const VersionStep& step : versionSteps)
        if (std::strcmp(step.className, record.className) == 0)
            return new VersionStepFormatUpdater(record, step.texts);
    return nullptr;
}

} // namespace Zelk::QLMDataControl
