#pragma once
// ZIP, MDLE and MDL archive files written by the program, unpacked and judged for the end-to-end
// tests.

#include <QString>
#include <QStringList>

// Unpacks every member of the ZIP file into the folder and lists the members in order; empty
// when the file or a member cannot be read or written. An MDLE file is read as MDL consumers
// read it: its ZIP follows the 8-byte marker, with offsets counted from there.
QStringList unzip(const QString& file, const QString& folder);

// Why the file is not an MDLE file as MDL consumers take it, empty when it is one: the
// marker, then the ZIP with its offsets counted from byte 8; "main.mdl" the first member and
// importing standard modules only; every local header with the MD5 extra field (0x444D) of
// its member and needing at most ZIP 2.0; everything but MDL text stored uncompressed; the hash
// block the MD5 of the sorted member paths each followed by its binary MD5.
QString mdleProblem(const QString& file);

// The members of a ZIP file, an MDLE file or an MDL archive, sorted; empty when it cannot be read.
QStringList zipMembers(const QString& file);

// Why the file is not an MDL archive as MDL consumers take it, empty when it is one: the
// archive marker, then the ZIP with its offsets counted from byte 8; "MANIFEST" the first
// member, stored; texture files (png, exr, jpg, jpeg, ptx, vdb) stored uncompressed; every
// local header needing at most ZIP 2.0.
QString archiveProblem(const QString& file);
