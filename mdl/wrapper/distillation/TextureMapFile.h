#pragma once
// A texture map baked into its file a band of rows at a time.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace Zelk::IRay {

class TextureBake;

// How a texture map's save went: baked false when a band could not be baked, saved false when
// its file could not be written, each with the reason.
struct TextureMapSave
{
    bool baked = true;
    bool saved = false;
    QString reason;
};

// Rows baked and written in one band (the default): few enough to hold beside any map, enough
// for every thread of the bake and a whole number of the EXR file's 32-row blocks.
constexpr uint32_t textureBandRows = 64;

// Bakes the map of that name band by band into the EXR file at `path`, each band written while
// the next one bakes, so that the file holds the bytes the whole map's surface (bakedMapSurface) saves to
// whatever the band size. Whether every texel holds the first one is followed band by band: a
// map that turns out one value has its file begun removed and written as the 16 x 16 surface
// of that value instead. A failed save leaves no file at `path`. `bandsSaved`, when given, is
// told the part of the bands baked and written after each one.
TextureMapSave saveTextureMap(const TextureBake& texture, const std::string& name, const QString& path,
                              uint32_t bandRows = textureBandRows, const std::function<void(float)>& bandsSaved = {});

} // namespace Zelk::IRay
