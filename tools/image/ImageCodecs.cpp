#include "ImageCodecs.h"

#include "image/DDSSurfaceCodec.h"
#include "image/FreeimageSurfaceCodecFactory.h"
#include "image/PSDSurfaceCodec.h"
#include "image/SurfaceCodecManager.h"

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
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

void registerQuietImageCodecsOnce()
{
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
