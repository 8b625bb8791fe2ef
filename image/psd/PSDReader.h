#pragma once
// Reads the merged image of a PSD file, every size checked against what the file holds.

#include "image/surfaces/Surface.h"

#include <QString>

#include <memory>

class QIODevice;

// Whether the device, at its position, starts a PSD file ("8BPS", version 1, or 2 for the
// large-document form, which readPSDFile refuses with its reason); the position is kept.
bool hasPSDSignature(QIODevice* device);

// Reads the merged (composite) image of a PSD file from the device's position: greyscale or
// RGB, 8 or 16 bits per channel or 32-bit float, stored raw or run-length encoded; a second
// (grey) or fourth (RGB) channel is read as straight alpha, further channels and the layers
// are not read. Every size is checked against what the file holds before anything is
// allocated. Null with the reason in `reason` for any other file, damaged or cut ones included.
std::shared_ptr<Zelk::Surfaces::Surface> readPSDFile(QIODevice* device, QString& reason);
