#pragma once

#include <QString>
#include <QStringList>

// Unpacks every member of the ZIP file into the folder and lists the members in order; empty
// when the file or a member cannot be read or written.
QStringList unzip(const QString& file, const QString& folder);
