#pragma once
// The run's temporaries outside its output folder, removed when a stop signal ends the run.

#include <string>

namespace Zelk::Core {

// A stop signal's handler removes what is registered here with calls safe in a signal handler
// only: the table has a fixed size and its entries are written before they are marked in use.
// An entry is a path, removed with everything below it, or a folder with a prefix: its entries
// "<prefix><pid>" and "<prefix><pid>_<more>" of this process go (ProcessTemporaries.h), which
// reaches the temporaries of a library that keeps its own copy of this table (the MDL
// runtime). Registering fails, false, when the table is full or the path too long: the next
// run removes what is left, as after a kill.
[[nodiscard]] bool removeOnStopSignal(const std::string& path);
[[nodiscard]] bool removeOnStopSignal(const std::string& folder, const std::string& prefix);
// Its owner removes the path (or the folder's temporaries) itself: a stop signal leaves it.
void keepOnStopSignal(const std::string& path);

// From a handler of a stop signal, or at an end that skips the static objects' destructors:
// removes every registered temporary.
void removeStopSignalTemporaries();
// Removes the path with everything below it, with calls safe in a signal handler only; the
// entry `last` of the folder, when given, goes after every other one.
void removeTreeForSignal(const char* path, const char* last = nullptr);

} // namespace Zelk::Core
