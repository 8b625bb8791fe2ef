#pragma once
// A texture map baked into its file a band of rows at a time.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// A map to bake into the EXR file at `path`.
struct TextureMapToSave
{
    const TextureBake* texture = nullptr;
    std::string name;
    QString path;
};

// Bakes the maps band by band into their EXR files, band 0 of each in turn, then band 1 of
// each, ..., the bands written on threads of their own, a map's in order, while the next ones bake: the bakes of one
// material's maps share the calls they have in common over a band (the runtime's baker keeps them for the band last
// baked), and a file holds the bytes the whole map's surface (bakedMapSurface) saves to whatever the band size. Whether
// every texel holds the first one is followed band by band: a map that turns out one value has its file begun removed
// and written as the 16 x 16 surface of that value instead. A map whose band fails is given up, the others go on; a
// failed save leaves no file at its path. `bandsSaved`, when given, is told the part of all the bands baked and written
// as they are, on the caller's thread. One result per map, in their order.
std::vector<TextureMapSave> saveTextureMaps(const std::vector<TextureMapToSave>& maps,
                                            uint32_t bandRows = textureBandRows,
                                            const std::function<void(float)>& bandsSaved = {});
// One map alone.
TextureMapSave saveTextureMap(const TextureBake& texture, const std::string& name, const QString& path,
                              uint32_t bandRows = textureBandRows);

} // namespace Zelk::IRay
