#pragma once
// The installed and in-memory font faces by family and style, and text measured with them.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct stbtt_fontinfo;

namespace Zelk::Font {

// A parsed face: owned by the database, valid while it lives.
using FontHandle = const stbtt_fontinfo*;

// One registered face of an installed font file or of an in-memory font.
struct FontEntry
{
    QString filePath;  // empty for an in-memory font
    QString styleName; // empty for an in-memory font
    std::shared_ptr<stbtt_fontinfo> info; // null until first requested
    int faceIndex = 0;
    uint32_t faceOffset = 0;
    int64_t fileSize = 0;
    // The bytes the handle is parsed over; shared with the database's store, so a later font
    // stored under the same name never frees them.
    QByteArray data;

    // The entry's handle, parsed on first request over the file's bytes (read and stored in
    // fontData when missing); null when the bytes no longer hold a sound face.
    FontHandle fontInfo(QMap<QString, QByteArray>& fontData);
};

// The TrueType and OpenType faces installed on the machine (the font folders, sub-folders
// included), by family and style, plus fonts held in memory under a name. Main thread only;
// the scan of the font folders runs on the first lookup of an empty database.
class FontDatabase : public QObject
{
public:
    FontDatabase();
    ~FontDatabase() override;

    // The face of that family and style; when no face has that style, the family's regular
    // face (isRegularStyle), else its newest face.
    FontHandle findFont(const QString& family, const QString& style);
    QStringList families();
    QStringList styles(const QString& family);
    // Registers the bytes under the family name; null when they do not hold a face.
    FontHandle addFontFromData(const QString& name, const QByteArray& data);

    static QStringList fontFolders();
    // Every font file in the font folders and their sub-folders.
    void loadSystemFonts();

private:
    void scanWhenEmpty();
    // The faces of the file registered.
    std::size_t registerFileFaces(const QString& path);
    void insert(const QString& family, std::shared_ptr<FontEntry> entry);

    // Faces by family, newest first; entries stay in place, so handles can point at them.
    QHash<QString, std::vector<std::shared_ptr<FontEntry>>> fonts;
    QMap<QString, QByteArray> fontData;
};

// The styles a family's plain face goes by: "Regular", "Book" (the DejaVu faces), "Normal",
// "Roman", in any case.
bool isRegularStyle(const QString& style);
// The whole file (or in-memory font) holding the face, its size and the face's index in it.
const char* fontFileData(FontHandle handle);
int64_t fontFileSize(FontHandle handle);
int fontFaceIndex(FontHandle handle);
// The box of a text set in the face at that pixel height, relative to the pen on the first
// baseline (y down). Alignment 1 centres, 2 aligns right. A null handle writes nothing.
void measureText(FontHandle handle, float pixelHeight, int alignment, const uint32_t* codePoints, unsigned count,
                 float& x, float& y, float& width, float& height);
// The family (name 1) and style (name 2) of a face's "name" table.
struct FontNames
{
    QString family;
    QString style;
};
// The names of the face; none when its table lacks either or cannot be read.
[[nodiscard]] std::optional<FontNames> readFontNames(FontHandle handle);
[[nodiscard]] std::optional<FontNames> readFontNames(const QByteArray& file, uint32_t faceOffset);
QByteArray readFileData(const QString& path);

} // namespace Zelk::Font
