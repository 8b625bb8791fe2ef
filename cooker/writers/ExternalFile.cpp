#include "cooker/writers/ExternalFile.h"

namespace Zelk::Cooker::Detail {

std::unique_ptr<ExternalFile> makeExternalFile(std::string path, std::string content)
{
    return std::make_unique<ExternalFileStd>(std::move(path), std::move(content));
}

std::unique_ptr<ExternalFile> makeExternalFile(std::string path, const QByteArray& content)
{
    return std::make_unique<ExternalFileQByteArray>(std::move(path), content);
}

} // namespace Zelk::Cooker::Detail
