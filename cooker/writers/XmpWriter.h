#pragma once

// The metadata of packages, graphs, inputs and outputs as XMP packets inside the assembly
// description, and the package's own metadata as "metadata.json". Resource files that
// metadata points to travel as external files under "resources/<n>/<name>".

#include "cooker/writers/ExternalFile.h"
#include "data/object/SecuredObject.h"

#include <QString>

#include <ostream>
#include <string>

namespace Zelk::Data {
class BaseObject;
}
namespace Zelk::QLMData::Content {
struct Package;
struct Tree;
} // namespace Zelk::QLMData::Content

namespace Zelk::Cooker {
class CookContext;
}

namespace Zelk::Cooker::Detail {

// The namespace of our own metadata elements ("qlmx:" in the packets).
inline constexpr const char* MetadataNamespaceUri = "http://ns.vornik.dev/quelmx/1.0/";

// Whether "<name/>" reads as the start element of a well-formed XML document.
bool isValidXmlElementName(const std::string& name);

// One packet, each line after `indentation` tabs; nothing when the tree has no entry. Keys
// that are not element names and unreadable resource files are level-1 code-8 diagnostics.
void writeXmp(std::ostream& out, int indentation, const QLMData::Content::Tree& metadata, ExternalFiles& files,
              CookContext& context);
// Appends "metadata.json" when the package is alive, hangs in a package list and has metadata.
void writeMetadataJson(const Data::DataPointerBox<QLMData::Content::Package>& package, ExternalFiles& files);

// The local file of the resource a metadata URL designates: the resolved resource's file path
// (of its external copy when it has one), else the URL read as a local-file URL, else "".
QString resolveResourcePath(const QString& url, const Data::BaseObject* root);
// The archive path of the first file-backed external file mapping exactly `localPath`; "".
std::string findExternalFile(const QString& localPath, const ExternalFiles& files);

} // namespace Zelk::Cooker::Detail
