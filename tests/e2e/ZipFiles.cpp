/*
 * Opens the archive read-only with libzip and copies its members one by one, in index order, into
 * files below the folder, creating parent folders as needed.
 */
#include "ZipFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

QStringList unzip(const QString& file, const QString& folder)
{
    QStringList names;
    int error = 0;
    zip_t* archive = zip_open(file.toUtf8().constData(), ZIP_RDONLY, &error);
    if (!archive)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
        zip_file_t* member = zip_fopen_index(archive, zip_uint64_t(i), 0);
        QFile out(QDir(folder).filePath(name));
        if (!member || !QDir().mkpath(QFileInfo(out).absolutePath()) || !out.open(QIODevice::WriteOnly)) {
            if (member)
                zip_fclose(member);
            // Discarding closes the archive without writing anything back. Members unpacked before
            // the failure stay on disk, although the returned list is empty.
            zip_discard(archive);
            return {};
        }
        char buffer[4096];
        for (zip_int64_t read = 0; (read = zip_fread(member, buffer, sizeof buffer)) > 0;)
            out.write(buffer, read);
        zip_fclose(member);
        names.append(name);
    }
    zip_discard(archive);
    return names;
}
