// Cooking a generated SVG document of 10,000 filled paths (cubic and quadratic curves, half
// of them painted with one of 100 linear gradients) into its command list (BM_SvgCommandList:
// read, tessellate, strip, write), beside a plain pass of Qt's XML stream reader over the same
// bytes in the same run (BM_SvgPlainParse). The ratio of the two times is the pipeline's cost
// relative to reading the XML alone. BM_SvgStrokedCommandList cooks the same paths stroked 3
// wide instead of filled (their outlines: a band per segment, miter joins), against the fills.

#include "cooker/svg/SvgPipeline.h"
#include "cooker/writers/BinaryStream.h"

#include "QtStreamScan.h"

#include <QBuffer>
#include <QByteArray>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

QByteArray makeSvg(bool stroked)
{
    QByteArray out = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"1024\" height=\"1024\">\n<defs>\n";
    for (int g = 0; g < 100; ++g)
        out += QStringLiteral("<linearGradient id=\"g%1\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" y1=\"0\" "
                              "x2=\"%3\" y2=\"1024\" spreadMethod=\"reflect\">"
                              "<stop offset=\"0\" stop-color=\"#%4\"/><stop offset=\"1\" stop-color=\"rgb(%5,%6,%7)\"/>"
                              "</linearGradient>\n")
                   .arg(g)
                   .arg(g * 10)
                   .arg(1024 - g * 10)
                   .arg(QString::number(0x102030 + g * 0x010101, 16))
                   .arg(g * 2)
                   .arg(255 - g)
                   .arg(g)
                   .toUtf8();
    out += "</defs>\n";
    for (int i = 0; i < 10000; ++i) {
        const int x = (i * 37) % 960, y = (i * 91) % 960;
        const QString colour = QStringLiteral("#%1").arg(QString::number(0x400000 + i * 97, 16));
        const QString fill = stroked ? QStringLiteral("none\" stroke=\"%1\" stroke-width=\"3").arg(colour)
                             : i % 2 ? QStringLiteral("url(#g%1)").arg(i % 100)
                                     : colour;
        out += QStringLiteral("<path d=\"M %1 %2 C %3 %4 %5 %6 %7 %2 Q %8 %9 %7 %10 L %1 %10 Z\" fill=\"%11\"/>\n")
                   .arg(x)
                   .arg(y)
                   .arg(x + 8)
                   .arg(y - 20)
                   .arg(x + 40)
                   .arg(y + 20)
                   .arg(x + 48)
                   .arg(x + 70)
                   .arg(y + 24)
                   .arg(y + 48)
                   .arg(fill)
                   .toUtf8();
    }
    out += "</svg>\n";
    return out;
}

const QByteArray& generatedSvg()
{
    static const QByteArray text = makeSvg(false);
    return text;
}

void BM_SvgPlainParse(benchmark::State& state)
{
    const QByteArray& text = generatedSvg();
    for (auto _ : state)
        VornikBench::scanWithQtStreamReader(state, text);
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_SvgPlainParse)->Unit(benchmark::kMillisecond);

void cookInto(benchmark::State& state, QByteArray text)
{
    size_t listBytes = 0;
    for (auto _ : state) {
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly | QIODevice::Text);
        Zelk::Cooker::Detail::BinaryStream stream;
        std::vector<Zelk::Cooker::Detail::Svg::SvgMessage> messages;
        if (!Zelk::Cooker::Detail::cookSvgResource(stream, &buffer, {}, &messages))
            state.SkipWithError(
                ("the document failed to cook: " + (messages.empty() ? std::string() : messages.back().text)).c_str());
        listBytes = stream.bytes().size();
        benchmark::DoNotOptimize(listBytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
    state.counters["list_bytes"] = double(listBytes);
}

void BM_SvgCommandList(benchmark::State& state)
{
    cookInto(state, generatedSvg());
}
BENCHMARK(BM_SvgCommandList)->Unit(benchmark::kMillisecond);

void BM_SvgStrokedCommandList(benchmark::State& state)
{
    static const QByteArray stroked = makeSvg(true);
    cookInto(state, stroked);
}
BENCHMARK(BM_SvgStrokedCommandList)->Unit(benchmark::kMillisecond);

} // namespace
