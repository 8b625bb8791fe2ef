#include "cooker/writers/XmpWriter.h"

#include "cooker/CookContext.h"
#include "cooker/writers/DescriptionText.h"
#include "package/content/Package.h"
#include "package/content/resources/Resource.h"
#include "package/content/Tree.h"
#include "control/qlm/urls/PkgUrl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QXmlStreamReader>

namespace Zelk::Cooker::Detail {

namespace {

namespace Content = QLMData::Content;

// A resource file mapped into memory for as long as the external file lives.
class ExternalFileQFile final : public ExternalFile
{
public:
    ExternalFileQFile(std::string archivePath, const QString& localPath)
        : ExternalFile(std::move(archivePath))
        , m_file(localPath)
    {
        if (m_file.open(QIODevice::ReadOnly))
            m_data = m_file.map(0, m_file.size());
    }

    const char* data() const override { return reinterpret_cast<const char*>(m_data); }
    uint64_t size() const override { return uint64_t(m_file.size()); }
    QString localPath() const { return m_file.fileName(); }

private:
    QFile m_file;
    uchar* m_data = nullptr;
};

const Data::BaseObject* resolutionRootOf(const Data::BaseObject* object)
{
    return Data::findAncestor<Content::PackagesList>(object);
}

// The archive path of the file a URL entry names, added to `files` when new; "" when the file
// cannot be read (reported).
std::string externalFileForEntry(const Content::TreeValueUrl& entry, const Data::BaseObject* root,
                                 ExternalFiles& files, CookContext& context)
{
    const QString url = QString::fromStdString(entry.value.value());
    const QString path = resolveResourcePath(url, root);
    std::string archivePath = findExternalFile(path, files);
    if (!archivePath.empty())
        return archivePath;
    const QString name = QUrl::fromLocalFile(path).fileName(QUrl::FullyDecoded);
    archivePath = "resources/" + std::to_string(files.size()) + "/" + name.toStdString();
    auto file = std::make_unique<ExternalFileQFile>(archivePath, path);
    if (!file->data()) {
        context.errors.add(Errors::WarningLevel, Errors::MetadataCode,
                           QStringLiteral("The file %1 matching resource %2 referenced in metadata \"%3\" cannot be "
                                          "read. This metadata will be ignored.")
                               .arg(path, url, QString::fromStdString(entry.name.value())),
                           const_cast<Content::TreeValueUrl*>(&entry));
        return {};
    }
    files.push_back(std::move(file));
    return archivePath;
}

} // namespace

bool isValidXmlElementName(const std::string& name)
{
    QXmlStreamReader reader(QByteArray("<") + QByteArray::fromStdString(name) + QByteArray("/>"));
    bool started = false;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            started = true;
    }
    return started && !reader.hasError();
}

QString resolveResourcePath(const QString& url, const Data::BaseObject* root)
{
    if (root) {
        const auto resolved = QLMDataControl::PkgUrl::resolve(root, url);
        if (const auto* resource = dynamic_cast<const Content::Resource*>(resolved.get())) {
            const auto* copy = dynamic_cast<const Content::ExternalCopy*>(resource->source.value());
            const std::string path = copy ? copy->filename.value() : resource->filepath.value();
            if (!path.empty())
                return QString::fromStdString(path);
        }
    }
    return QUrl(url, QUrl::TolerantMode).toLocalFile();
}

std::string findExternalFile(const QString& localPath, const ExternalFiles& files)
{
    for (const auto& file : files)
        if (const auto* mapped = dynamic_cast<const ExternalFileQFile*>(file.get()); mapped && mapped->localPath() == localPath)
            return mapped->path;
    return {};
}

void writeXmp(std::ostream& out, int indentation, const Content::Tree& metadata, ExternalFiles& files,
              CookContext& context)
{
    if (metadata.size() == 0)
        return;
    const std::string indent(size_t(std::max(indentation, 0)), '\t');
    const Data::BaseObject* root = resolutionRootOf(&metadata);
    out << indent << "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        << indent << "\t<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        << indent << "\t\t<rdf:Description rdf:about=\"\" xmlns:qlmx=\"" << MetadataNamespaceUri
        << "\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
        << indent << "\t\t\t<xmp:CreatorTool>" << escapeXmlText(QCoreApplication::applicationName().toStdString())
        << "</xmp:CreatorTool>\n";
    if (!context.hasOption(CookContext::OptionDeterministic)) {
        const std::string date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
        out << indent << "\t\t\t<xmp:ModifyDate>" << date << "</xmp:ModifyDate>\n"
            << indent << "\t\t\t<xmp:MetadataDate>" << date << "</xmp:MetadataDate>\n";
    }
    for (const Data::BaseObject* item : metadata) {
        const auto* entry = static_cast<const Content::TreeNode*>(item);
        const std::string key = entry->name.value();
        if (!isValidXmlElementName(key)) {
            context.errors.add(Errors::WarningLevel, Errors::MetadataCode,
                               QStringLiteral("The metadata key \"%1\" is not a valid XML element name. It will be "
                                              "ignored.")
                                   .arg(QString::fromStdString(key)),
                               const_cast<Content::TreeNode*>(entry));
            continue;
        }
        if (const auto* text = dynamic_cast<const Content::TreeValueStr*>(entry)) {
            out << indent << "\t\t\t<qlmx:" << key << '>' << escapeXmlText(text->value.value()) << "</qlmx:" << key
                << ">\n";
        } else if (const auto* url = dynamic_cast<const Content::TreeValueUrl*>(entry)) {
            const std::string archivePath = externalFileForEntry(*url, root, files, context);
            if (!archivePath.empty())
                out << indent << "\t\t\t<qlmx:" << key << " rdf:resource=\"qlmar://" << escapeXmlText(archivePath)
                    << "\"/>\n";
        }
    }
    out << indent << "\t\t</rdf:Description>\n" << indent << "\t</rdf:RDF>\n" << indent << "<?xpacket end=\"r\"?>\n";
}

void writeMetadataJson(const Data::DataPointerBox<Content::Package>& package, ExternalFiles& files)
{
    const Content::Package* alive = package.get();
    if (!alive)
        return;
    const Data::BaseObject* root = resolutionRootOf(alive);
    if (!root || alive->metadata.size() == 0)
        return;
    QJsonObject object;
    for (const Data::BaseObject* item : alive->metadata) {
        const auto* entry = static_cast<const Content::TreeNode*>(item);
        const QString key = QString::fromStdString(entry->name.value());
        if (const auto* text = dynamic_cast<const Content::TreeValueStr*>(entry)) {
            object.insert(key, QString::fromStdString(text->value.value()));
        } else if (const auto* url = dynamic_cast<const Content::TreeValueUrl*>(entry)) {
            const std::string archivePath =
                findExternalFile(resolveResourcePath(QString::fromStdString(url->value.value()), root), files);
            if (!archivePath.empty())
                object.insert(key, QString::fromStdString(archivePath));
        }
    }
    files.push_back(makeExternalFile("metadata.json", QJsonDocument(object).toJson(QJsonDocument::Indented)));
}

} // namespace Zelk::Cooker::Detail
