#include "core/urls/UrlAliasesMgr.h"

#include "core/urls/FilePathMgr.h"
#include "core/urls/UrlAliases.h"

namespace Zelk::Core {

UrlAliasesMgr::UrlAliasesMgr()
    : QObject(nullptr)
    , aliases(std::make_shared<UrlAliases>())
    , filePathMgr(std::make_shared<FilePathMgr>())
{
}

// Members go in reverse order: the policy first, then the table.
UrlAliasesMgr::~UrlAliasesMgr() = default;

} // namespace Zelk::Core
