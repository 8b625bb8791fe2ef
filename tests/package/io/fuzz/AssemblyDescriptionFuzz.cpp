// One assembly description: the ".xml" file beside a compiled assembly, read as a ".qlmasm"
// package is read. The assembly is a fixed head of content id 4242, so a description whose
// asmuid names it goes on through the description reader into package content. Damage is
// refused with messages; nothing may crash, hang, read out of bounds or allocate without bound.
#include "core/messages/Msg.h"
#include "package/content/Package.h"
#include "package/io/PackageReader.h"
#include "tests/support/ScratchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <clocale>
#include <cstdint>
#include <cstring>

namespace {

bool writeFile(const QString& path, const char* bytes, qint64 size)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes, size) == size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Zelk::QLMDataControl::PackageReader;
    static int argc = 1;
    static char name[] = "qlm_assembly_description_fuzz";
    static char* argv[] = {name, nullptr};
    static const QString folder = [] {
        std::setlocale(LC_NUMERIC, "C");
        std::setlocale(LC_CTYPE, "C.UTF-8");
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return QString::fromStdString(VornikTest::scratchFolder().string());
    }();
    static QCoreApplication application(argc, argv);
    static const QString assembly = [] {
        const QString path = QDir(folder).filePath(QStringLiteral("described.qlmasm"));
        char head[16] = {'Q', 'L', 'A', 'M'};
        const uint32_t contentId = 4242;
        std::memcpy(head + 12, &contentId, 4);
        writeFile(path, head, sizeof head);
        return path;
    }();
    static const std::unique_ptr<PackageReader> reader = PackageReader::create();
    if (!writeFile(QDir(folder).filePath(QStringLiteral("described.xml")), reinterpret_cast<const char*>(data),
                   qint64(size)))
        return 0;
    const auto root = QSharedPointer<Zelk::Core::Msg>::create(QString(), Zelk::Core::Msg::Info);
    reader->read(QUrl::fromLocalFile(assembly), root, nullptr, {}, nullptr, nullptr, PackageReader::NoBackup);
    return 0;
}
