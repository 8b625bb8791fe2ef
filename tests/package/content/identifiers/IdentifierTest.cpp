// Identifier sanitising and the identifier-taken tests of graph inputs and outputs.

#include "package/content/ContentFactories.h"
#include "package/content/graphs/Graph.h"
#include "package/content/identifiers/Identifier.h"

#include <gtest/gtest.h>

using namespace Zelk::QLMData;

TEST(Identifier, SanitisingReplacesDisallowedAsciiOnly)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("My Graph.final"), QStringLiteral("My_Graph_final")},
        {QStringLiteral("a/b?c&d"), QStringLiteral("a_b_c_d")},
        {QStringLiteral("Größe"), QStringLiteral("Größe")},
        {QStringLiteral("x[1]{2}"), QStringLiteral("x[1]{2}")},
        {QStringLiteral("_-+^@=%,!"), QStringLiteral("_-+^@=%,!")},
        {QStringLiteral("tab\there\nline"), QStringLiteral("tab_here_line")},
        {QStringLiteral("a\\b:c#d\"e'f"), QStringLiteral("a_b_c_d_e_f")},
        {QString::fromUtf16(u"emoji\U0001F600"), QString::fromUtf16(u"emoji\U0001F600")},
        {QString(QChar(0)), QStringLiteral("_")},
        {QString(), QString()},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(sanitizeIdentifier(text), expected) << text.toStdString();

    // Exactly 75 ASCII characters are kept.
    int kept = 0;
    for (char16_t unit = 0; unit < 128; ++unit)
        kept += sanitizeIdentifier(QString(QChar(unit))) != QStringLiteral("_") || unit == u'_';
    EXPECT_EQ(kept, 75);
}

TEST(Identifier, FallbackIsUsedOnlyForEmptyText)
{
    EXPECT_EQ(sanitizeIdentifierOr(QString(), QStringLiteral("output")), QStringLiteral("output"));
    EXPECT_EQ(sanitizeIdentifierOr(QStringLiteral(" "), QStringLiteral("output")), QStringLiteral("_"));
    EXPECT_EQ(sanitizeIdentifierOr(QString(), QStringLiteral("my output")), QStringLiteral("my_output"));
    EXPECT_EQ(sanitizeIdentifierOr(QString(), QString()), QString());
}

TEST(Identifier, TakenTestsCompareExactly)
{
    Content::Graph graph;
    graph.paraminputs.pushBackWithoutHistory(Content::createParamInput(QStringLiteral("Color"), 1, true, 1));
    graph.graphOutputs.pushBackWithoutHistory(
        Content::createGraphOutput(QStringLiteral("basecolor"), 2, 1, std::string(), true));
    const Zelk::Data::DataPointerBox<Content::GraphInputsList> inputs(&graph.paraminputs);
    const Zelk::Data::DataPointerBox<Content::GraphOutputsList> outputs(&graph.graphOutputs);
    EXPECT_TRUE(isGraphInputIdentifierTaken(inputs, QStringLiteral("Color")));
    EXPECT_FALSE(isGraphInputIdentifierTaken(inputs, QStringLiteral("color")));
    EXPECT_TRUE(isGraphOutputIdentifierTaken(outputs, QStringLiteral("basecolor")));
    EXPECT_FALSE(isGraphOutputIdentifierTaken(outputs, QStringLiteral("basecolor ")));
    EXPECT_FALSE(isGraphInputIdentifierTaken({}, QStringLiteral("Color")));
}
