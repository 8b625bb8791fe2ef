// One package file, of the suffix VORNIK_FUZZ_PACKAGE_SUFFIX (qlm, qlmar, qlmasm), read as
// the QLM actions read it: the version readers, the format and package updaters of old
// formats, the importer of its kind, the alias converters the program sets up. Damage is
// refused with messages; nothing may crash, hang, read out of bounds or allocate without bound.
#include "app/Services.h"
#include "core/Msg.h"
#include "core/UrlAliases.h"
#include "qlm/control/PackagesListManager.h"
#include "qlm/io/PackageReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <clocale>
#include <cstdint>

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
    static const QString file = QDir::temp().filePath(QStringLiteral("vornik_package_fuzz_%1.%2")
                                                          .arg(getpid())
                                                          .arg(QLatin1String(VORNIK_FUZZ_PACKAGE_SUFFIX)));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        out.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const auto root = QSharedPointer<Zelk::Core::Msg>::create(QString(), Zelk::Core::Msg::Info);
    int errorCode = 0;
    const PackagesListManager::PackageBox package = PackagesListManager::readPackage(
        file, &errorCode, nullptr, {}, Vornik::Services::aliasConverters(aliases), root, nullptr, PackageReader::NoBackup);
    // The package read is the caller's until it is registered; the handle only watches it.
    delete package.get();
    return 0;
}
