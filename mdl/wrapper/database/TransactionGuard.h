#pragma once
// One runtime transaction for the guard's life: committed at its end, or aborted when asked.

#include <mi/Runtime.h>

namespace Zelk::IRay {

class Context;
class IRayContext;

// One SDK transaction for the guard's lifetime: committed at its end, or aborted when
// its owner set the abort flag because the work must not be kept.
class TransactionGuard
{
public:
    TransactionGuard() = default;
    // Takes one more reference on an open transaction.
    explicit TransactionGuard(mi::neuraylib::ITransaction* transaction);
    ~TransactionGuard();
    TransactionGuard(TransactionGuard&& other) noexcept;
    TransactionGuard& operator=(TransactionGuard&& other) noexcept;
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    // A transaction of the current scope, neither counted nor announced. Holds none when
    // the context is not the SDK's or has no scope (the SDK is not started).
    [[nodiscard]] static TransactionGuard ofCurrentScope(Context* context);
    [[nodiscard]] static TransactionGuard ofCurrentScope(IRayContext* context);

    mi::neuraylib::ITransaction* get() const { return transaction.get(); }
    mi::neuraylib::ITransaction* operator->() const { return transaction.get(); }
    explicit operator bool() const { return transaction.is_valid_interface(); }

    bool abort = false;

private:
    void end();

    mi::base::Handle<mi::neuraylib::ITransaction> transaction;
};

// Context::createTransaction for holders of only the context pointer; none without a context.
[[nodiscard]] TransactionGuard createTransaction(Context*& context);

} // namespace Zelk::IRay
