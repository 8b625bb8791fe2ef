#pragma once
// MDL identifiers made from names (materials, modules, files), and the reserved words they avoid.

#include <QString>

#include <string>

namespace Zelk::IRay {

// Whether the word is reserved in MDL: a keyword, a type name or a word kept for later use
// (`shader`, `half`, `graph`, ...), none of which may name a material or a module.
bool isReservedWord(const std::string& word);

// Whether the name is an MDL identifier (MDL 1.7, section 5.5): an ASCII letter, then letters,
// digits and "_" (two in a row too), and no reserved word. Every name the program makes for a
// material or module, de-duplicated ones included, is one.
bool isIdentifier(const std::string& name);

// An MDL identifier made from a name: surrounding blanks dropped, every character but ASCII
// letters, digits and "_" made "_", runs of "_" made one; the prefix and "_" go before a
// name that does not start with a letter or is a reserved word, and "<prefix>_unnamed" stands
// for an empty name. A name of more than 200 bytes keeps its first 183, "_" and 16
// hexadecimal digits of a hash of the whole (Zelk::Core::fittedFileName), so that suffixes and
// file extensions still fit a file name and cut names stay apart. The result is also a file
// name that cannot leave its folder: generated module names, material names and the files
// named after package and graph identifiers all come from here.
std::string toIdentifier(const std::string& name, const std::string& prefix);

// The base name of a file written into an output folder (a module, whose MDL name it also
// is, or an MDLE): toIdentifier with the prefix "module".
QString toFileBaseName(const QString& name);

} // namespace Zelk::IRay
