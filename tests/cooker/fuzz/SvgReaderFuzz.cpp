// Fuzz target: an SVG resource of arbitrary bytes through the whole pipeline (reading with
// its limits, tessellation, command list). Nothing may crash, hang or grow without bound; a
// refused document writes nothing.
#include "cooker/svg/SvgPipeline.h"
#include "cooker/writers/BinaryStream.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer source;
    source.setData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    source.open(QIODevice::ReadOnly);
    Zelk::Cooker::Detail::BinaryStream stream;
    std::vector<Zelk::Cooker::Detail::Svg::SvgMessage> messages;
    // A coarse step keeps flattened curves small; the reader's limits are what is exercised.
    const Zelk::Cooker::Detail::SvgCookSettings settings{16.0f, size % 2 == 1, size % 3 == 1, "fuzz.svg"};
    const bool cooked = Zelk::Cooker::Detail::cookSvgResource(stream, &source, settings, &messages);
    // A cook that succeeds ends its list with the end word; one that fails reports why.
    if (cooked ? stream.bytes().size() < 4 : messages.empty())
        std::abort();
    return 0;
}
