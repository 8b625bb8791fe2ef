// Text that reaches the program as a URL: a package URL ("pkg:///a/b?dependency=7"), an
// aliased URL ("qlm://lib/x.qlm") or a file URL, through the parsers and the alias
// resolution the readers use, with aliases set up as the program sets them. Each line of the
// input is one URL. Nothing may crash, assert or read out of bounds.
#include "core/urls/FilePathMgr.h"
#include "core/urls/Url.h"
#include "core/urls/UrlAliases.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QString>

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Zelk::QLMDataControl::PkgUrl;
    static const Zelk::Core::UrlAliases aliases = [] {
        Zelk::Core::UrlAliases a;
        a.add(QStringLiteral("qlm"), QStringLiteral("/library/qlm"));
        a.add(QStringLiteral("res"), QStringLiteral("/library/resources"));
        return a;
    }();
    static const auto policy = std::make_shared<Zelk::Core::FilePathMgr>();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& url : text.split(QLatin1Char('\n'))) {
        PkgUrl::Segments segments;
        if (PkgUrl::parse(url, segments)) {
            QString composed, shown;
            PkgUrl::compose(segments, composed);
            PkgUrl::toString(segments, shown);
        }
        PkgUrl::isValid(url);
        PkgUrl::dependencyUid(url);
        namespace Url = Zelk::Core::Url;
        Url::getAlias(url);
        Url::getPath(url);
        Url::getQueryItems(url);
        Url::toLocalFile(url);
        const QString resolved = aliases.resolveUrl(url);
        bool aliased = false;
        aliases.makeAliasedUrl(QStringLiteral("/library/qlm"), resolved, policy, &aliased);
        aliases.makeRelativeToFile(QStringLiteral("/library/qlm/a/b.qlm"), url, policy);
        aliases.makeAbsoluteFromFile(QStringLiteral("/library/qlm/a/b.qlm"), url);
    }
    return 0;
}
