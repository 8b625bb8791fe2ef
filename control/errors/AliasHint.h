#pragma once
// The "Check the Aliases are defined in your project" message for the aliases URLs use.

#include "core/messages/Msg.h"

#include <QSharedPointer>
#include <QStringList>

namespace Zelk::QLMDataControl::Errors {

// "Check the Aliases are defined in your project: " and the distinct aliases ("<alias>://")
// the URLs use, in order of first use; null when none uses one. A one-letter alias counts
// as a drive letter and is upper-cased.
QSharedPointer<Core::Msg> createCheckAliasesMessage(const QStringList& urls, Core::Msg::Type type);

} // namespace Zelk::QLMDataControl::Errors
