// qlm-read [--library DIR] [--alias NAME=DIR]... [--format-text] PACKAGE
// Reads a package as the QLM actions do (same updaters, no backup, same alias converters) and
// writes it to stdout as the content model's XML writer writes it, or with --format-text the
// package text as the format updaters leave it. On failure: the message tree on stderr, exit 1.
#include "app/Services.h"
#include "core/messages/Msg.h"
#include "core/urls/UrlAliases.h"
#include "data/xml/IndentedXmlDataWriter.h"
#include "control/qlm/packages/PackagesListManager.h"
#include "package/io/PackageReader.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <iostream>

using namespace Zelk::QLMDataControl;
using Zelk::Core::Msg;

namespace {

int fail(const QSharedPointer<Msg>& root)
{
    for (const auto& child : root->children)
        std::cerr << child->toString(2).toStdString() << '\n';
    return 1;
}

// The text after the format pass the read just made; the read already passed every check.
bool formatText(const QString& file, QByteArray& text, const QSharedPointer<Msg>& root)
{
    const QUrl url = QUrl::fromLocalFile(file);
    const auto reader = PackageReader::create();
    const auto importer = reader->findImporter(url);
    if (!importer)
        return false;
    std::unique_ptr<QIODevice> source(importer->createDevice(url));
    if (!source || !source->open(QIODevice::ReadOnly))
        return false;
    Zelk::Core::Version formatVersion;
    Zelk::Core::Version fileVersion;
    if (!reader->readFormatVersion(importer, source.get(), formatVersion, root))
        return false;
    if (!reader->readUpdaterVersion(importer, source.get(), fileVersion, root))
        fileVersion = formatVersion;
    source->seek(0);
    QBuffer buffer;
    buffer.setData(source->readAll());
    if (!buffer.open(QIODevice::ReadWrite))
        return false;
    const auto updaters = reader->selectFormatUpdaters(importer, fileVersion);
    if (!updaters.isEmpty() && !reader->applyFormatUpdaters(updaters, &buffer, root, nullptr))
        return false;
    text = buffer.data();
    return true;
}

// The content model takes some 2.3 bytes of small heap blocks per package byte, touched once
// as they are made and again by the dump: laid in huge pages, they take some thirty times
// fewer page faults (a 64 MB package: 1,000-1,400 instead of 38,000) and fewer TLB misses.
// One block of the reserve's size taken from the heap itself (not mapped apart) and given
// back leaves it as the heap's free top, which the following allocations fill in address
// order. The advised part ends below what the model fills, so that no huge page is resident
// half-used at the peak; pages never touched cost nothing.
void reserveHugePageHeap(std::size_t reserved, std::size_t advised)
{
    constexpr std::uintptr_t hugePage = std::uintptr_t(2) << 20;
    if (advised < 2 * hugePage || reserved > std::size_t(INT_MAX))
        return;
    // Kept after the free: a trim would hand the span back to the system.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_MAX, 0);
    void* const block = std::malloc(reserved);
    mallopt(M_MMAP_MAX, 65536); // glibc's default
    if (!block)
        return;
    const auto first = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t start = (first + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (first + std::min(advised, reserved)) & ~(hugePage - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(block);
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C.UTF-8");
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption library(QStringLiteral("library"), QStringLiteral("The QLM library folder."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption alias(QStringLiteral("alias"), QStringLiteral("An alias of a folder."),
                                   QStringLiteral("NAME=DIR"));
    const QCommandLineOption text(QStringLiteral("format-text"),
                                  QStringLiteral("Write the package text as the format updaters leave it."));
    parser.addOptions({library, alias, text});
    parser.addPositionalArgument(QStringLiteral("PACKAGE"), QStringLiteral("The package file."));
    parser.addHelpOption();
    parser.process(application);
    if (parser.positionalArguments().size() != 1) {
        std::cerr << parser.helpText().toStdString();
        return 1;
    }
    QString file = parser.positionalArguments().first();
    if (const QString canonical = QFileInfo(file).canonicalFilePath(); !canonical.isEmpty())
        file = canonical;

    Zelk::Core::UrlAliases aliases;
    if (parser.isSet(library))
        aliases.add(QStringLiteral("qlm"), QDir(parser.value(library)).absolutePath());
    for (const QString& definition : parser.values(alias)) {
        const qsizetype equals = definition.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            std::cerr << "Bad alias (NAME=DIR): " << definition.toStdString() << '\n';
            return 1;
        }
        aliases.add(definition.left(equals), QDir(definition.mid(equals + 1)).absolutePath());
    }

    const auto fileBytes = std::size_t(QFileInfo(file).size());
    reserveHugePageHeap(fileBytes * 5 / 2, fileBytes * 2);

    // Reading needs no render device.
    const Vornik::Services services(std::string(), Vornik::Services::Parts::WithoutRenderDevice);
    const auto root = QSharedPointer<Msg>::create(QString(), Msg::Info);
    int errorCode = 0;
    const PackagesListManager::PackageBox package = PackagesListManager::readPackage(
        file, &errorCode, nullptr, {}, Vornik::Services::aliasConverters(aliases), root, nullptr,
        PackageReader::NoBackup);
    if (errorCode != 0 || !package.get())
        return fail(root);
    if (parser.isSet(text)) {
        QByteArray output;
        const auto textRoot = QSharedPointer<Msg>::create(QString(), Msg::Info);
        if (!formatText(file, output, textRoot))
            return fail(textRoot);
        std::cout.write(output.constData(), output.size());
        return 0;
    }
    // Straight to standard output, one element a line so that two outputs compare with diff:
    // a large package's text is never held whole.
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 1;
    Zelk::Data::IndentedXmlDataWriter writer(&out, 1);
    return writer.writeDocument(package.get()) && out.flush() ? 0 : 1;
}
