#pragma once
// The process-wide URL alias table and path policy, registered as a component.

#include <QObject>

#include <memory>

namespace Zelk::Core {

class UrlAliases;
struct FilePathMgr;

// The process-wide alias table and path policy, registered as a component.
class UrlAliasesMgr : public QObject
{
public:
    UrlAliasesMgr();
    ~UrlAliasesMgr() override;

    std::shared_ptr<UrlAliases> aliases;
    std::shared_ptr<FilePathMgr> filePathMgr;
};

} // namespace Zelk::Core
