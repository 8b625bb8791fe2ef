#pragma once
// An image output written to its PNG file as the engine gives its rows, never held whole.

#include "core/files/ReplacingFile.h"
#include "image/png/PngRowWriter.h"
#include "image/png/PngWriter.h"
#include "rendering/EngineEvents.h"

#include <QFile>
#include <QString>

#include <memory>
#include <optional>

namespace VornikGraph {

// The settings a save of a whole surface to a ".png" file through the codec manager uses (its
// PNG write options); nothing when those rows cannot stream (interlaced).
std::optional<Zelk::Image::Codec::PngSettings> streamedPngSettings();

// A PNG file made from an output's rows as they come (EngineEvents::OutputRows), in place of
// the whole image's save: RGB where the engine says every alpha is opaque, RGBA where it cannot
// (the whole save's bytes, except where that save's scan finds every alpha 255 and drops the
// channel), and the file replaces the one at the path only once finished.
class PngRowSave
{
public:
    // Opens the file for the output the first rows are of; failure() says why when it cannot.
    PngRowSave(const QString& path, const Dyx::DataRendering::EngineEvents::OutputRows& first,
               const Zelk::Image::Codec::PngSettings& settings);
    // Where the engine may write rows it gives later (their record, pixels null): the place the
    // writer keeps them in, so that it need not copy them, or null.
    void* place(const Dyx::DataRendering::EngineEvents::OutputRows& rows);
    // The output's next rows (the first ones too); false once a step failed.
    bool add(const Dyx::DataRendering::EngineEvents::OutputRows& rows);
    // After the last rows: writes the end of the file and puts it in place.
    bool finish();
    const QString& failure() const { return m_failure; }

private:
    bool fail(const QString& reason);

    Zelk::Core::ReplacingFile m_replacing;
    QFile m_file;
    // Kept after a failure until the save ends: the engine may still be writing rows where the
    // writer lent it their place.
    std::unique_ptr<Zelk::Image::Codec::PngRowWriter> m_writer;
    QString m_failure;
};

} // namespace VornikGraph
