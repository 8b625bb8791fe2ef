/*
 * Streams an image to a PNG file band by band, through a row writer on top of a file that replaces
 * the target only on commit. The constructor opens both and creates the writer; add then feeds it
 * each band, and finish ends the stream and commits. The first failure is remembered and blocks
 * every later step, so a failed save does not reach the commit.
 */
#include "PngRowSave.h"

#include "image/codecs/SaveMetadata.h"
#include "image/codecs/SurfaceCodecFactory.h"
// This tool builds without Qt's keyword macros; the codec manager's header uses one.
#define signals Q_SIGNALS
#include "image/codecs/SurfaceCodecManager.h"
#undef signals
#include "image/codecs/SurfaceCodecOptions.h"
#include "rendering/engine/EngineImage.h"

namespace VornikGraph {

namespace {

// The PNG write options of the codec manager, as a save through it hands them to the codec
// (none when no codec has any).
std::optional<Zelk::Image::Codec::SurfaceCodecOptions> pngWriteOptions()
{
    Zelk::Image::Codec::SurfaceCodecOptions options;
    const auto* manager = Zelk::Image::Codec::SurfaceCodecManager::instance();
    if (!manager->getFormatOptions(options, Zelk::Image::Codec::WriteOptions, manager->formatForSuffix("png")))
        return std::nullopt;
    return options;
}

} // namespace

std::optional<Zelk::Image::Codec::PngSettings> streamedPngSettings()
{
    const std::optional<Zelk::Image::Codec::SurfaceCodecOptions> options = pngWriteOptions();
    const Zelk::Image::Codec::PngSettings settings = Zelk::Image::Codec::pngSettingsFor(options ? &*options : nullptr);
    if (!Zelk::Image::Codec::PngRowWriter::streams(settings))
        return std::nullopt;
    return settings;
}

PngRowSave::PngRowSave(const QString& path, const Dyx::DataRendering::EngineEvents::OutputRows& first,
                       const Zelk::Image::Codec::PngSettings& settings)
{
    Zelk::Surfaces::SurfaceDesc desc = Dyx::Engine::imageSurfaceDesc(first.rows);
    // The descriptor comes from the first band, but the writer needs the height of the whole
    // image: with a first band of 64 rows in an output of 1024, the height becomes 1024.
    desc.height = first.outputHeight;
    if (!Zelk::Image::Codec::pngWritesFormat(desc.pixelFormat)) {
        fail(QStringLiteral("its rows come in a format no PNG file is written from"));
        return;
    }
    // The descriptor stays with m_replacing; m_file only borrows it, hence DontCloseHandle, so
    // that closing m_file leaves it open for the commit.
    if (!m_replacing.open(QFile::encodeName(path).toStdString())) {
        fail(QString::fromStdString(m_replacing.reason()));
        return;
    }
    // Unbuffered: every write reaches the file, and its failure the writer.
    if (!m_file.open(m_replacing.descriptor(), QIODevice::WriteOnly | QIODevice::Unbuffered,
                     QFileDevice::DontCloseHandle)) {
        fail(m_file.errorString());
        return;
    }
    const std::optional<Zelk::Image::Codec::SurfaceCodecOptions> options = pngWriteOptions();
    m_writer = std::make_unique<Zelk::Image::Codec::PngRowWriter>(
        &m_file, uint32_t(desc.width), uint32_t(desc.height), desc.pixelFormat, !first.opaque, settings,
        Zelk::Image::Codec::saveMetadata(desc.width, desc.height, options ? &*options : nullptr));
}

void* PngRowSave::place(const Dyx::DataRendering::EngineEvents::OutputRows& rows)
{
    const Zelk::Surfaces::SurfaceDesc desc = Dyx::Engine::imageSurfaceDesc(rows.rows);
    // Lent rows must be tightly packed: at width 1024 and 4 bytes per pixel only a stride of 4096
    // qualifies, while 4352 gets null. Such rows can still go through add, which passes their
    // stride on.
    if (!m_writer || !m_failure.isEmpty() ||
        rows.stride != std::uint64_t(desc.width) * Zelk::Surfaces::getBytesPerPixel(desc.pixelFormat))
        return nullptr;
    return m_writer->rowsPlace(rows.first, rows.count);
}

bool PngRowSave::add(const Dyx::DataRendering::EngineEvents::OutputRows& rows)
{
    if (!m_writer || !m_failure.isEmpty())
        return false;
    return m_writer->addRows(static_cast<const uint8_t*>(rows.rows.pixels), std::size_t(rows.stride), rows.count) ||
           fail(m_writer->failure());
}

bool PngRowSave::finish()
{
    if (!m_writer || !m_failure.isEmpty())
        return false;
    if (!m_writer->finish())
        return fail(m_writer->failure());
    // The writer holds a pointer to m_file, so it goes before the file is closed, and the commit
    // comes last. With the writer gone, a later add or finish returns false.
    m_writer.reset();
    m_file.close();
    return m_replacing.commit() || fail(QString::fromStdString(m_replacing.reason()));
}

bool PngRowSave::fail(const QString& reason)
{
    // Later reasons are dropped, so failure() reports the original cause.
    if (m_failure.isEmpty())
        m_failure = reason;
    return false;
}

} // namespace VornikGraph
