#pragma once
// The signals emitted around a change of the current engine back end.

#include <boost/signals2/signal.hpp>

#include <QString>

namespace Dyx::Engine::DynLoad {

// Emitted synchronously by BackEndManager::start on the calling thread.
boost::signals2::signal<void(const QString& path)>& engineAboutToChange();
boost::signals2::signal<void(const QString& path, bool ok)>& engineChanged();

} // namespace Dyx::Engine::DynLoad
