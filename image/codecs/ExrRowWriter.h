#pragma once
// Writes an EXR file of float rows given in order, so that a large image is never held whole.

#include <QString>

#include <cstdint>
#include <memory>

namespace Zelk::Image::Codec {

// The file the codec manager's EXR save writes by default for a float surface of 1, 3 or 4
// channels (PF_LUM32F, PF_RGB32F, PF_RGBA32F), byte for byte what OpenEXR's OutputFile writes
// for it: float channels "Y", or "R", "G", "B" and "A" (the file holds them sorted by name), PIZ
// compression, rows top to bottom, fed here a band of rows at a time. Each block of 32 rows is
// coded as soon as it is complete (PizChunkEncoder), read where it lies in the band when the band
// holds it whole, else gathered from the bands; the line offsets go in at finish. Errors are
// values: a call that fails returns false, and so does every later one, with failure() saying
// why. A writer dropped before finish removes its file. A writer keeps no state shared with
// another: writers on different threads do not meet.
class ExrRowWriter
{
public:
    ExrRowWriter(const QString& path, uint32_t width, uint32_t height, uint32_t channels);
    ~ExrRowWriter();
    ExrRowWriter(const ExrRowWriter&) = delete;
    ExrRowWriter& operator=(const ExrRowWriter&) = delete;

    // The image's next `count` rows, packed: width x channels floats a row.
    [[nodiscard]] bool addRows(const float* rows, uint32_t count);
    // Writes the line offsets and closes the file; false before the last row.
    [[nodiscard]] bool finish();
    const QString& failure() const { return m_failure; }

private:
    class File;

    bool fail(const QString& reason);

    QString m_path;
    uint32_t m_height;
    uint32_t m_rowsGiven = 0;
    QString m_failure;
    std::unique_ptr<File> m_file;
};

} // namespace Zelk::Image::Codec
