// One package file, of the suffix VORNIK_FUZZ_PACKAGE_SUFFIX (qlm, qlmar, qlmasm), read as
// the QLM actions read it: the version readers, the format and package updaters of old
// formats, the importer of its kind, the alias converters the program sets up. Damage is
// refused with messages; nothing may crash, hang, read out of bounds or allocate without bound.
// A compiled assembly gets the description its content id names beside it, so that it goes on
// past the description check into the import (the description has its own target); the
// import reads only its header, so its body then goes to the assembly reader, as the cooker and
// the linker read it when the package's graph is cooked (tests/package/io/fuzz/qlmasm.dict
// gives libFuzzer its words).
#include "app/Services.h"
#include "core/messages/Msg.h"
#include "core/urls/UrlAliases.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "package/io/PackageReader.h"
#include "package/io/assembly/AssemblyReader.h"
#include "tests/support/ScratchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <clocale>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Zelk::QLMDataControl;
    static int argc = 1;
    static char name[] = "qlm_package_fuzz";
    static char* argv[] = {name, nullptr};
    static const bool set = [] {
        std::setlocale(LC_NUMERIC, "C");
        std::setlocale(LC_CTYPE, "C.UTF-8");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return true;
    }();
    (void)set;
    static QCoreApplication application(argc, argv);
    static const Vornik::Services services;
    static const Zelk::Core::UrlAliases aliases;
    static const QString file = QDir(QString::fromStdString(VornikTest::scratchFolder().string()))
                                         .filePath(QStringLiteral("input.") + QLatin1String(VORNIK_FUZZ_PACKAGE_SUFFIX));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    if (file.endsWith(QLatin1String(".qlmasm")) && size >= 16) {
        uint32_t contentId = 0;
        std::memcpy(&contentId, data + 12, 4);
        QFile description(file.left(file.size() - 7) + QStringLiteral(".xml"));
        if (!description.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        description.write(QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<qlmdescription formatversion=\"2.1\" asmuid=\"%1\" content=\"full\"><graphs count=\"1\">"
            "<graph pkgurl=\"pkg://fuzzed\" label=\"fuzzed\"><qlmpresets count=\"0\"/><guigroups/>"
            "<outputs count=\"1\"><output uid=\"7\" identifier=\"out\" type=\"5\" format=\"0\" width=\"16\" "
            "height=\"16\" mipmaps=\"0\"><outputgui label=\"out\" typegui=\"image\"><channels>"
            "<channel names=\"out\" colorspace=\"\"/></channels></outputgui></output></outputs>"
            "<inputs count=\"0\"/></graph></graphs></qlmdescription>\n")
                              .arg(contentId)
                              .toUtf8());
    }
    const auto root = QSharedPointer<Zelk::Core::Msg>::create(QString(), Zelk::Core::Msg::Info);
    int errorCode = 0;
    const PackagesListManager::PackageBox package = PackagesListManager::readPackage(
        file, &errorCode, nullptr, {}, Vornik::Services::aliasConverters(aliases), root, nullptr, PackageReader::NoBackup);
    // The package read is the caller's until it is registered; the handle only watches it.
    delete package.get();
    if (file.endsWith(QLatin1String(".qlmasm")) && size > 0) { // size 0 takes the size from the header
        Dyx::Vuv::DefinitionList definitions;
        Dyx::Vuv::MessageList messages;
        (void)Dyx::Vuv::readAssembly(definitions, messages, data, size, 0); // refused damage is a message
    }
    return 0;
}
