#pragma once
// The file formats package resources can have, by kind: what the program reads and writes.

#include "core/FileFilter.h"

#include <QList>

#include <map>
#include <string>

namespace Zelk::QLMDataControl {

// The file formats package resources can have, by kind ("bitmap", "font", "svg", and kinds
// that components add, such as "lightprofile"): what the program reads and what it writes.
// Kinds iterate in byte order; lists keep insertion order and duplicates. Main thread.
class ResourceFormats
{
public:
    static ResourceFormats& instance();

    // The kind's formats; an empty kind gives every kind's, in kind order.
    QList<Core::FileFilter> readableFormats(const std::string& kind) const;
    QList<Core::FileFilter> writableFormats(const std::string& kind) const;
    void addReadableFormats(const std::string& kind, const QList<Core::FileFilter>& formats);
    void addWritableFormats(const std::string& kind, const QList<Core::FileFilter>& formats);
    // The kind of the first stored format sharing an extension (readable table first);
    // empty when none does.
    std::string kindOf(const Core::FileFilter& format) const;

    // Built as at start-up; instance() holds one of these.
    ResourceFormats();

private:
    using Table = std::map<std::string, QList<Core::FileFilter>>;

    static QList<Core::FileFilter> formatsOf(const Table& table, const std::string& kind);
    static std::string kindIn(const Table& table, const Core::FileFilter& format);
    // The image formats come from the image codecs, which open their libraries to list
    // them: asked on the first lookup, not at start-up, and put before any added ones.
    void gatherBitmaps() const;

    mutable Table readable;
    mutable Table writable;
    mutable bool bitmapsGathered = false;
};

} // namespace Zelk::QLMDataControl
