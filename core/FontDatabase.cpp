/*
 * Finds installed and in-memory font faces by family and style, and measures text with them. The
 * folder scan maps a font file just long enough to read its names and registers an entry for each
 * face it can name; the face itself is parsed by fontInfo when findFont first picks it. A handle
 * is the parsed stb_truetype face, whose userdata points back at its FontEntry. The free functions
 * follow that link to the bytes, size, index and names, so an entry must stay at one address and
 * keep its bytes while its handle is in use.
 */
#include "core/FontDatabase.h"

#include "core/log/Log.h"
#include "core/fonts/FontCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <stb/stb_truetype.h>

#include <algorithm>

namespace Zelk::Font {

namespace {

const Core::Log::ChannelLogger fontLogger("FontDatabase");

// Checks no bounds: the caller must know that both bytes lie inside data. Reading through unsigned
// char keeps bytes above 127 from turning negative: 0x01 0x90 gives 1 << 8 | 144 = 400.
uint32_t bigEndian16(const QByteArray& data, uint64_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + at;
    return uint32_t(p[0]) << 8 | p[1];
}

uint32_t bigEndian32(const QByteArray& data, uint64_t at)
{
    return bigEndian16(data, at) << 16 | bigEndian16(data, at + 2);
}

// Subtracts rather than adding offset and length, so a huge pair cannot wrap round to a small sum.
// With 100 bytes, offset 96 and length 8 fail because only 4 are left, while offset 100 with
// length 0 passes.
bool rangeInside(const QByteArray& data, uint64_t offset, uint64_t length)
{
    return offset <= uint64_t(data.size()) && length <= uint64_t(data.size()) - offset;
}

const uint8_t* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const uint8_t*>(data.constData());
}

// The table record's offset and length, when the face has a table of that tag.
bool findFaceTable(const QByteArray& data, uint32_t faceOffset, const char* tag, uint32_t& offset, uint32_t& length)
{
    // The caller must have checked that the 12-byte header and all 16-byte records lie inside
    // data, as readFontNames does. The offset found counts from the start of the file, even for a
    // later face of a collection, so faceOffset is not added to it.
    const uint32_t count = bigEndian16(data, uint64_t(faceOffset) + 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t record = uint64_t(faceOffset) + 12 + 16 * uint64_t(i);
        if (data.mid(qsizetype(record), 4) == tag) {
            offset = bigEndian32(data, record + 8);
            length = bigEndian32(data, record + 12);
            return true;
        }
    }
    return false;
}

QString utf16BigEndian(const QByteArray& data, uint64_t at, uint32_t length)
{
    QString text;
    text.reserve(int(length / 2));
    // An odd last byte is dropped: length 5 reads the units at 0 and 2 and stops at 4.
    for (uint32_t i = 0; i + 1 < length; i += 2)
        text.append(QChar(char16_t(bigEndian16(data, at + i))));
    return text;
}

// The face, when the font check lets it open.
std::shared_ptr<stbtt_fontinfo> parseFace(const QByteArray& data, uint32_t index, FontEntry* entry)
{
    auto info = std::make_shared<stbtt_fontinfo>();
    std::string error;
    if (!openFontFace(bytesOf(data), std::size_t(data.size()), index, *info, error))
        return nullptr;
    // A raw pointer back to the entry, so the entry must outlive the face. Entries are held
    // through shared_ptr, which keeps their address when the vector around them grows.
    info->userdata = entry;
    return info;
}

// Works only for handles made by parseFace, since the cast trusts userdata to be a FontEntry.
const FontEntry* entryOf(FontHandle handle)
{
    return handle ? static_cast<const FontEntry*>(handle->userdata) : nullptr;
}

} // namespace

// A parse that fails leaves info null, so the next call tries again over the bytes already held. A
// file that could not be read is stored as empty bytes and is not read a second time.
FontHandle FontEntry::fontInfo(QMap<QString, QByteArray>& store)
{
    if (info)
        return info.get();
    // In-memory entries already have their bytes and skip the store. Files are stored by path, so
    // the faces of one collection file share a single read.
    if (data.isEmpty()) {
        auto stored = store.find(filePath);
        if (stored == store.end())
            stored = store.insert(filePath, readFileData(filePath));
        data = stored.value();
    }
    // data has to be set before this, because the parsed face keeps pointing into those bytes.
    info = parseFace(data, uint32_t(faceIndex), this);
    return info.get();
}

