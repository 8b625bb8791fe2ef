#pragma once
// Transactions: a multi-step edit bracketed by group markers run through the command manager.

#include <QString>

namespace Zelk::Core {

// Bracket a multi-step edit with group markers run through the registered command manager.
// Nothing pairs or counts them; without a manager they only warn.
void beginTransaction(const QString& name = QString());
void beginNotUndoableTransaction();
void commitTransaction();

// Opens an undoable transaction and commits it on every exit path of the scope.
class ScopedTransaction
{
public:
    explicit ScopedTransaction(const QString& name);
    ~ScopedTransaction();
    ScopedTransaction(const ScopedTransaction&) = delete;
    ScopedTransaction& operator=(const ScopedTransaction&) = delete;
};

} // namespace Zelk::Core
