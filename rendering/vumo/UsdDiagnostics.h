#pragma once
// USD diagnostics routed into the application log, with the known noise filtered out.

#include <cstdint>
#include <string_view>

namespace Zelk::VumoUtils {

// True when the text is one of the five known USD diagnostics that the filtered (not verbose)
// mode drops: each rule is a byte-exact prefix and/or suffix.
bool isFilteredUsdDiagnostic(std::string_view text);

// What the USD diagnostic delegate does with one diagnostic (errors and fatal errors at level
// 2, warnings 1, status messages 0): drops it below the minimum level; verbose, logs
// "<file>(<line>): <text>" on the channel "USD"; otherwise logs the text unless a filter rule
// drops it. Texts are UTF-8.
class UsdDiagnosticRouter
{
public:
    UsdDiagnosticRouter(int minimumLevel, bool verbose);

    void issue(int level, const char* sourceFile, uint64_t sourceLine, std::string_view text) const;

    int minimumLevel() const { return m_minimumLevel; }
    bool verbose() const { return m_verbose; }

private:
    int m_minimumLevel;
    bool m_verbose;
};

// Builds the process's one router on the first call (later calls keep the first values) and
// returns it. OpenUSD is not part of this build, so there is no diagnostic manager to add it
// to: the delegate that would forward USD's four diagnostic kinds to the router stays a seam.
const UsdDiagnosticRouter& installUsdDiagnosticDelegate(int minimumLevel, bool verbose);

} // namespace Zelk::VumoUtils
