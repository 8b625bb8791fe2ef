/*
 * Passes USD diagnostics to the application log on one channel. The router first drops what lies
 * below its minimum level, then either logs the text with its source position or, when not
 * verbose, tests it against a fixed table of patterns and logs what matches none. One router,
 * built on first use, serves the whole process.
 */
#include "rendering/vumo/UsdDiagnostics.h"

#include "core/log/Log.h"

#include <array>

namespace Zelk::VumoUtils {

namespace {

const Core::Log::ChannelLogger usdChannel("USD");

// An empty side matches any text.
struct FilterRule
{
    std::string_view prefix;
    std::string_view suffix;
};

constexpr std::array<FilterRule, 5> filterRules{{
    {"Found material bindings on prim at path ", "but MaterialBindingAPI is not applied on the prim"},
    {"Loading of image surface://", " failed"},
    {{}, "is not a valid name for a Primvar, because it contains the reserved name \"indices\""},
    {"Failed verification: ' !propName.IsEmpty() '", {}},
    {"Cannot create prim at path ", "authoring to an instance proxy is not allowed."},
}};

} // namespace

bool isFilteredUsdDiagnostic(std::string_view text)
{
    for (const FilterRule& rule : filterRules) {
        // Prefix and suffix are tested apart: in a short text they may overlap.
        if (text.starts_with(rule.prefix) && text.ends_with(rule.suffix))
            return true;
    }
    return false;
}

UsdDiagnosticRouter::UsdDiagnosticRouter(int minimumLevel, bool verbose)
    : m_minimumLevel(minimumLevel)
    , m_verbose(verbose)
{
}

void UsdDiagnosticRouter::issue(int level, const char* sourceFile, uint64_t sourceLine, std::string_view text) const
{
    if (level < m_minimumLevel)
        return;
    const QString message = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (m_verbose) {
        usdChannel.log(level, QString::fromUtf8(sourceFile ? sourceFile : "") + QLatin1Char('(') +
                                  QString::number(sourceLine) + QStringLiteral("): ") + message);
        return;
    }
    if (!isFilteredUsdDiagnostic(text))
        usdChannel.log(level, message);
}

const UsdDiagnosticRouter& installUsdDiagnosticDelegate(int minimumLevel, bool verbose)
{
    static const UsdDiagnosticRouter router(minimumLevel, verbose);
    return router;
}

} // namespace Zelk::VumoUtils
