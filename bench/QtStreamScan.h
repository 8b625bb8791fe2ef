#pragma once
// The in-run reference of the package-reading benchmarks: one pass of Qt's XML stream reader
// over a file, counting tokens.

#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

namespace VornikBench {

inline void scanWithQtStreamReader(benchmark::State& state, const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    qint64 tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    if (reader.hasError())
        state.SkipWithError("stream error");
    benchmark::DoNotOptimize(tokens);
}

} // namespace VornikBench
