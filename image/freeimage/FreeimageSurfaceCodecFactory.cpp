/*
 * Creates the codecs that read and write images through FreeImage and answers which formats they
 * take in each direction. Two small mappings tie FreeImage's numeric plug-in ids to short format
 * ids and to the kinds of file whose headers are checked, and the capability answers, format lists
 * and suffix lookups are built from them. The constructor makes the context first and then
 * registers the save options of each format. Codecs get only a weak reference to that context, so
 * their reads and writes refuse once it is gone. Questions about plug-ins need the FreeImage
 * library loaded; writing PNG does not.
 */
#include "image/freeimage/FreeimageSurfaceCodecFactory.h"

#include "image/freeimage/FreeImageIO.h"
#include "image/freeimage/FreeImageLibrary.h"
#include "image/freeimage/FreeimageSurfaceCodec.h"

#include <QCoreApplication>
#include <QIODevice>

#include <functional>

namespace Zelk::Image::Codec {

namespace {

// Looks texts up in the "QObject" translation context, so their translations must be filed there.
// The lookup runs while the factory is being constructed: a translator installed later does not
// change labels already registered.
QString tr(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

using Choices = QList<QPair<QString, QVariant>>;
using Desc = SurfaceCodecOptions::OptionDesc;

// Kept as raw text and passed through tr() at each use, because a translated constant would be
// built during static initialisation, before the application can install a translator.
const char* const kRleHelp = "Compression type:<br><b>Default</b>:<br>Save without any compression<br><b>RLE</b>:<br>"
                             "Compress the bitmap using RLE when saving";

// The save options of one format, in the order in which they are registered. The format string
// must be an id that formatIdForFif returns.
struct FormatDeclaration
{
    const char* format;
    std::vector<std::pair<QString, std::shared_ptr<Desc>>> options;
};

// Option names and choice values are keys that FreeimageSurfaceCodec::saveFlagsFor compares as
// text: "piz" for "exr_compression" becomes flag 8, for example. A value renamed here alone would
// match nothing there and give flag 0 without an error, so both places must change together.
std::vector<FormatDeclaration> saveOptionDeclarations()
{
    // The first of each pair is the value that is stored and compared, so it stays untranslated;
    // the second is the label.
    const Choices defaultOrRle{{"default", tr("Default")}, {"rle", tr("RLE")}};
    return {
        {"bmp", {{"bmp_compression", Desc::makeChoice(tr("Compression"), "default", defaultOrRle, tr(kRleHelp))}}},
        {"exr",
         {{"exr_use_float",
           Desc::makeBool(tr("Use Float"), true, tr("<p>Save data as float instead of as half (not recommended)</p>"))},
          {"exr_compression",
           Desc::makeChoice(
               tr("Compression"), "piz",
               {{"none", tr("None")},
                {"zip", tr("Zip")},
                {"piz", tr("Piz-based wavelet")},
                {"pxr24", tr("Lossy 24-bits float")},
                {"b44", tr("Lossy 44% float")}},
               tr("Compression type:<br><b>None</b>:<br>Save with no compression<br><b>Zip</b>:<br>Save with zlib "
                  "compression, in blocks of 16 scan lines<br><b>Piz-based wavelet</b>:<br>Save with piz-based "
                  "wavelet compression <br><b>Lossy 24-bits float</b>:<br>Save with lossy 24-bit float compression "
                  "<br><b>Lossy 44% float</b>:<br>Save with lossy 44% float compression - goes to 22% when "
                  "combined with EXR_LC"))},
          {"exr_lc", Desc::makeBool(tr("1 Luminance, 2 Chroma channels"), false,
                                    tr("<p>Save images with one luminance and two chroma channels rather than as RGB "
                                       "(lossy compression)</p>"))}}},
        {"jpg",
         {{"jpg_quality", Desc::makeInt(tr("Quality"), 75, 0, 100, tr("<p>JPEG Quality [0; 100]</p>"))},
          {"jpg_progressive", Desc::makeBool(tr("Progressive"), false, tr("<p>Saves as a progressive JPEG file</p>"))},
          {"jpg_optimize", Desc::makeBool(tr("Optimize"), false,
                                          tr("<p>On saving, compute optimal Huffman coding tables (can reduce a few "
                                             "percent of file size)</p>"))}}},
        {"png",
         {{"png_compression",
           Desc::makeChoice(
               tr("Compression"), "default",
               {{"default", tr("Default")},
                {"best_speed", tr("Best Speed")},
                {"best_compression", tr("Best Compression")},
                {"none", tr("None")}},
               tr("Compression type:<br><b>Default</b>:<br>Save using fast ZLib compression of about level 6 size (default recommended "
                  "value)<br><b>Best Speed</b>:<br>Save using ZLib level 1 compression (default value is "
                  "6)<br><b>Best Compression</b>:<br>Save using ZLib level 9 compression (default value is "
                  "6)<br><b>None</b>:<br>Save without ZLib compression"))},
          {"png_interlaced", Desc::makeBool(tr("Interlaced"), false, tr("<p>Save using Adam7 interlacing</p>"))}}},
        {"tif",
         {{"tif_compression",
           Desc::makeChoice(
               tr("Compression"), "lzw",
               {{"none", tr("None")},
                {"packbits", tr("Packbits")},
                {"deflate", tr("Deflate")},
                {"ostrell-deflate", tr("Ostrell Deflate")},
                {"lzw", tr("LZW")},
                {"jpeg", tr("JPEG")}},
               tr("Compression type:<br><b>None</b>:<br>Save without any compression<br><b>Packbits</b>:<br>Save "
                  "using PACKBITS compression<br><b>Deflate</b>:<br>Save using DEFLATE compression (also known as "
                  "ZLIB compression)<br><b>Ostrell Deflate</b>:<br>Save using OSTRELL DEFLATE "
                  "compression<br><b>LZW</b>:<br>Save using LZW compression<br><b>JPEG</b>:<br>Save using JPEG "
                  "compression (8-bit grayscale and 24-bit only. Default to LZW for other bitdepths)<br>"))}}},
        {"tga", {{"tga_compression", Desc::makeChoice(tr("Compression"), "default", defaultOrRle, tr(kRleHelp))}}},
        {"webp",
         {{"webp_quality", Desc::makeInt(tr("Quality"), 75, 0, 100,
                                         tr("<p>Save with quality X:1, where X is between 0 (smallest file) and 100 "
                                            "(biggest file).</p>"))},
          {"webp_lossless", Desc::makeBool(tr("Lossless"), false, tr("<p>Save in lossless mode</p>"))}}},
    };
}

// Walks FreeImage's plug-ins in index order with their extension lists; none when the
// library is missing.
void forEachPlugin(const std::function<void(int fif, const QStringList& extensions, const QString& description)>& fn)
{
    if (!FreeImageLibrary::available())
        return;
    const int count = freeImage().GetFIFCount();
    for (int i = 0; i < count; ++i) {
        // Plug-in indices are FreeImage's format ids, so the callback gets ids from 0 upwards and
        // never FIF_UNKNOWN, which is -1.
        const FREE_IMAGE_FORMAT fif = FREE_IMAGE_FORMAT(i);
        const char* list = freeImage().GetFIFExtensionList(fif);
        const char* description = freeImage().GetFIFDescription(fif);
        // A list such as "tif,tiff" becomes two suffixes. Skipping empty parts makes a null or
        // empty list give no suffix at all instead of a single empty one.
        fn(int(fif), QString::fromLatin1(list ? list : "").split(QLatin1Char(','), Qt::SkipEmptyParts),
           QString::fromLatin1(description ? description : ""));
    }
}

// Gives one entry per suffix, so a format with two suffixes appears twice with the same
// description. The predicate is a plain function pointer, which the static canReadFif and
// canWriteFif fit.
FormatList listFormats(bool (*accept)(int))
{
    FormatList result;
    forEachPlugin([&](int fif, const QStringList& extensions, const QString& description) {
        if (!accept(fif))
            return;
        for (const QString& suffix : extensions)
            result.append({suffix, description});
    });
    return result;
}

} // namespace

FreeimageSurfaceCodecFactory::FreeimageSurfaceCodecFactory(const std::map<QString, QVariant>& defaultOverrides)
    : context(new FreeImageContext())
{
    declareSaveOptions(defaultOverrides);
}

// Drops the factory's own reference to the context. A read or write already running holds a strong
// one of its own, so the context lasts until that call returns.
FreeimageSurfaceCodecFactory::~FreeimageSurfaceCodecFactory() = default;

// Overrides are looked up by option name, such as "jpg_quality"; a name that no format declares
// has no effect.
void FreeimageSurfaceCodecFactory::declareSaveOptions(const std::map<QString, QVariant>& defaultOverrides)
{
    for (const FormatDeclaration& declaration : saveOptionDeclarations()) {
        SurfaceCodecOptions options;
        for (const auto& [name, desc] : declaration.options) {
            auto override = defaultOverrides.find(name);
            if (override == defaultOverrides.end()) {
                options.setDescriptor(name, desc);
            } else {
                // The new default goes into a copy, leaving the declared descriptor as it was.
                // Overriding "jpg_quality" with 90 changes its default from 75 to 90 and keeps the
                // range and help text. The value is stored as given, so the caller must supply one
                // of the option's type and range.
                auto copy = std::make_shared<Desc>(*desc);
                copy->defaultValue = override->second;
                options.setDescriptor(name, copy);
            }
        }
        registerFormatOptions(WriteOptions, declaration.format, options);
    }
}

// Several suffixes share one id: "tif" stands for "tiff" files too. Plug-ins without declared save
// options give an empty id.
QByteArray FreeimageSurfaceCodecFactory::formatIdForFif(int fif)
{
    switch (fif) {
    case FIF_BMP: return "bmp";
    case FIF_JPEG: return "jpg";
    case FIF_PNG: return "png";
    case FIF_TARGA: return "tga";
    case FIF_TIFF: return "tif";
    case FIF_EXR: return "exr";
    case FIF_WEBP: return "webp";
    default: return QByteArray();
    }
}

// This mapping is also the gate for reading, since canReadFif refuses whatever is Unknown here.
// Adding a case lets that format through to the readers, so its header check must exist first.
Checks::ImageFileKind FreeimageSurfaceCodecFactory::checkedKind(int fif)
{
    using Checks::ImageFileKind;
    switch (fif) {
    case FIF_PNG: return ImageFileKind::Png;
    case FIF_JPEG: return ImageFileKind::Jpeg;
    case FIF_TIFF: return ImageFileKind::Tiff;
    case FIF_EXR: return ImageFileKind::Exr;
    case FIF_HDR: return ImageFileKind::Hdr;
    case FIF_BMP: return ImageFileKind::Bmp;
    case FIF_TARGA: return ImageFileKind::Targa;
    case FIF_GIF: return ImageFileKind::Gif;
    case FIF_WEBP: return ImageFileKind::WebP;
    case FIF_DDS: return ImageFileKind::Dds;
    default: return ImageFileKind::Unknown;
    }
}

int FreeimageSurfaceCodecFactory::fifForKind(Checks::ImageFileKind kind)
{
    // Searches through checkedKind so that the pairs are written down once; a format added there
    // must join this list too. For Jpeg, FIF_PNG yields Png and is passed over, then FIF_JPEG
    // matches. Unknown matches no entry and falls through to FIF_UNKNOWN.
    for (int fif : {FIF_PNG, FIF_JPEG, FIF_TIFF, FIF_EXR, FIF_HDR, FIF_BMP, FIF_TARGA, FIF_GIF, FIF_WEBP, FIF_DDS})
        if (checkedKind(fif) == kind)
            return fif;
    return FIF_UNKNOWN;
}

bool FreeimageSurfaceCodecFactory::canReadFif(int fif)
{
    // Only formats whose header we check ourselves reach FreeImage's readers; PSD is read
    // by our own codec.
    return checkedKind(fif) != Checks::ImageFileKind::Unknown && FreeImageLibrary::available() &&
           freeImage().FIFSupportsReading(FREE_IMAGE_FORMAT(fif));
}

bool FreeimageSurfaceCodecFactory::canWriteFif(int fif)
{
    switch (fif) {
    // Refused even where FreeImage has a writer for them. Reading is decided separately, so GIF
    // can be readable and still never writable.
    case FIF_ICO: case FIF_JNG: case FIF_PBM: case FIF_PBMRAW: case FIF_PGM: case FIF_PGMRAW:
    case FIF_PPM: case FIF_PPMRAW: case FIF_XBM: case FIF_XPM: case FIF_GIF: case FIF_J2K:
    case FIF_JP2: case FIF_PFM: case FIF_JXR:
    case FIF_PSD: // PSD is written by our own codec only
        return false;
    case FIF_PNG: // by our own writer, without FreeImage
        return true;
    default:
        // FIF_UNKNOWN is negative and stops at the first test; the library must be known to be
        // loaded before the plug-in is asked.
        return fif >= 0 && FreeImageLibrary::available() && freeImage().FIFSupportsWriting(FREE_IMAGE_FORMAT(fif));
    }
}

// The content outranks the name: a readable device holding a JPEG but named "png" is answered for
// as JPEG.
int FreeimageSurfaceCodecFactory::capabilities(QIODevice* device, const QByteArray& format)
{
    // A device open for writing alone asks for a writer, of the format its name gives: a PNG
    // one is our own writer and loads no FreeImage.
    if (device && device->isOpen() && !device->isReadable()) {
        const FREE_IMAGE_FORMAT fif = format.isEmpty() ? FIF_UNKNOWN : fifFromExtension(format);
        return fif != FIF_UNKNOWN && canWriteFif(fif) ? CanWrite : 0;
    }
    // Also reached with a null or closed device; from here on even a PNG name gets 0 without the
    // library.
    if (!FreeImageLibrary::available())
        return 0;
    // The content's format by its signature, as far as our header checks know it: FreeImage's
    // own detection reads files that have not passed a check yet.
    FREE_IMAGE_FORMAT fif = FIF_UNKNOWN;
    if (device && device->isOpen() && device->isReadable()) {
        // Peeking leaves the position alone, so the codec still finds the whole file. The codec's
        // read() takes its format from the same 64 bytes, which keeps both answers in step; a
        // shorter file just gives fewer.
        const QByteArray head = device->peek(64);
        fif = FREE_IMAGE_FORMAT(
            fifForKind(Checks::kindFromSignature(reinterpret_cast<const unsigned char*>(head.constData()), size_t(head.size()))));
    }
    // The name decides only when there is no open readable device or the signature is not known,
    // as with Targa, which has none.
    if (fif == FIF_UNKNOWN) {
        if (format.isEmpty())
            return 0;
        fif = fifFromExtension(format);
        if (fif == FIF_UNKNOWN)
            return 0;
    }
    return (canReadFif(fif) ? CanRead : 0) | (canWriteFif(fif) ? CanWrite : 0);
}

// Nothing is checked here: a null device or an unsupported format is reported by the codec's
// read() or write(). The codec keeps the bare device pointer without owning it, so the device must
// outlive its use.
QSharedPointer<SurfaceCodec> FreeimageSurfaceCodecFactory::create(QIODevice* device, const QByteArray& format)
{
    return QSharedPointer<SurfaceCodec>(new Plugins::FreeimageSurfaceCodec(context.toWeakRef(), device, format));
}

FormatList FreeimageSurfaceCodecFactory::readableFormats()
{
    return listFormats(&canReadFif);
}

FormatList FreeimageSurfaceCodecFactory::writableFormats()
{
    return listFormats(&canWriteFif);
}

// The match is case-sensitive, so the suffix must be spelled as in FreeImage's lists: "tiff" gives
// "tif".
QByteArray FreeimageSurfaceCodecFactory::formatForSuffix(const QByteArray& suffix)
{
    // FreeImage's PNG plug-in is the one that claims "png"; a PNG save loads no FreeImage.
    if (suffix == "png")
        return formatIdForFif(FIF_PNG);
    QByteArray result;
    // The first plug-in that claims the suffix wins. The flag is separate from the result because
    // that plug-in may have an empty id, and the walk cannot be stopped early.
    bool found = false;
    forEachPlugin([&](int fif, const QStringList& extensions, const QString&) {
        if (!found && extensions.contains(QString::fromLatin1(suffix), Qt::CaseSensitive)) {
            found = true;
            result = formatIdForFif(fif);
        }
    });
    return result;
}

// The way back from formatForSuffix: "tif" gives every suffix of the TIFF plug-in. It expects an
// id, so "tiff" gives an empty list, and it does not ask whether the format can be read or
// written.
FormatList FreeimageSurfaceCodecFactory::suffixesForFormat(const QByteArray& format)
{
    FormatList result;
    forEachPlugin([&](int fif, const QStringList& extensions, const QString& description) {
        if (formatIdForFif(fif) != format)
            return;
        for (const QString& suffix : extensions)
            result.append({suffix, description});
    });
    return result;
}

} // namespace Zelk::Image::Codec
