/*
 * Finds names under which the runtime's database holds no element yet, probing each candidate with
 * access() in a transaction of the current scope. Nothing is reserved: a name stays free only
 * until an element is stored under it.
 */
#include "mdl/wrapper/database/Database.h"

#include "mdl/wrapper/database/TransactionGuard.h"

#include <chrono>

namespace Zelk::IRay {

Database::Database(Context* owner)
    : context(owner)
{
}

std::string Database::generateUniqueName(const std::string& prefix)
{
    TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    while (true) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        std::string candidate = prefix + "_" + std::to_string(seconds) + "_" + std::to_string(counter);
        // Moves on with every try, so calls within one second still differ: "a_100_0", then
        // "a_100_1".
        ++counter;
        // Without a database every name is free.
        if (!transaction)
            return candidate;
        const mi::base::Handle<const mi::base::IInterface> element(transaction->access(candidate.c_str()));
        if (!element)
            return candidate;
    }
}

std::string Database::firstFreeName(const std::string& name)
{
    TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    std::string candidate = name;
    // Without a transaction the name comes back unprobed. With "m" and "m_1" taken, n = 1 tries
    // "m_1" and n = 2 returns "m_2".
    for (std::uint64_t n = 1; transaction; ++n) {
        const mi::base::Handle<const mi::base::IInterface> element(transaction->access(candidate.c_str()));
        if (!element)
            break;
        candidate = name + "_" + std::to_string(n);
    }
    return candidate;
}

} // namespace Zelk::IRay
