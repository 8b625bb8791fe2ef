#pragma once
// Splits the font names of text nodes into family and style.

#include "core/FontDatabase.h"

#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QFontMetrics;

// Font names of text nodes: "family|style" (the last '|'), else "family<U+001F>style" (the
// first U+001F), else the family alone in its "Regular" style; the family may be the
// package URL of a font resource.
namespace Zelk::QLMDataControl::FontUtils {

void splitFontName(const QString& name, QString& family, QString& style);
// The family alone when the style is empty.
QString joinFontName(const QString& family, const QString& style);
// The database's face of the name's family and style; else, when the family is the URL of
// a live font resource, its bytes registered in the database under the family. Null for an
// empty name, a null database, an unknown face and bytes that hold no face.
Font::FontHandle findFont(const QSharedPointer<Font::FontDatabase>& database, const QString& name);
// The same with the registered font database.
Font::FontHandle findFont(const QString& name);
// The face a text node without a font, or with one the machine lacks, draws with.
QString defaultFontName();
// The smallest family name of the registered database; empty without one.
QString getDefaultFontFamily();
// The widest line and the line spacing times the lines (split at line feeds, empty ones
// counted); at least 1 wide and one line high. Built with the Qt Gui part of the library.
void getTextBlockSize(const QFontMetrics& metrics, const QString& text, int& width, int& height);
// The database's measurement of the code units (10 starts a line); nothing for a null font.
void measureText(Font::FontHandle font, float size, int alignment, const std::vector<uint32_t>& codeUnits, float& x,
                 float& y, float& width, float& height);
// One element per UTF-16 code unit.
std::vector<uint32_t> toCodeUnits(const QString& text);
std::vector<uint32_t> toCodeUnits(const std::string& text);

} // namespace Zelk::QLMDataControl::FontUtils
