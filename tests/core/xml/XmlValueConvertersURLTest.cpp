/*
 * Checks the converters that turn URL values in XML into absolute paths, relative paths or paths
 * under an alias folder. A converter either returns true with its result or declines with false,
 * and a table of inputs and expected outputs drives each one. The last test chains them, each
 * working on the result of the one before.
 */
#include "core/xml/XmlValueConvertersURL.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace Zelk::Core;

namespace {

struct Case
{
    QString in;
    std::optional<QString> out; // nullopt: declined
};

void expectConversions(const IXmlValueConverter& converter, std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        // The preset text shows that a declined value leaves the output argument alone.
        QString out = "untouched";
        const bool converted = converter.convert(c.in, out);
        EXPECT_EQ(converted, c.out.has_value()) << c.in.toStdString();
        EXPECT_EQ(out, c.out.value_or("untouched")) << c.in.toStdString();
    }
}

TEST(XmlValueConverterURL, RelativeToAbsolute)
{
    // The base is a file, so its folder /pkg is what values are resolved against. In the third
    // case './' and the doubled slash vanish and 'y/..' cancels out, leaving /pkg/x/a.png. A query
    // after a path is kept; a value with a scheme is declined.
    expectConversions(XmlValueConverterURLRelativeToAbsolute("/pkg/p.qlm"), {
        {"textures/a.png", "/pkg/textures/a.png"},
        {"../shared/b.png", "/shared/b.png"},
        {"./x//y/../a.png", "/pkg/x/a.png"},
        {"/d/x.png", "/d/x.png"},
        {"a.png?x=1", "/pkg/a.png?x=1"},
        {"?himself", std::nullopt},
        {"", std::nullopt},
        {"qlm://baseelements.qlm", std::nullopt},
        {"file:///pkg/a.png", std::nullopt},
        {"pkg:///graph", std::nullopt},
    });
}

TEST(XmlValueConverterURL, AbsoluteToRelative)
{
    expectConversions(XmlValueConverterURLAbsoluteToRelative("/pkg/p.qlm"), {
        {"/pkg/textures/a.png", "textures/a.png"},
        {"/other/b.png", "../other/b.png"},
        {"?himself", std::nullopt},
        {"", std::nullopt},
        {"qlm://a.qlm", std::nullopt},
    });
}

TEST(XmlValueConverterURL, PrefixReplacement)
{
    // Results are formed with the first folder. Here the query is dropped, a third slash marks a
    // path that is already absolute and bypasses the folders, and the prefix is case-sensitive.
    expectConversions(XmlValueConverterURLPrefixReplacement("qlm", {QDir("/lib"), QDir("/unused")}), {
        {"qlm://baseelements.qlm", "/lib/baseelements.qlm"},
        {"qlm://materials/pbr/", "/lib/materials/pbr/"},
        {"qlm://a.qlm?x=1", "/lib/a.qlm"},
        {"qlm://", "/lib"},
        {"qlm:///abs/a.qlm", "/abs/a.qlm"},
        {"QLM://a.qlm", std::nullopt},
        {"mat://a.qlm", std::nullopt},
        {"/lib/a.qlm", std::nullopt},
    });
    expectConversions(XmlValueConverterURLPrefixReplacement("", {QDir("/lib")}), {
        {"/abs/a.png", "/abs/a.png"},
        {"rel/a.png", "/lib/rel/a.png"},
        {"qlm://a.qlm", std::nullopt},
    });
    // With no folder to resolve against, even a matching prefix is declined.
    expectConversions(XmlValueConverterURLPrefixReplacement("qlm", {}), {
        {"qlm://a.qlm", std::nullopt},
    });
}

TEST(XmlValueConverterURL, RelativeValuesAreAbsoluteBeforePrefixReplacement)
{
    // The order a package load applies them in: file folder first, then each alias.
    const std::shared_ptr<IXmlValueConverter> converters[] = {
        std::make_shared<XmlValueConverterURLRelativeToAbsolute>("/pkg/p.qlm"),
        std::make_shared<XmlValueConverterURLPrefixReplacement>("", QList<QDir>{QDir("/lib")}),
        std::make_shared<XmlValueConverterURLPrefixReplacement>("qlm", QList<QDir>{QDir("/lib")}),
    };
    // tex/a.png becomes /pkg/tex/a.png in the first converter, and the second passes it on
    // unchanged as absolute; in the reverse order it would end up under /lib.
    for (const auto& [value, expected] : {std::pair<QString, QString>{"tex/a.png", "/pkg/tex/a.png"},
                                           {"qlm://a.qlm", "/lib/a.qlm"},
                                           {"other://a.qlm", "other://a.qlm"}}) {
        QString current = value;
        for (const auto& converter : converters) {
            QString out;
            if (converter->convert(current, out))
                current = out;
        }
        EXPECT_EQ(current, expected) << value.toStdString();
    }
}

} // namespace
