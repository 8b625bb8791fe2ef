#pragma once
// The in-run reference of the XML-reading benchmarks: one pass of Qt's XML stream reader
// over a file or bytes in memory, counting tokens.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

namespace VornikBench {

inline void scanWithQtStreamReader(benchmark::State& state, QXmlStreamReader& reader)
{
    qint64 tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    if (reader.hasError())
        state.SkipWithError("stream error");
    benchmark::DoNotOptimize(tokens);
}

inline void scanWithQtStreamReader(benchmark::State& state, const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&file);
    scanWithQtStreamReader(state, reader);
}

inline void scanWithQtStreamReader(benchmark::State& state, const QByteArray& text)
{
    QXmlStreamReader reader(text);
    scanWithQtStreamReader(state, reader);
}

} // namespace VornikBench
