#pragma once
// Turns MDL array constants fed by connections into array constructors.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

namespace Zelk::QLMDataControl {

// MDL array constants whose elements are fed by connections become array constructors
// ("mdl::T[](...)"): connected elements keep their sources, every other element gets a new
// docked constant node of its own.
class QLMFormatUpdater201904 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
