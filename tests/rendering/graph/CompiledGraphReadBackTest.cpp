// Read-back of compiled graphs: the stored assembly of a graph imported from a ".qlmar"
// package with the inputs and outputs its description gives, and the description rules.

#include "core/messages/Msg.h"
#include "package/content/graphs/Graph.h"
#include "package/content/Package.h"
#include "package/io/description/QLMASMDescription.h"
#include "package/io/description/QLMASMDocument.h"
#include "package/io/importers/QLMARImporter.h"
#include "rendering/graph/CompiledGraphReadBack.h"
#include "tests/support/TestPaths.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace Dyx::DataRendering;
namespace Content = Zelk::QLMData::Content;
namespace Dc = Zelk::QLMDataControl;

namespace {

// Imports a package from the test data through a memory buffer and gives the caller ownership. A
// file that cannot be opened records a failure but does not stop here, so callers must check the
// pointer before use.
std::unique_ptr<Content::Package> importArchive(const char* name)
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/cooker/compiled/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    QByteArray bytes = file.readAll();
    // QBuffer works on the byte array it is given without owning it, so bytes has to outlive the
    // import.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const auto messages = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("import"));
    // The cast is unchecked and relies on this importer producing a Package; a null result stays
    // null.
    return std::unique_ptr<Content::Package>(
        static_cast<Content::Package*>(Dc::QLMARImporter().importData(&buffer, messages, nullptr)));
}

// Looks only at the package's direct content, in its order, and returns null when no graph is
// there. The pointer is borrowed and valid only while the package lives.
Content::Graph* firstGraph(const Content::Package& package)
{
    for (Zelk::Data::BaseObject* object : package.content)
        if (auto* graph = dynamic_cast<Content::Graph*>(object))
            return graph;
    return nullptr;
}

