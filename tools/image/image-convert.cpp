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

// The first message of the codecs reading the input, their reason; the codec manager's summaries
// ("FileTextureLoader >> ...") say only that something failed, which the tool says itself.
QString firstLibraryMessage;

void keepFirstLibraryMessage()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        if (firstLibraryMessage.isEmpty() && !message.contains(QLatin1String("FileTextureLoader >>")))
            firstLibraryMessage = message.trimmed();
    });
}

QString codecReason(const char* otherwise)
{
    return firstLibraryMessage.isEmpty() ? QString::fromLatin1(otherwise) : firstLibraryMessage;
}

QString loadFailure(const SurfaceCodecManager& manager, const QString& in)
{
    const QFileInfo info(in);
    if (info.isDir())
        return QStringLiteral("it is a folder");
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    if (!manager.canLoad(in))
        return QStringLiteral("no codec reads '.%1' files like it").arg(info.suffix());
    return codecReason("its codec cannot decode it (damaged, or not of the format its name says)");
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
    keepFirstLibraryMessage();
    registerImageCodecs();
    SurfaceCodecManager* manager = SurfaceCodecManager::instance();
    const auto surface = manager->load(in, nullptr);
    if (!surface)
        return fail(QStringLiteral("cannot load '%1': %2").arg(in, loadFailure(*manager, in)));
    QString reason;
    if (!manager->save(surface, out, nullptr, &reason))
        return fail(QStringLiteral("cannot save '%1': %2").arg(out, reason));
    return 0;
}