FontDatabase::FontDatabase() = default;

// Entries (with their handles) go before the stored bytes.
FontDatabase::~FontDatabase()
{
    fonts.clear();
    fontData.clear();
}

// Inserting at the front keeps the newest face first, the order findFont relies on to settle ties.
// Only the shared pointers shift; the entries stay where handles expect them.
void FontDatabase::insert(const QString& family, std::shared_ptr<FontEntry> entry)
{
    auto& faces = fonts[family];
    faces.insert(faces.begin(), std::move(entry));
}

// A scan that registers nothing leaves fonts empty, so the next lookup scans again.
void FontDatabase::scanWhenEmpty()
{
    if (fonts.isEmpty())
        loadSystemFonts();
}

QStringList FontDatabase::fontFolders()
{
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    // Fonts installed for one Windows user only. Where the folder does not exist the iterator
    // yields nothing, and where it is already listed the canonical paths in loadSystemFonts drop
    // the duplicates.
    folders.append(QDir::homePath() + QStringLiteral("/AppData/Local/Microsoft/Windows/Fonts"));
    return folders;
}

void FontDatabase::loadSystemFonts()
{
    // Systems keep their fonts in sub-folders (by format, then by family): every folder is
    // entered, each file read once however many folders reach it. The scan is one line: a
    // machine may hold thousands of font files.
    QSet<QString> seen;
    std::size_t faces = 0;
    for (const QString& folder : fontFolders()) {
        QDirIterator files(folder, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Resolves links, so a file reached by two paths counts once. The result is empty when
            // the target does not exist.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            if (canonical.isEmpty() || seen.contains(canonical))
                continue;
            seen.insert(canonical);
            faces += registerFileFaces(path);
        }
    }
    fontLogger.info(QCoreApplication::translate("Zelk::Font::FontDatabase",
                                                "Read %1 files of the system's font folders: %2 font faces")
                        .arg(seen.size())
                        .arg(faces));
}

std::size_t FontDatabase::registerFileFaces(const QString& path)
{
    // Mapped, not read: the scan touches only the table directories and name tables of files
    // that may be megabytes each.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return 0;
    const uchar* mapped = file.map(0, file.size());
    if (!mapped)
        return 0;
    // Wraps the mapping without a copy, so bytes is valid only while file lives. Nothing
    // registered points into it: the names are decoded into strings of their own, and the entry's
    // data stays empty until fontInfo reads the file.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(file.size()));
    const uint32_t faces = fontFaceCount(bytesOf(bytes), std::size_t(bytes.size()));
    std::size_t registered = 0;
    for (uint32_t index = 0; index < faces; ++index) {
        // The face is checked and parsed when it is first used (fontInfo): the whole check
        // of every installed face would cost the scan about 20 ms per MB of fonts.
        const std::optional<uint32_t> offset = fontFaceOffset(bytesOf(bytes), std::size_t(bytes.size()), index);
        if (!offset)
            continue;
        // A face lacking a readable family or style is left out, but the file's other faces are
        // still registered.
        std::optional<FontNames> names = readFontNames(bytes, *offset);
        if (!names)
            continue;
        auto entry = std::make_shared<FontEntry>();
        entry->filePath = path;
        entry->styleName = names->style;
        entry->faceIndex = int(index);
        entry->faceOffset = *offset;
        entry->fileSize = bytes.size();
        insert(names->family, std::move(entry));
        ++registered;
    }
    return registered;
}

