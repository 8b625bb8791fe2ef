/*
 * Checks the node kinds of the compositing graph: how a URL becomes an atomic and back, what the
 * fixed kinds answer, how the filter atomics mirror the filter library, and how the registry
 * passes a key to its providers. The first two tests run over tables of rows, while the filter
 * test walks whatever the library holds and derives each expectation from the filter's own
 * description. Atomics arrive as base class pointers and are cast down wherever a test needs the
 * kind or the filter id.
 */
#include "module/PluginDesc.h"
#include "module/PropertyDesc.h"
#include "module/QlmTypeFlags.h"
#include "package/nodes/DataDescAccessor.h"
#include "control/qlm/controllers/compositing/CompGraphAtomic.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Zelk::QLMDataControl;

namespace {

// The cast gives null for a null pointer or another subclass, and the tests use the result
// unchecked, so pass in atomics that come from the CompGraphAtomic factories. The raw pointer owns
// nothing: the shared pointer, even a temporary one, must live as long as the result is used.
const CompGraphAtomic* comp(const QSharedPointer<GraphAtomic>& atomic)
{
    return dynamic_cast<const CompGraphAtomic*>(atomic.data());
}

// The names come in the sequence that ordered() gives, so comparing the result with a vector
// checks the order of the connectors as well as their names.
std::vector<std::string> names(const Zelk::Module::PropertyDescMapT<Zelk::Module::PropertyDesc>& properties)
{
    std::vector<std::string> result;
    for (const auto& property : properties.ordered())
        result.push_back(property->name);
    return result;
}

TEST(CompGraphAtomic, UrlsNameKindsExactly)
{
    struct Row
    {
        // Where found is false, kind and filterId are mere fillers, as the loop goes on to the
        // next row before it compares them.
        QString url;
        bool found;
        CompGraphAtomic::Kind kind;
        unsigned int filterId;
    };
    const Row rows[] = {
        {"graphatomic://compnode?uid=3", true, CompGraphAtomic::Filter, 3},
        {"graphatomic://compnode?uid=0", true, CompGraphAtomic::Filter, 0},
        // Filter 0 is the gradient: a filter URL without a number names no filter.
        {"graphatomic://compnode", false, CompGraphAtomic::Filter, 0},
        {"graphatomic://compnode?uid=x", false, CompGraphAtomic::Filter, 0},
        {"graphatomic://compnode_output?uid=5", true, CompGraphAtomic::Output, 0},
        {"graphatomic://compnode_inputgrayscale", true, CompGraphAtomic::InputGrayscale, 0},
        {"graphatomic://compnode_inputnumeric", true, CompGraphAtomic::InputNumeric, 0},
        {"graphatomic://Compnode_output", false, CompGraphAtomic::Filter, 0},
        {"GraphAtomic://compnode_output", false, CompGraphAtomic::Filter, 0},
        {"graphatomic://compnode_inputs", false, CompGraphAtomic::Filter, 0},
        {"pkg://compnode", false, CompGraphAtomic::Filter, 0},
    };
    for (const Row& row : rows) {
        const QSharedPointer<GraphAtomic> atomic = CompGraphAtomic::fromUrl(row.url);
        ASSERT_EQ(!atomic.isNull(), row.found) << row.url.toStdString();
        if (!atomic)
            continue;
        EXPECT_EQ(comp(atomic)->getKind(), row.kind) << row.url.toStdString();
        EXPECT_EQ(comp(atomic)->getFilterId(), row.filterId) << row.url.toStdString();
        // An atomic gives back the URL it was made from, unchanged. The output row keeps its
        // "?uid=5" here, while urlOfKind below builds the bare form.
        EXPECT_EQ(atomic->getUrl(), row.url);
    }
    const auto grayscaleConversion =
        DataDescAccessor::instance()->getFilters().getFilter(Zelk::QLMData::Desc::GRAYSCALECONVERSION);
    // The number in the URL is the library's id of the filter, so this line ties the first row's
    // uid=3 to a named filter.
    EXPECT_EQ(CompGraphAtomic::urlOfFilter(*grayscaleConversion), QStringLiteral("graphatomic://compnode?uid=3"));
    EXPECT_EQ(CompGraphAtomic::urlOfKind(CompGraphAtomic::Output), QStringLiteral("graphatomic://compnode_output"));
    EXPECT_EQ(CompGraphAtomic::createFilterAtomic(20), nullptr) << "id 20 names no filter";
}

TEST(CompGraphAtomic, FixedKindsAnswerTheirTextsColoursAndConnectors)
{
    struct Row
    {
        QSharedPointer<GraphAtomic> atomic;
        QString label;
        QColor colour;
        QString icon;
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        // A mask in the bits of the library's parameter types; it goes through
        // moduleTypesFromDescType before it is compared with the connector's accepted types.
        unsigned int connectorTypes;
    };
    const QColor input(163, 161, 178, 255);
    const Row rows[] = {
        {CompGraphAtomic::createInputGrayscale(), "Input Grayscale", input, "comp_inputgrayscale.svg", {}, {"unique_filter_output"}, 2},
        {CompGraphAtomic::createInputColor(), "Input Color", input, "comp_inputcolor.svg", {}, {"unique_filter_output"}, 1},
        {CompGraphAtomic::createInputNumeric(), "Input Value", input, "comp_inputnumeric.svg", {}, {"unique_filter_output"}, 0xFF4},
        {CompGraphAtomic::createOutput(), "Output", QColor(132, 130, 153, 255), "comp_output.svg", {"inputNodeOutput"}, {}, 0xFF7},
    };
    for (const Row& row : rows) {
        const auto* atomic = comp(row.atomic);
        EXPECT_EQ(atomic->getLabel(), row.label);
        EXPECT_EQ(atomic->getColor(), row.colour) << row.label.toStdString();
        EXPECT_EQ(atomic->getIconFileName(), row.icon);
        EXPECT_EQ(atomic->getDescription(), CompGraphAtomic::getKindDescription(atomic->getKind()));
        // Without this check, two empty texts would pass the comparison above.
        EXPECT_FALSE(atomic->getDescription().isEmpty());
        EXPECT_EQ(atomic->getKindName(), QStringLiteral("compnode"));
        EXPECT_FALSE(atomic->isPassThrough());
        EXPECT_FALSE(atomic->getSecondColor().isValid());
        const auto desc = atomic->getPluginDesc();
        EXPECT_EQ(desc->getTypeName(), "compnode");
        EXPECT_EQ(names(desc->inputs), row.inputs) << row.label.toStdString();
        EXPECT_EQ(names(desc->outputs), row.outputs) << row.label.toStdString();
        // A fixed kind has its one connector on one side only. The "Output" row lists an input, so
        // its mask 0xFF7 is compared with desc->inputs; the three input kinds have none and are
        // checked on desc->outputs.
        const auto& connectors = row.inputs.empty() ? desc->outputs : desc->inputs;
        EXPECT_EQ(connectors.ordered().front()->acceptedTypes.types(), moduleTypesFromDescType(row.connectorTypes))
            << row.label.toStdString();
    }
    EXPECT_TRUE(CompGraphAtomic::getKindDescription(CompGraphAtomic::Filter).isEmpty());
    EXPECT_TRUE(CompGraphAtomic::getKindDescription(static_cast<CompGraphAtomic::Kind>(7)).isEmpty());
    // A kind outside the known values must give empty answers throughout: no description, an
    // invalid colour, a null icon and no connectors.
    const CompGraphAtomic outside(static_cast<CompGraphAtomic::Kind>(7));
    EXPECT_FALSE(outside.getColor().isValid());
    EXPECT_TRUE(outside.getIcon().isNull());
    EXPECT_EQ(outside.getPluginDesc()->inputs.size() + outside.getPluginDesc()->outputs.size(), 0u);
}

TEST(CompGraphAtomic, FilterAtomicsFollowTheLibrary)
{
    const QList<QSharedPointer<GraphAtomic>> all = CompGraphAtomic::getAllAtomics();
    const QList<QSharedPointer<GraphAtomic>> filters = CompGraphAtomic::getFilterAtomics();
    // The fixed kinds follow the filters in the full list. This has to stop the test on a
    // mismatch, because the loop below takes everything from index filters.size() on as the four
    // fixed kinds.
    ASSERT_EQ(all.size(), filters.size() + 4);
    std::vector<CompGraphAtomic::Kind> tail;
    for (qsizetype i = filters.size(); i < all.size(); ++i)
        tail.push_back(comp(all[i])->getKind());
    EXPECT_EQ(tail, (std::vector<CompGraphAtomic::Kind>{CompGraphAtomic::InputColor, CompGraphAtomic::InputGrayscale,
                                                        CompGraphAtomic::InputNumeric, CompGraphAtomic::Output}));
    int passThroughs = 0;
    for (const auto& atomic : filters) {
        const auto* filter = comp(atomic);
        const auto description = CompGraphAtomic::getFilterDesc(filter->getFilterId());
        ASSERT_TRUE(description);
        EXPECT_EQ(filter->getLabel(), QString::fromStdString(description->label));
        // The icon name is built from the filter's identifier, so an identifier "abc" needs an
        // icon "comp_abc.svg". The pass-through filter is the exception with an icon name of its
        // own.
        EXPECT_EQ(filter->getIconFileName(), filter->isPassThrough()
                                                 ? QStringLiteral("passthrough.svg")
                                                 : QStringLiteral("comp_%1.svg").arg(QString::fromStdString(description->identifier)));
        passThroughs += filter->isPassThrough() ? 1 : 0;
        // Connectable parameters are the inputs; an image type with float alternatives
        // keeps its image types only.
        const auto desc = filter->getPluginDesc();
        for (const auto& set : description->parametersSets())
            for (const auto& parameter : set->parameters())
                if (parameter->isConnectable && desc->inputs.get(parameter->identifier)) {
                    const unsigned int types = parameter->type;
                    // For 0x101 both tests hold and 0x101 & 3 leaves 1. For 0x100 alone the second
                    // test fails and the type stays 0x100; for 3 alone the first fails and it
                    // stays 3.
                    const unsigned int expected = (types & 0x900) && (types & 3) ? types & 3 : types;
                    EXPECT_EQ(desc->inputs.get(parameter->identifier)->acceptedTypes.types(), moduleTypesFromDescType(expected))
                        << description->identifier << "." << parameter->identifier;
                }
        ASSERT_EQ(names(desc->outputs), std::vector<std::string>{"unique_filter_output"});
    }
    EXPECT_EQ(passThroughs, 1);
    const auto blend = comp(CompGraphAtomic::createFilterAtomic(Zelk::QLMData::Desc::BLEND))->getPluginDesc();
    EXPECT_EQ(names(blend->inputs), (std::vector<std::string>{"source", "destination", "opacity"}));
}

TEST(GraphAtomic, RegistryAsksProvidersInOrderAndIconsGetABackground)
{
    // Answers for a single URL and gives null for any other key, which is what lets the registry
    // go on to the next provider.
    class Provider : public GraphAtomicProvider
    {
    public:
        explicit Provider(QString url) : url(std::move(url)) {}
        QSharedPointer<GraphAtomic> getGraphAtomic(const QString& key) const override
        {
            return key == url ? CompGraphAtomic::fromUrl(url) : QSharedPointer<GraphAtomic>();
        }
        QList<QSharedPointer<GraphAtomic>> getGraphAtomics() const override { return {CompGraphAtomic::fromUrl(url)}; }

    private:
        QString url;
    };
    GraphAtomicRegistry& registry = GraphAtomicRegistry::instance();
    // The registry is one shared instance, so these two checks need that nothing has added a
    // provider before. The providers added below are not taken out again by this test.
    EXPECT_EQ(registry.getGraphAtomic(QStringLiteral("graphatomic://compnode_output")), nullptr);
    EXPECT_TRUE(registry.getGraphAtomics().isEmpty());
    registry.addProvider(std::make_unique<Provider>(QStringLiteral("graphatomic://compnode_output")));
    registry.addProvider(std::make_unique<Provider>(QStringLiteral("graphatomic://compnode_inputcolor")));
    // The first provider answers null for this key, so a result shows that the second one was
    // asked as well.
    EXPECT_EQ(comp(registry.getGraphAtomic(QStringLiteral("graphatomic://compnode_inputcolor")))->getKind(),
              CompGraphAtomic::InputColor);
    ASSERT_EQ(registry.getGraphAtomics().size(), 2);
    // The full list keeps the order in which the providers were added.
    EXPECT_EQ(comp(registry.getGraphAtomics().first())->getKind(), CompGraphAtomic::Output);

    const GraphAtomic base(QStringLiteral("x"));
    EXPECT_EQ(base.getColor(), QColor(Qt::black));
    QImage image(4, 4, QImage::Format_ARGB32);
    // The image starts transparent, so the opaque colour in two opposite corners can come only
    // from the painted background, which must reach the edges.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter, and with it the painting, before the pixels are read.
        QPainter painter(&image);
        base.getIconWithBackground(QColor(10, 20, 30)).paint(&painter, image.rect());
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(3, 3), QColor(10, 20, 30));
}

} // namespace
