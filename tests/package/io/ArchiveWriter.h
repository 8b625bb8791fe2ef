#pragma once
// 7z archives built in memory for the package reader's tests (the product only reads them).

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace VornikTest {

// Builds 7z archives in memory for the tests; the product only reads them.
struct ArchiveMember
{
    QString name;
    QByteArray bytes;
};

enum class ArchiveCompression { Store, Lzma2, Deflate };

QByteArray write7z(const std::vector<ArchiveMember>& members, ArchiveCompression compression = ArchiveCompression::Lzma2);

} // namespace VornikTest