// Compares the whole name: "BOOK" matches, "Book Oblique" does not.
bool isRegularStyle(const QString& style)
{
    for (const char* regular : {"Regular", "Book", "Normal", "Roman"})
        if (style.compare(QLatin1String(regular), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

FontHandle FontDatabase::findFont(const QString& family, const QString& style)
{
    scanWhenEmpty();
    const auto found = fonts.find(family);
    if (found == fonts.end() || found->empty())
        return nullptr;
    const auto& faces = *found;
    // Of two faces with the same style, the one registered later wins. Asking for "Italic" in a
    // family of "Bold" and "Book" fails here and gets "Book" from the next search.
    auto chosen = std::find_if(faces.begin(), faces.end(), [&](const auto& entry) { return entry->styleName == style; });
    if (chosen == faces.end())
        chosen = std::find_if(faces.begin(), faces.end(),
                              [](const auto& entry) { return isRegularStyle(entry->styleName); });
    if (chosen == faces.end())
        chosen = faces.begin();
    // The choice is final: if this face does not parse the result is null, and no other face is
    // tried.
    return (*chosen)->fontInfo(fontData);
}

// The order is that of the hash, so a caller that shows the names has to sort them.
QStringList FontDatabase::families()
{
    scanWhenEmpty();
    QStringList names;
    for (auto it = fonts.cbegin(); it != fonts.cend(); ++it)
        names.append(it.key());
    return names;
}

// Lists one name per face, newest first, so a style registered twice appears twice. An unknown
// family gives an empty list.
QStringList FontDatabase::styles(const QString& family)
{
    scanWhenEmpty();
    QStringList names;
    for (const auto& entry : fonts.value(family))
        names.append(entry->styleName);
    return names;
}

FontHandle FontDatabase::addFontFromData(const QString& name, const QByteArray& data)
{
    // Must run before the insert below: one in-memory font would make the database non-empty, and
    // the system fonts would then not be scanned on lookup.
    scanWhenEmpty();
    fontData.insert(name, data);
    auto entry = std::make_shared<FontEntry>();
    // A collection gives its first face.
    const std::optional<uint32_t> offset = fontFaceOffset(bytesOf(data), std::size_t(data.size()), 0);
    if (!offset)
        return nullptr;
    entry->faceOffset = *offset;
    entry->data = data;
    entry->fileSize = data.size();
    entry->info = parseFace(data, 0, entry.get());
    if (!entry->info)
        return nullptr;
    // Taken before std::move leaves entry null.
    const FontHandle handle = entry->info.get();
    insert(name, std::move(entry));
    return handle;
}

// fontInfo and addFontFromData both fill data before parsing, so a handle's entry has its bytes.
// The pointer is valid as long as the entry.
const char* fontFileData(FontHandle handle)
{
    const FontEntry* entry = entryOf(handle);
    return entry ? entry->data.constData() : nullptr;
}

int64_t fontFileSize(FontHandle handle)
{
    const FontEntry* entry = entryOf(handle);
    return entry ? entry->fileSize : 0;
}

int fontFaceIndex(FontHandle handle)
{
    const FontEntry* entry = entryOf(handle);
    return entry ? entry->faceIndex : 0;
}

// Works in unscaled font units and scales at the end. Code point 10 breaks a line. The width runs
// from the leftmost ink edge of the line starts to the rightmost ink edge of the line ends; the
// height comes from the font's line metrics, not from the ink.
void measureText(FontHandle handle, float pixelHeight, int alignment, const uint32_t* codePoints, unsigned count,
                 float& x, float& y, float& width, float& height)
{
    if (!handle)
        return;
    const float scale = stbtt_ScaleForPixelHeight(handle, pixelHeight);
    int lines = 1;
    int left = 0;
    int right = 0;
    int run = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t point = codePoints[i];
        const int glyph = fontGlyph(*handle, point);
        int x0 = 0;
        int y0 = 0;
        int x1 = 0;
        int y1 = 0;
        // In "AB\nC", A starts a line, B ends one because a break follows it, and C does both.
        // Only these glyphs need their box; the others count through their advance.
        const bool lineStart = i == 0 || codePoints[i - 1] == 10;
        const bool lineEnd = i + 1 == count || codePoints[i + 1] == 10;
        if (lineStart || lineEnd)
            stbtt_GetGlyphBox(handle, glyph, &x0, &y0, &x1, &y1);
        if (lineStart)
            left = i == 0 ? x0 : std::min(left, x0);
        if (point == 10)
            ++lines;
        if (lineEnd) {
            // The last glyph adds its ink edge instead of its advance. With advances of 600 and a
            // right edge of 550, "AB" without kerning reaches 600 + 550 = 1150.
            right = std::max(right, run + x1);
            run = 0;
        } else if (point != 10) {
            int advance = 0;
            int bearing = 0;
            stbtt_GetGlyphHMetrics(handle, glyph, &advance, &bearing);
            // Reading codePoints[i + 1] stays in range because the last code point is a line end
            // and takes the branch above.
            run += advance + stbtt_GetGlyphKernAdvance(handle, glyph, fontGlyph(*handle, codePoints[i + 1]));
        }
    }
    int ascent = 0;
    int descent = 0;
    int lineGap = 0;
    stbtt_GetFontVMetrics(handle, &ascent, &descent, &lineGap);
    x = float(left) * scale;
    y = float(-ascent) * scale;
    width = float(right - left) * scale;
    // The descent is normally negative, so subtracting it adds to the height. Ascent 800, descent
    // -200 and gap 100 give 1100 units a line, which is 44 pixels for two lines at scale 0.02.
    height = float(ascent - descent + lineGap) * (float(lines) * scale);
    if (alignment == 1)
        x -= width * 0.5f;
    else if (alignment == 2)
        x -= width;
}

std::optional<FontNames> readFontNames(FontHandle handle)
{
    const FontEntry* entry = entryOf(handle);
    return entry ? readFontNames(entry->data, entry->faceOffset) : std::nullopt;
}

std::optional<FontNames> readFontNames(const QByteArray& file, uint32_t faceOffset)
{
    if (!rangeInside(file, faceOffset, 12))
        return std::nullopt;
    const uint32_t tables = bigEndian16(file, uint64_t(faceOffset) + 4);
    if (!rangeInside(file, uint64_t(faceOffset) + 12, 16 * uint64_t(tables)))
        return std::nullopt;
    uint32_t table = 0;
    uint32_t tableLength = 0;
    // Offset 0 would point at the file's own header, so it counts as no table. The 6 bytes are the
    // table's header, which holds the record count and the start of the strings.
    if (!findFaceTable(file, faceOffset, "name", table, tableLength) || table == 0 || !rangeInside(file, table, 6))
        return std::nullopt;
    const uint32_t records = bigEndian16(file, uint64_t(table) + 2);
    const uint64_t storage = uint64_t(table) + bigEndian16(file, uint64_t(table) + 4);
    FontNames names;
    bool haveFamily = false;
    bool haveStyle = false;
    // Stops once both names are found; the first usable record of each wins.
    for (uint32_t i = 0; i < records && !(haveFamily && haveStyle); ++i) {
        const uint64_t record = uint64_t(table) + 6 + 12 * uint64_t(i);
        if (!rangeInside(file, record, 12))
            return std::nullopt;
        const uint32_t platform = bigEndian16(file, record);
        const uint32_t encoding = bigEndian16(file, record + 2);
        const uint32_t language = bigEndian16(file, record + 4);
        const uint32_t nameId = bigEndian16(file, record + 6);
        const uint32_t length = bigEndian16(file, record + 8);
        const uint64_t at = storage + bigEndian16(file, record + 10);
        const bool mac = platform == 1 && encoding == 0 && language == 0;
        const bool unicode = platform == 0 && encoding == 0 && language == 0;
        const bool windows = platform == 3 && encoding == 1 && language == 1033;
        if (!(mac || unicode || windows) || (nameId != 1 && nameId != 2))
            continue;
        // A string outside the file only rules out its own record, and a later one may still
        // supply the name. A record that is itself outside the file ends the whole read above.
        if ((nameId == 1 && haveFamily) || (nameId == 2 && haveStyle) || !rangeInside(file, at, length))
            continue;
        const QString text = mac ? QString::fromUtf8(file.constData() + at, qsizetype(length))
                                 : utf16BigEndian(file, at, length);
        if (nameId == 1) {
            names.family = text;
            haveFamily = true;
        } else {
            names.style = text;
            haveStyle = true;
        }
    }
    if (!haveFamily || !haveStyle)
        return std::nullopt;
    return names;
}

QByteArray readFileData(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace Zelk::Font
