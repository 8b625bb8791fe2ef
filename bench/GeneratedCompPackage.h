#pragma once
// The generated compositing package of the package-loading benchmarks: every graph after the
// first holds two component instances, one of the first graph (a reference that every graph
// shares) and one of the graph before it.

#include <QString>
#include <QTemporaryDir>

namespace VornikBench {

// A package of at least the given size in MiB, written into a temporary folder that lives as
// long as the object.
struct GeneratedCompPackage
{
    explicit GeneratedCompPackage(qint64 megabytes);

    QTemporaryDir dir;
    QString path;
    qint64 size = 0;
};

} // namespace VornikBench
