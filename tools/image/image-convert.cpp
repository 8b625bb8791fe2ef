// image-convert IN OUT
// Loads IN through the codec manager and saves it as OUT, the format chosen by OUT's suffix
// (".psd" goes through the layered PSD writer). The save is safe: a temporary file next to
// OUT replaces it only when complete. Exit 1 with one error line giving the reason, and no
// OUT, otherwise.
#include "ImageCodecs.h"

#include "image/codecs/SurfaceCodecManager.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using Zelk::Image::Codec::SurfaceCodecManager;

namespace {

constexpr const char* usageText = "usage: image-convert IN OUT\n";

int fail(const QString& message)
{
    return reportFailure("image-convert", message);
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() != 2)
        return fail(QString::fromLatin1(usageText).trimmed());
    const QString in = arguments[0], out = arguments[1];
    // The codec manager would create a missing folder; a tool writes only where asked.
    if (!QFileInfo(out).absoluteDir().exists())
        return fail(QStringLiteral("the folder of '%1' does not exist").arg(out));
    registerImageCodecs();
    SurfaceCodecManager* manager = SurfaceCodecManager::instance();
    // A folder opens for reading: its load would fail for no reason it could name.
    if (QFileInfo(in).isDir())
        return fail(QStringLiteral("cannot load '%1': it is a folder").arg(in));
    QString reason;
    const auto surface = manager->load(in, nullptr, &reason);
    if (!surface)
        return fail(QStringLiteral("cannot load '%1': %2").arg(in, reason));
    if (!manager->save(surface, out, nullptr, &reason))
        return fail(QStringLiteral("cannot save '%1': %2").arg(out, reason));
    return 0;
}
