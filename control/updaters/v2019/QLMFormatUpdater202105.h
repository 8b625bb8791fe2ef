#pragma once
// Gives model graph nodes their output bridgings and declares the "structure" feature.

#include "control/updaters/framework/TranslatedFormatUpdater.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

namespace Zelk::QLMDataControl {

// The outputs of the structure nodes by node name, in the order their bridgings are written;
// built at the first call.
const std::map<QString, std::vector<QString>>& structureNodeOutputs();
// The start of the MDL path of a structure node; the rest is the node's name.
extern const QString structureNodePrefix;

// Model graphs (MDL graphs implemented by a structure graph): every node gets the list of
// its outputs ("outputBridgings"), three node types gain operands, the package declares the
// "structure" feature, and "output_bridging(s)" become "outputBridging(s)" everywhere.
class QLMFormatUpdater202105 : public TranslatedFormatUpdater
{
public:
    using TranslatedFormatUpdater::TranslatedFormatUpdater;
    static const FormatUpdaterTexts texts;

    // The uid of an output: the 64-bit FNV-1a hash of its UTF-8 bytes, folded to 32 bits.
    static std::uint32_t outputUid(const QString& identifier);

protected:
    bool transform(QDomDocument& document, const QSharedPointer<Core::Msg>& message,
                   Core::ProgressCB* progress) const override;
};

} // namespace Zelk::QLMDataControl
