#pragma once
// The bytes of a package resource for one UV tile, read and released through its listener.

#include "control/qlm/resources/Resolver.h"

#include <QByteArray>
#include <QString>

namespace Zelk::QLMDataControl {
class ResourceListener;
}

namespace Zelk::Cooker::Detail {

struct ResourceStruct;

// The bytes of a package resource for one UV tile, read through its listener and resolver.
struct ResourceBytes
{
    QLMDataControl::ResourceListener* listener = nullptr; // null: the resource is gone
    QLMDataControl::ResolverHandle resolver;
    QString filePath;
    QByteArray bytes; // empty without a resolver or when the file cannot be read
    bool loadedHere = false; // the resolver held no bytes before: a file read for this call
};

// A listener of another held type raises boost::bad_any_cast; a resource that carries no
// listener reads as gone.
ResourceBytes readResourceBytes(const ResourceStruct& resource, const int uvTile[2]);
// Drops the bytes, and the resolver's copy when it was read for them: a decoded image
// needs its file no more, and a large file would stay in memory beside its pixels.
void releaseResourceBytes(ResourceBytes& bytes);

} // namespace Zelk::Cooker::Detail
