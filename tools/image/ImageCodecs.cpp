/*
 * Adds three codec factories to the shared codec manager and turns off Qt's message output, either
 * separately or together through a guarded first call.
 */
#include "ImageCodecs.h"

#include "image/dds/DDSSurfaceCodec.h"
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"
#include "image/psd/PSDSurfaceCodec.h"
#include "image/codecs/SurfaceCodecManager.h"

#include <QString>
#include <QtGlobal>

#include <iostream>

void registerImageCodecs()
{
    using namespace Zelk::Image::Codec;
    SurfaceCodecManager* manager = SurfaceCodecManager::instance();
    manager->addFactory(QSharedPointer<SurfaceCodecFactory>(new DDSSurfaceCodecFactory()));
    manager->addFactory(QSharedPointer<SurfaceCodecFactory>(new FreeimageSurfaceCodecFactory({})));
    manager->addFactory(QSharedPointer<SurfaceCodecFactory>(new PSDSurfaceCodecFactory()));
}

void silenceLibraryMessages()
{
    // The empty handler replaces Qt's for the whole process, so messages from any Qt code vanish
    // too.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

void registerQuietImageCodecsOnce()
{
    // The initializer of a function-local static runs once even when threads race here, so a
    // repeated call adds no factory twice.
    static const bool registered = [] {
        silenceLibraryMessages();
        registerImageCodecs();
        return true;
    }();
    (void)registered;
}

int reportFailure(const char* tool, const QString& message)
{
    std::cerr << tool << ": " << message.toStdString() << '\n';
    return 1;
}
