/*
 * Reads a PFM image into floats, checking the header and the exact file size before copying the
 * pixels.
 */
#include "tests/e2e/support/KrxToolFiles.h"

#include "tests/e2e/support/VornikRun.h"

#include <QFile>
#include <QList>

#include <cstring>

Pfm readPfm(const QString& path)
{
    const QByteArray bytes = VornikTest::fileBytes(path);
    Pfm pfm;
    const QList<QByteArray> head = bytes.left(64).split('\n');
    if (head.size() < 4 || (head[0] != "PF" && head[0] != "Pf") || head[2] != "-1.0")
        return pfm;
    pfm.channels = head[0] == "PF" ? 3 : 1;
    const QList<QByteArray> size = head[1].split(' ');
    pfm.width = size.value(0).toInt();
    pfm.height = size.value(1).toInt();
    // The 3 counts the newlines ending the header lines. "PF", "4 2" and "-1.0" give 2 + 3 + 4 + 3
    // = 12 bytes, then 24 floats, so the file must hold 108 bytes.
    const qsizetype start = head[0].size() + head[1].size() + head[2].size() + 3;
    const qsizetype count = qsizetype(pfm.channels) * pfm.width * pfm.height;
    if (bytes.size() != start + count * 4)
        return {};
    pfm.values.resize(size_t(count));
    std::memcpy(pfm.values.data(), bytes.constData() + start, size_t(count) * 4);
    return pfm;
}
