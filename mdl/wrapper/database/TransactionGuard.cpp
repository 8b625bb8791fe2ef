/*
 * Keeps one runtime transaction open for as long as the guard holds it and closes it through
 * end(), which commits unless the abort flag is set. A guard without a transaction does nothing at
 * its end, so callers test it before use.
 */
#include "mdl/wrapper/database/TransactionGuard.h"

#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/modules/MDLModuleMgr.h"

#include <utility>

namespace Zelk::IRay {

TransactionGuard::TransactionGuard(mi::neuraylib::ITransaction* newTransaction)
    : transaction(mi::base::make_handle_dup(newTransaction))
{
}

TransactionGuard::~TransactionGuard()
{
    end();
}

TransactionGuard::TransactionGuard(TransactionGuard&& other) noexcept
    : abort(other.abort), transaction(std::move(other.transaction))
{
}

TransactionGuard& TransactionGuard::operator=(TransactionGuard&& other) noexcept
{
    if (this != &other) {
        // Closes the transaction held so far under its own abort flag, so this must come before
        // the flag is overwritten.
        end();
        transaction = std::move(other.transaction);
        abort = other.abort;
    }
    return *this;
}

void TransactionGuard::end()
{
    if (!transaction)
        return;
    if (abort)
        transaction->abort();
    else
        transaction->commit();
    // The empty handle turns a second end() into a no-op.
    transaction.reset();
}

TransactionGuard TransactionGuard::ofCurrentScope(Context* context)
{
    return ofCurrentScope(dynamic_cast<IRayContext*>(context));
}

TransactionGuard TransactionGuard::ofCurrentScope(IRayContext* context)
{
    TransactionGuard guard;
    if (!context)
        return guard;
    // Whatever reads the database sees the modules imported at start-up.
    if (const std::shared_ptr<MDLModuleMgr> modules = context->getMDLModuleMgr())
        modules->loadPendingModules();
    // The handle adopts the reference that create_transaction() returns, while the public
    // constructor adds one to the caller's.
    if (mi::neuraylib::IScope* scope = context->getCurrentScope())
        guard.transaction = mi::base::Handle<mi::neuraylib::ITransaction>(scope->create_transaction());
    return guard;
}

TransactionGuard createTransaction(Context*& context)
{
    return context ? context->createTransaction() : TransactionGuard();
}

} // namespace Zelk::IRay
