#include "mdl/wrapper/resources/ResourceElement.h"

#include "mdl/wrapper/context/PathMgr.h"

#include <QDir>
#include <QFileInfo>

namespace Zelk::IRay {

bool resourceFileMissing(const std::string& path)
{
    const QFileInfo file(QString::fromStdString(path));
    return file.isAbsolute() && !file.isFile();
}

std::optional<std::string> resourceFileName(Context* context, const std::string& path)
{
    if (resourceFileMissing(path))
        return std::nullopt;
    const QFileInfo file(QString::fromStdString(path));
    if (file.isRelative())
        return path;
    // The canonical path itself, not the bare file name: two folders holding files of the
    // same name would otherwise both resolve to whichever folder was added first.
    const QString canonical = file.canonicalFilePath();
    // A folder the runtime does not take is said; the load that follows fails on its own.
    if (const auto paths = context->getPathMgr())
        if (const auto failure =
                paths->addPath(PathMgr::ResourcePath, QFileInfo(canonical).absolutePath().toStdString()))
            context->log(*failure, 1);
    return canonical.toStdString();
}

bool checkResourceLoad(Context* context, mi::Sint32 result)
{
    const char* text = nullptr;
    switch (result) {
    case 0: return true;
    case -1: text = "Invalid parameters (NULL pointer)."; break;
    case -2: text = "Failure to resolve the given filename, e.g., the file does not exist."; break;
    case -3:
        text = "'degree' or 'flags' is invalid (exactly one of #mi::neuraylib::LIGHTPROFILE_COUNTER_CLOCKWISE or "
               "#mi::neuraylib::LIGHTPROFILE_COUNTER_CLOCKWISE must be set).";
        break;
    case -4: text = "File format error."; break;
    default: return false;
    }
    context->log(text, 1);
    return false;
}

} // namespace Zelk::IRay
