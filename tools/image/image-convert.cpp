// image-convert IN OUT
// Loads IN through the codec manager and saves it as OUT, the format chosen by OUT's suffix
// (".psd" goes through the layered PSD writer). The save is safe: a temporary file next to
// OUT replaces it only when complete. Exit 1 with one error line, and no OUT, otherwise.
#include "ImageCodecs.h"

#include "image/SurfaceCodecManager.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QDir>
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
    silenceLibraryMessages();
    registerImageCodecs();
    SurfaceCodecManager* manager = SurfaceCodecManager::instance();
    const auto surface = manager->load(in, nullptr);
    if (!surface)
        return fail(QStringLiteral("cannot load '%1'").arg(in));
    if (!manager->save(surface, out, nullptr))
        return fail(QStringLiteral("cannot save '%1'").arg(out));
    return 0;
}
