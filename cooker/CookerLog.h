#pragma once
// The cooker's log channel ("Cooker") and the translation context of its messages.

#include "core/log/Log.h"

#include <QString>

namespace Zelk::Cooker {

inline const Core::Log::ChannelLogger cookerLog("Cooker");

// A message of the cooker, translated in the cooker's context; its lines after the first are
// continuation lines (Core::Log::LineBreak).
QString tr(const char* text);

} // namespace Zelk::Cooker