TEST(CompiledGraphReadBack, ReturnsTheStoredAssemblyWithItsInputsAndOutputs)
{
    const auto package = importArchive("gradients.qlmar");
    ASSERT_TRUE(package);
    const Content::Graph* graph = firstGraph(*package);
    ASSERT_TRUE(graph);
    QFile assembly(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/cooker/compiled/gradients.qlmasm"));
    ASSERT_TRUE(assembly.open(QIODevice::ReadOnly));
    const QByteArray stored = assembly.readAll();

    // The proxy's URL carries the dependency of the package and the third slash.
    const CookedGraph cooked = readCompiledGraph(graph, QStringLiteral("pkg:///gradients?dependency=7"));
    // The whole file is compared byte for byte; toStdString goes by length, so zero bytes inside
    // the assembly do not cut it short.
    EXPECT_EQ(cooked.binary, stored.toStdString());
    ASSERT_EQ(cooked.outputs.size(), 2u);
    EXPECT_EQ(cooked.outputs[0].identifier, "remapped");
    EXPECT_EQ(cooked.outputs[1].identifier, "grey");
    EXPECT_NE(cooked.outputs[0].uid, 0u);
    EXPECT_EQ(cooked.outputs[0].width, 256);
    EXPECT_TRUE(cooked.inputs.empty());

    // The URL only selects the description element. One that matches nothing costs the outputs but
    // not the assembly, which comes from the graph itself.
    const CookedGraph elsewhere = readCompiledGraph(graph, QStringLiteral("pkg:///other"));
    EXPECT_EQ(elsewhere.binary, stored.toStdString()) << "the bytes come without lists";
    EXPECT_TRUE(elsewhere.outputs.empty());
    // A null graph is accepted and gives an empty result.
    EXPECT_TRUE(readCompiledGraph(nullptr, QString()).binary.empty());
}

// Builds a document whose description holds a single graph element. Both arguments go into the XML
// as they are, so they must already be valid markup.
std::shared_ptr<Dc::QLMASMDocument> describedDocument(const QString& graphAttributes, const QString& children)
{
    auto document = std::make_shared<Dc::QLMASMDocument>();
    document->assemblyData = "QLAM";
    // The two-argument arg() replaces both places in one pass, so a percent sign with a digit
    // inside the attributes is not taken for a place to fill.
    const QString xml = QStringLiteral("<qlmdescription><graphs><graph %1>%2</graph></graphs></qlmdescription>")
                            .arg(graphAttributes, children);
    EXPECT_TRUE(document->description.setContent(xml));
    return document;
}

TEST(CompiledGraphReadBack, GraphUrlsMatchWithoutDependencyAndThirdSlash)
{
    const struct
    {
        const char* pkgurl;
        const char* proxy;
        bool match;
    } cases[] = {
        {"pkg://lib/g1", "pkg:///lib/g1", true},
        {"pkg:///lib/g1", "pkg:///lib/g1", true},
        {"pkg://lib/g1", "pkg:///lib/g1?dependency=3", true},
        {"pkg://lib/G1", "pkg:///lib/g1", false},
        {"pkg://lib/g2", "pkg:///lib/g1", false},
    };
    for (const auto& c : cases) {
        const auto document = describedDocument(QStringLiteral("pkgurl=\"%1\"").arg(QLatin1String(c.pkgurl)), {});
        EXPECT_EQ(!findCompiledGraphElement(document, QLatin1String(c.proxy)).isNull(), c.match) << c.pkgurl << " " << c.proxy;
    }
}

TEST(CompiledGraphReadBack, ItemsMissingARequiredAttributeAreSkipped)
{
    // Each list mixes good and bad items, so the positions checked below show which were dropped.
    // Input b goes because "12a" is not a number. Output o2 goes because "true" is not an accepted
    // dynamicsize, and o3 because it has no mipmaps.
    const auto document = describedDocument(
        QStringLiteral("pkgurl=\"pkg://g\" physicalSize=\"1.5,2,0.5\""),
        QStringLiteral("<inputs><input identifier=\"a\" uid=\"1\"/><input identifier=\"b\" uid=\"12a\"/>"
                       "<input identifier=\"c\" uid=\"3\" pkgurl=\"pkg://x\"/></inputs>"
                       "<outputs>"
                       "<output identifier=\"o1\" uid=\"5\" format=\"0\" width=\"8\" height=\"8\" mipmaps=\"1\" dynamicsize=\"yes\"/>"
                       "<output identifier=\"o2\" uid=\"6\" format=\"0\" width=\"8\" height=\"8\" mipmaps=\"1\" dynamicsize=\"true\"/>"
                       "<output identifier=\"o3\" uid=\"7\" format=\"0\" width=\"8\" height=\"8\" dynamicsize=\"no\"/>"
                       "<output identifier=\"o4\" uid=\"8\" format=\"2\" width=\"4\" height=\"2\" mipmaps=\"0\" dynamicsize=\"off\"/>"
                       "<output identifier=\"o5\" uid=\"9\" format=\"0\" width=\"8\" height=\"8\" mipmaps=\"0\"/>"
                       "</outputs>"));
    const QDomElement graph = findCompiledGraphElement(document, QStringLiteral("pkg:///g"));
    const std::vector<CookedGraphInput> inputs = readDescriptionInputs(graph);
    // With b dropped, c moves up to index 1. A missing pkgurl does not drop an input; it only
    // leaves the URL empty, as for a.
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].identifier, QStringLiteral("a"));
    EXPECT_TRUE(inputs[0].pkgUrl.isEmpty());
    EXPECT_EQ(inputs[1].pkgUrl, QStringLiteral("pkg://x"));
    const std::vector<CookedGraphOutput> outputs = readDescriptionOutputs(graph);
    // Five outputs less o2 and o3 leave o1, o4 and o5. An unreadable dynamicsize loses the whole
    // output, whereas an absent one reads as false.
    ASSERT_EQ(outputs.size(), 3u);
    EXPECT_EQ(outputs[0].identifier, "o1");
    EXPECT_TRUE(outputs[0].dynamicSize);
    EXPECT_EQ(outputs[1].identifier, "o4");
    EXPECT_EQ(outputs[1].format, 2);
    EXPECT_FALSE(outputs[1].dynamicSize);
    EXPECT_EQ(outputs[2].identifier, "o5") << "the writer leaves a false dynamicsize out";
    EXPECT_FALSE(outputs[2].dynamicSize);

    const auto size = readCompiledPhysicalSize(document, QStringLiteral("pkg:///g"));
    ASSERT_TRUE(size);
    // Exact comparison works because 1.5 and 0.5 have exact binary values.
    EXPECT_EQ((*size)[0], 1.5f);
    EXPECT_EQ((*size)[2], 0.5f);
    // Exactly three numbers are required. "1,2" has too few, "1,x,2" has a part that is not a
    // number, and "1,,2,3" is refused instead of being read as 1, 2, 3 with the empty part
    // skipped.
    for (const char* text : {"1,2", "1,,2,3", "1,x,2"})
        EXPECT_FALSE(readCompiledPhysicalSize(describedDocument(QStringLiteral("pkgurl=\"pkg://g\" physicalSize=\"%1\"")
                                                                    .arg(QLatin1String(text)),
                                                                {}),
                                              QStringLiteral("pkg:///g")))
            << text;
}

} // namespace
