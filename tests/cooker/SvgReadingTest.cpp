// Reading SVG resources into the document model: tokens, colours, spread methods, transforms,
// gradient paint and elements, the reader's elements and styles, and its limits on hostile
// documents.
#include "cooker/svg/SvgColour.h"
#include "cooker/svg/SvgModel.h"
#include "cooker/svg/SvgPathTokenizer.h"
#include "cooker/svg/SvgPolygon.h"
#include "cooker/svg/SvgReader.h"
#include "cooker/svg/SvgTransformParser.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <memory>
#include <string>
#include <vector>

using namespace Zelk::Cooker::Detail::Svg;

namespace {

// One document read into a fresh context.
struct SvgRead
{
    explicit SvgRead(const QByteArray& text, const std::string& documentName = {})
    {
        buffer.setData(text);
        buffer.open(QIODevice::ReadOnly);
        job.source = &buffer;
        job.documentName = documentName;
        context = std::make_unique<SvgContext>(&job);
        parsed = readSvgDocument(*context);
    }

    // "W:" or "E:" and the text of every message, in order.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const SvgMessage& message : job.messages)
            texts.push_back((message.level ? "E:" : "W:") + message.text);
        return texts;
    }

    std::vector<SvgGeometricPolygon*> polygons() const
    {
        std::vector<SvgGeometricPolygon*> result;
        for (SvgGeometric* geometric : context->geometrics)
            result.push_back(dynamic_cast<SvgGeometricPolygon*>(geometric));
        return result;
    }

    QBuffer buffer;
    SvgJob job;
    std::unique_ptr<SvgContext> context;
    bool parsed = false;
};

QByteArray svgDocument(const char* body)
{
    return QByteArray("<svg width=\"100\" height=\"50\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">") + body
        + "</svg>";
}

std::vector<float> rows(const SvgMatrix3& matrix)
{
    return std::vector<float>(std::begin(matrix.m), std::end(matrix.m));
}

// Records what the paint operations send to the command list.
class RecordingCommands : public SvgCommandList
{
public:
    void begin() override {}
    void end() override {}
    void fillPolygon(const SvgGeometricPolygon&) override {}
    void strokePolygon(const SvgGeometricPolygon&) override {}
    void defineGradient(const std::list<SvgGradientStop>& stops) override { defined.push_back(&stops); }
    void setStyle(const SvgStyle&) override {}
    void setColour(SvgRgb colour) override { colours.push_back(colour); }
    void strokeColourSet() override {}
    void setGradient(const SvgLinearGradient& gradient, const std::array<float, 3>&) override
    {
        painted.push_back(&gradient);
    }
    void setRadialGradient(const SvgRadialGradient&, const std::array<float, 11>& paint) override
    {
        radial.push_back(paint);
    }
    void flush() override { ++flushes; }

    std::vector<const std::list<SvgGradientStop>*> defined;
    std::vector<SvgRgb> colours;
    std::vector<const SvgLinearGradient*> painted;
    std::vector<std::array<float, 11>> radial;
    int flushes = 0;
};

} // namespace

TEST(SvgPathTokenizerTest, SplitsCoordinateTextIntoTokens)
{
    const struct {
        const char* text;
        QStringList tokens;
    } cases[] = {
        {"M10,20L30-40z", {"M", "10", "20", "L", "30", "-40", "z"}},
        {"10-20", {"10", "-20"}},
        {"5e-3 1e-5", {"5e-3", "1e-5"}},
        {"1E-5", {"1E", "-5"}},
        {"0.5.5.5", {"0.5", ".5", ".5"}},
        {" \t1\r\n2 ,3", {"1", "2", "3"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SvgPathTokenizer(QString::fromLatin1(c.text)).tokens(), c.tokens) << c.text;
}

TEST(SvgPathTokenizerTest, ReadsCommandsNumbersAndPointsAndNeverStalls)
{
    SvgPathTokenizer move(QStringLiteral("M 10 20"));
    EXPECT_EQ(move.readCommand(), QLatin1Char('M'));
    EXPECT_EQ(move.readPoint(false, true), (SvgVector2{10, 20}));
    EXPECT_FALSE(move.error());
    EXPECT_TRUE(move.atEnd());
    // Past the end: nothing read, the cursor stays, numbers set the error.
    EXPECT_EQ(move.readCommand(), QChar());
    EXPECT_FALSE(move.readFlag());
    EXPECT_FALSE(move.error());
    EXPECT_EQ(move.readNumber(), 0.0f);
    EXPECT_TRUE(move.error());
    EXPECT_TRUE(move.atEnd());

    SvgPathTokenizer half(QStringLiteral("M 10"));
    half.readCommand();
    half.readPoint(false, true);
    EXPECT_TRUE(half.error());

    // Relative reads add the current point; only updating reads move it.
    SvgPathTokenizer relative(QStringLiteral("1 2 10 10 5 7"));
    relative.readPoint(false, true);
    EXPECT_EQ(relative.readPoint(true, false), (SvgVector2{11, 12}));
    EXPECT_EQ(relative.readX(true, true), (SvgVector2{6, 2}));
    EXPECT_EQ(relative.readY(false, true), (SvgVector2{6, 7}));

    // Flags: integers, non-zero is true; text that is not a number is neither a number
    // nor a command, and every read moves past it.
    SvgPathTokenizer flags(QStringLiteral("1 0 2 x1 , #"));
    EXPECT_TRUE(flags.readFlag());
    EXPECT_FALSE(flags.readFlag());
    EXPECT_TRUE(flags.readFlag());
    EXPECT_FALSE(flags.hasNumber());
    EXPECT_EQ(flags.readCommand(), QLatin1Char('x'));
    EXPECT_EQ(flags.readCommand(), QChar());
    EXPECT_TRUE(flags.atEnd());
}

TEST(SvgPathTokenizerTest, NumbersThatAreNotFiniteSetTheError)
{
    for (const char* text : {"1e999", "-1e999", "1e39", "inf"}) {
        SvgPathTokenizer tokens(QString::fromLatin1(text));
        EXPECT_TRUE(tokens.hasNumber()) << text;
        EXPECT_EQ(tokens.readNumber(), 0.0f) << text;
        EXPECT_TRUE(tokens.error()) << text;
    }
}

TEST(SvgColourTest, ParsesHexFunctionalAndKeywordColours)
{
    const struct {
        const char* text;
        bool parses;
        SvgRgb colour;
    } cases[] = {
        {"#FFF", true, {255, 255, 255}},
        {"#f80", true, {255, 136, 0}},
        {"#102030", true, {16, 32, 48}},
        {"#1", false, {}},
        {"#zz3040", false, {}},
        {"#-10203", false, {}},
        {"RGB(10%, 20, 30)", true, {26, 20, 30}},
        {"rgb(50%,50%,50%)", true, {128, 128, 128}},
        // Outside the range: clipped.
        {"rgb(300, -1, 120%)", true, {255, 0, 255}},
        {"rgba(10, 20, 30, 0.5)", false, {}},
        {"rgb(300, -1, x)", false, {}},
        {"rgb(1.5, 2, 3)", false, {}},
        {"rgb(1)", false, {}},
        {" Navy ", true, {0, 0, 128}},
        {"FUCHSIA", true, {255, 0, 255}},
        {"grey", true, {128, 128, 128}},
        {"lightgoldenrodyellow", true, {250, 250, 210}},
        {"orange", true, {255, 165, 0}},
        {"orangey", false, {}},
        {"none", false, {}},
        {"transparent", false, {}},
        {"currentColor", false, {}},
        {"", false, {}},
        {"   ", false, {}},
    };
    for (const auto& c : cases) {
        SvgRgb colour{1, 2, 3};
        EXPECT_EQ(parseColour(QString::fromLatin1(c.text), colour), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(colour, c.colour) << c.text;
        }
    }
}

TEST(SvgColourTest, ParsesSpreadMethods)
{
    const struct {
        const char* text;
        bool parses;
        int32_t spread;
    } cases[] = {
        {"pad", true, 3}, {" Reflect ", true, 2}, {"REPEAT", true, 1},
        {"mirror", false, 0}, {"", false, 0}, {"  ", false, 0}};
    for (const auto& c : cases) {
        int32_t spread = 0;
        EXPECT_EQ(parseSpreadMethod(QString::fromLatin1(c.text), spread), c.parses) << c.text;
        if (c.parses) {
            EXPECT_EQ(spread, c.spread) << c.text;
        }
    }
}

TEST(SvgTransformParserTest, ComposesTransformListsInTextOrder)
{
    const struct {
        const char* text;
        std::vector<float> rows;
    } cases[] = {
        {"", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"  ", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"translate(10)", {1, 0, 10, 0, 1, 0, 0, 0, 1}},
        {"translate (5)", {1, 0, 5, 0, 1, 0, 0, 0, 1}},
        {"scale(2)", {2, 0, 0, 0, 2, 0, 0, 0, 1}},
        {"scale(2 3)", {2, 0, 0, 0, 3, 0, 0, 0, 1}},
        {"matrix(1 2 3 4 5 6)", {1, 3, 5, 2, 4, 6, 0, 0, 1}},
        {"matrix(1,2,3,4,5,6)", {1, 3, 5, 2, 4, 6, 0, 0, 1}},
        {"matrix( 1 ,2\t3 , 4,5 6 )", {1, 3, 5, 2, 4, 6, 0, 0, 1}},
        {"translate(10,20) scale(2)", {2, 0, 10, 0, 2, 20, 0, 0, 1}},
        {"translate(5) , scale(2) ", {2, 0, 5, 0, 2, 0, 0, 0, 1}},
        {"scale(+.5e1,5.)", {5, 0, 0, 0, 5, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SvgTransformParser parser{std::string(c.text)};
        ASSERT_TRUE(parser.parse()) << c.text;
        EXPECT_TRUE(parser.result());
        EXPECT_EQ(rows(parser.matrix()), c.rows) << c.text;
    }
    // The value ends at its first NUL character.
    SvgTransformParser withNul{std::string("translate(1)\0garbage", 20)};
    ASSERT_TRUE(withNul.parse());
    EXPECT_EQ(withNul.matrix().m[2], 1.0f);
}

TEST(SvgTransformParserTest, RotatesAndSkewsInDegrees)
{
    SvgTransformParser rotate("rotate(90, 10, 10)");
    ASSERT_TRUE(rotate.parse());
    const SvgVector2 moved = rotate.matrix().map({10, 0});
    EXPECT_NEAR(moved.x, 20.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 10.0f, 1e-5f);
    const SvgVector2 centre = rotate.matrix().map({10, 10});
    EXPECT_NEAR(centre.x, 10.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 10.0f, 1e-5f);

    SvgTransformParser skewX("skewX(45)");
    ASSERT_TRUE(skewX.parse());
    EXPECT_EQ(skewX.matrix().m[1], std::tan(45.0f * 3.1415927f / 180.0f));
    SvgTransformParser skewY("skewY(45)");
    ASSERT_TRUE(skewY.parse());
    EXPECT_EQ(skewY.matrix().m[3], std::tan(45.0f * 3.1415927f / 180.0f));
}

TEST(SvgTransformParserTest, RefusesTextOutsideTheLanguage)
{
    for (const char* text : {"translate(5)scale(2)", "rotate(45,10)", "scale(1,,2)", "TRANSLATE(1)",
             "scale(2)\nscale(3)",
             "matrix(1 2 3 4 5)", "translate(1 2 3)", "translate(1))", "skewX(1 2)", "translate(1) x", "translate()",
             "translate(.)", "translate(1e)", "scale(1e39)", "scale(1e999)", "scale(2) rotate("}) {
        SvgTransformParser parser{std::string(text)};
        EXPECT_FALSE(parser.parse()) << text;
        EXPECT_FALSE(parser.result()) << text;
    }
}

TEST(SvgGradientTest, StopsNeverGoBackAndResolveAlongParents)
{
    SvgLinearGradient gradient;
    for (const float offset : {0.5f, 0.0f, 1.0f, 0.5f, 0.5f})
        gradient.addStop(makeStop(offset, {uint8_t(offset * 100), uint8_t(gradient.stops.size()), 0}));
    std::vector<std::pair<float, int>> order;
    for (const SvgGradientStop& stop : gradient.stops)
        order.emplace_back(stop.offset, stop.colour.g);
    // In document order, each at least at the largest offset before it.
    EXPECT_EQ(order, (std::vector<std::pair<float, int>>{{0.5f, 0}, {0.5f, 1}, {1.0f, 2}, {1.0f, 3}, {1.0f, 4}}));
    EXPECT_EQ(makeStop(1.5f, {}).offset, 1.0f);
    EXPECT_EQ(makeStop(-2.0f, {}).offset, 0.0f);

    // A chain of three takes the stops of the only one that has some.
    SvgLinearGradient root;
    root.addStop(makeStop(0.0f, {255, 0, 0}));
    SvgLinearGradient middle;
    middle.parent = &root;
    SvgLinearGradient leaf;
    leaf.parent = &middle;
    EXPECT_EQ(&leaf.resolvedStops(), &root.stops);
    RecordingCommands commands;
    EXPECT_TRUE(leaf.emitDefinition(commands));
    ASSERT_EQ(commands.defined.size(), 1u);
    EXPECT_EQ(commands.defined[0], &root.stops);

    // No stops anywhere, and chains that loop (never made by the reader): nothing, and no hang.
    SvgLinearGradient alone;
    EXPECT_FALSE(alone.emitDefinition(commands));
    SvgLinearGradient a;
    SvgLinearGradient b;
    SvgLinearGradient c;
    a.parent = &b;
    b.parent = &c;
    c.parent = &b;
    EXPECT_TRUE(a.resolvedStops().empty());
    b.parent = &a;
    EXPECT_TRUE(a.resolvedStops().empty());
    a.parent = &a;
    EXPECT_TRUE(a.resolvedStops().empty());
    EXPECT_EQ(commands.defined.size(), 1u);
}

// The paint of a linear gradient over the unit canvas of a 100 x 50 document, for the
// rectangle x 20..60, y 10..30 it fills: t = c0 u + c1 v + c2.
TEST(SvgGradientTest, VectorsFollowTheirUnitsPercentagesTransformsAndDefaults)
{
    const struct
    {
        const char* name;
        const char* gradient; // the attributes of "g"
        const char* shape;    // extra attributes of the rectangle
        std::optional<std::array<float, 3>> expected;
    } cases[] = {
        // User space: x = 100 u.
        {"user units", "gradientUnits='userSpaceOnUse' x1='10' x2='90' y2='0'", "", {{1.25f, 0.0f, -0.125f}}},
        {"user percentages of the canvas", "gradientUnits='userSpaceOnUse' x2='100%'", "", {{1.0f, 0.0f, 0.0f}}},
        {"pixels", "gradientUnits='userSpaceOnUse' x1='10px' x2='90px'", "", {{1.25f, 0.0f, -0.125f}}},
        // The shape's box, SVG's default units: from its left to its right edge.
        {"defaults", "", "", {{2.5f, 0.0f, -0.5f}}},
        {"box units, down", "x2='0' y2='100%'", "", {{0.0f, 2.5f, -0.5f}}},
        {"box percentages", "x1='25%' x2='75%'", "", {{5.0f, 0.0f, -1.5f}}},
        {"box fractions", "gradientUnits='objectBoundingBox' x1='0.25' x2='0.75'", "", {{5.0f, 0.0f, -1.5f}}},
        // The shape's transform moves the gradient with it; the gradient's scales its frame.
        {"shape transform",
         "gradientUnits='userSpaceOnUse' x2='100'",
         "transform='translate(10 0)'",
         {{1.0f, 0.0f, -0.1f}}},
        {"gradient transform",
         "gradientUnits='userSpaceOnUse' x2='100' gradientTransform='scale(2)'",
         "",
         {{0.5f, 0.0f, 0.0f}}},
        // Coordinates and units the gradient does not write come from the one it names.
        {"inherited", "xlink:href='#base'", "", {{1.25f, 0.0f, -0.125f}}},
        // No length: no vector; the caller paints the last stop.
        {"zero length", "x1='50%' x2='50%'", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SvgRead read(svgDocument(QByteArray("<linearGradient id='base' gradientUnits='userSpaceOnUse' x1='10' x2='90'>"
                                            "<stop offset='0'/></linearGradient><linearGradient id='g' ") +
                                 c.gradient +
                                 "><stop offset='0'/><stop offset='1' stop-color='red'/></linearGradient>" +
                                 "<rect x='20' y='10' width='40' height='20' fill='url(#g)' " + c.shape + "/>"));
        ASSERT_TRUE(read.parsed);
        EXPECT_TRUE(read.messages().empty()) << read.messages().front();
        ASSERT_TRUE(read.context->prepare());
        auto* gradient = dynamic_cast<SvgLinearGradient*>(read.context->gradients.back());
        ASSERT_NE(gradient, nullptr);
        ASSERT_EQ(read.polygons().size(), 1u);
        const std::optional<std::array<float, 3>> coefficients = gradient->coefficientsFor(*read.polygons()[0]);
        ASSERT_EQ(coefficients.has_value(), c.expected.has_value());
        if (coefficients) {
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_NEAR((*coefficients)[i], (*c.expected)[i], 1e-5f) << i;
        }
    }
}

// The circles of a radial gradient in the gradient's frame, and the frame mapping the unit
// canvas of a 100 x 50 document into it, for the rectangle x 20..60, y 10..30 it fills.
TEST(SvgGradientTest, RadialCirclesFollowTheirUnitsAndDefaults)
{
    const struct
    {
        const char* name;
        const char* gradient;
        std::array<float, 11> expected; // frame rows, centre, focus, radius
    } cases[] = {
        // The shape's box: u = (20 + 40 b) / 100 for the box's b.
        {"defaults", "", {2.5f, 0, -0.5f, 0, 2.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
        {"user units",
         "gradientUnits='userSpaceOnUse' cx='50' cy='25' r='10' fx='45'",
         {100, 0, 0, 0, 50, 0, 50, 25, 45, 25, 10}},
        // A radius in percent of the canvas's diagonal over root 2: 100 x 50 gives 79.06.
        {"user percentages", "gradientUnits='userSpaceOnUse' r='10%'", {100, 0, 0, 0, 50, 0, 50, 25, 50, 25, 7.9057f}},
        // A focus outside the circle moves onto it, just inside.
        {"focus outside", "fx='150%'", {2.5f, 0, -0.5f, 0, 2.5f, -0.5f, 0.5f, 0.5f, 0.9995f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SvgRead read(svgDocument(QByteArray("<radialGradient id='g' ") + c.gradient +
                                 "><stop offset='0'/><stop offset='1' stop-color='red'/></radialGradient>"
                                 "<rect x='20' y='10' width='40' height='20' fill='url(#g)'/>"));
        EXPECT_TRUE(read.messages().empty()) << read.messages().front();
        ASSERT_TRUE(read.context->prepare());
        auto* gradient = dynamic_cast<SvgRadialGradient*>(read.context->gradients.back());
        ASSERT_NE(gradient, nullptr);
        ASSERT_EQ(read.polygons().size(), 1u);
        const std::optional<std::array<float, 11>> paint = gradient->paintFor(*read.polygons()[0]);
        ASSERT_TRUE(paint);
        for (std::size_t i = 0; i < 11; ++i)
            EXPECT_NEAR((*paint)[i], c.expected[i], 1e-3f) << i;
    }
    // No radius: the last stop.
    SvgRead flat(svgDocument("<radialGradient id='g' r='0'><stop offset='0'/><stop offset='1' stop-color='red'/>"
                             "</radialGradient><rect width='10' height='10' fill='url(#g)'/>"));
    ASSERT_TRUE(flat.context->prepare());
    RecordingCommands commands;
    SvgOutputTarget target;
    EXPECT_TRUE(SvgFillGradient(flat.context->gradients.back()).applyPaint(commands, target, *flat.polygons()[0]));
    EXPECT_TRUE(commands.radial.empty());
    EXPECT_EQ(commands.colours, (std::vector<SvgRgb>{{255, 0, 0}}));
}

// A gradient without length or with one stop paints its last stop; one without stops is no
// paint the list can express (the caller paints nothing), and a shape filled with a gradient
// that cannot be drawn refuses the document, naming the gradient.
TEST(SvgGradientTest, PaintsLastStopsAndRefusesWhatItCannotDraw)
{
    SvgRead read(
        svgDocument("<linearGradient id='ramp' gradientUnits='userSpaceOnUse' x2='100'>"
                    "<stop offset='0'/><stop offset='1' stop-color='#0a0b0c'/></linearGradient>"
                    "<linearGradient id='flat' xlink:href='#ramp' x2='0'/>"
                    "<linearGradient id='single' x2='100%'><stop offset='50%' stop-color='#010203'/></linearGradient>"
                    "<linearGradient id='bare' x2='100%'/>"
                    "<rect width='10' height='10' fill='url(#ramp)'/>"));
    ASSERT_TRUE(read.parsed);
    ASSERT_TRUE(read.context->prepare());
    std::vector<SvgGradient*> gradients(read.context->gradients.begin(), read.context->gradients.end());
    ASSERT_EQ(gradients.size(), 4u);
    ASSERT_EQ(read.polygons().size(), 1u);
    const SvgGeometricPolygon& shape = *read.polygons()[0];
    RecordingCommands commands;
    SvgOutputTarget target;
    EXPECT_TRUE(SvgFillGradient(gradients[0]).applyPaint(commands, target, shape));
    EXPECT_EQ(commands.painted,
              (std::vector<const SvgLinearGradient*>{dynamic_cast<SvgLinearGradient*>(gradients[0])}));
    EXPECT_TRUE(SvgFillGradient(gradients[1]).applyPaint(commands, target, shape));
    EXPECT_TRUE(SvgFillGradient(gradients[2]).applyPaint(commands, target, shape));
    EXPECT_EQ(commands.colours, (std::vector<SvgRgb>{{10, 11, 12}, {1, 2, 3}}));
    EXPECT_EQ(commands.painted.size(), 1u);
    EXPECT_FALSE(SvgFillGradient(gradients[3]).applyPaint(commands, target, shape));
    EXPECT_FALSE(SvgFillGradient(nullptr).applyPaint(commands, target, shape));

    const struct
    {
        const char* name;
        const char* gradient;
        std::string message;
    } refusals[] = {
        {"radial, singular",
         "<radialGradient id='round' gradientTransform='scale(2 0)'><stop offset='0'/></radialGradient>",
         "E:SVG : \"drawing.svg\": the radialGradient \"round\" cannot be drawn: its 'gradientTransform' cannot be "
         "inverted"},
        {"singular transform",
         "<linearGradient id='squashed' gradientTransform='scale(0)'><stop offset='0'/></linearGradient>",
         "E:SVG : \"drawing.svg\": the linearGradient \"squashed\" cannot be drawn: its 'gradientTransform' cannot "
         "be inverted"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const QByteArray id = QByteArray(refusal.gradient).split('\'')[1];
        SvgRead refused(
            svgDocument(QByteArray(refusal.gradient) + "<rect width='10' height='10' fill='url(#" + id + ")'/>"),
            "drawing.svg");
        EXPECT_FALSE(refused.context->prepare());
        EXPECT_TRUE(refused.job.failed);
        EXPECT_EQ(refused.messages().back(), refusal.message);
    }
}

TEST(SvgStyleStackTest, CopiesOnWriteAndKeepsRecords)
{
    SvgFillSolid black({0, 0, 0});
    SvgStyleStack styles(&black);
    SvgStyle* root = styles.top();
    EXPECT_EQ(root->fill, &black);
    styles.push();
    EXPECT_EQ(styles.top(), root);
    SvgStyle* own = styles.editableTop();
    EXPECT_NE(own, root);
    EXPECT_EQ(styles.editableTop(), own);
    own->strokeWidth = 3.0f;
    styles.push();
    styles.pop();
    styles.pop();
    EXPECT_EQ(styles.top(), root);
    EXPECT_EQ(root->strokeWidth, 1.0f);
    EXPECT_EQ(own->strokeWidth, 3.0f);
    styles.pop();
    EXPECT_EQ(styles.depth(), 1u);
}

TEST(SvgReaderTest, SizesTheDocumentFromItsHeader)
{
    const struct {
        const char* header;
        float width;
        float height;
        std::vector<std::string> messages;
    } cases[] = {
        {"<svg/>", 256, 256, {"E:SVG header ('svg') doesn't specify sizes (->256x256)"}},
        // The canvas is the viewport in user units: its pixels (96 to the inch) over the scale
        // that fits the viewBox in whole, or the viewBox itself when no size is given.
        {"<svg width='10cm' height='5cm' viewBox='0 0 100 50'/>", 100, 50, {}},
        {"<svg width='300' height='200mm' viewBox='0 0 30 20'/>", 30, 75.590553f, {}},
        {"<svg width='300px' height='200pt' viewBox='0 0 30 20'/>", 30, 26.666666f, {}},
        {"<svg width='10cm' height='5cm'/>", 377.95276f, 188.97638f, {}},
        {"<svg width='10' viewBox='0,0,100,50'/>", 100, 50, {}},
        {"<svg width='10' viewBox=' 0 0  100 50'/>", 100, 50, {}},
        {"<svg viewBox='-1 0 100 50'/>", 100, 50, {}},
        {"<svg width='300' height='100' viewBox='0 0 100 100' preserveAspectRatio='none'/>", 100, 100, {}},
        {"<svg width='1e999' height='5' viewBox='0 0 7 8'/>", 7, 8, {"E:SVG : number is not finite ('width')"}},
        {"<svg width='5' height='5' viewBox='0 0 nan 8'/>",
         5,
         5,
         {"E:SVG : number is not finite ('viewBox')", "E:SVG : \"\", line 1: the viewBox '0 0 nan 8' cannot be drawn"}},
        {"<svg width='5' height='5' viewBox='0 0 0 8'/>",
         5,
         5,
         {"E:SVG : \"\", line 1: the viewBox '0 0 0 8' cannot be drawn"}},
    };
    for (const auto& c : cases) {
        SvgRead read(c.header);
        EXPECT_TRUE(read.parsed) << c.header;
        EXPECT_FLOAT_EQ(read.context->width, c.width) << c.header;
        EXPECT_FLOAT_EQ(read.context->height, c.height) << c.header;
        EXPECT_EQ(read.messages(), c.messages) << c.header;
    }
}

// The viewBox is placed on the canvas as "preserveAspectRatio" says: centred by default, at
// the named end, or stretched; its origin moves to the canvas's.
TEST(SvgReaderTest, PlacesTheViewBoxOnTheCanvas)
{
    const struct
    {
        const char* aspect;
        SvgVector2 corner; // where the viewBox's origin lands
        float width;
    } cases[] = {
        {"", {100, 0}, 300},
        {" preserveAspectRatio='xMaxYMid meet'", {200, 0}, 300},
        {" preserveAspectRatio='xMinYMin'", {0, 0}, 300},
        {" preserveAspectRatio='none'", {0, 0}, 100},
        // Filled: the viewBox, scaled by 3, reaches past the canvas's top by two thirds of its
        // height.
        {" preserveAspectRatio='xMidYMax slice'", {0, -200.0f / 3.0f}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aspect);
        SvgRead read(QByteArray("<svg width='300' height='100' viewBox='10 20 100 100'") + c.aspect +
                     "><rect x='10' y='20' width='1' height='1'/></svg>");
        EXPECT_TRUE(read.messages().empty()) << read.messages().front();
        EXPECT_EQ(read.context->width, c.width);
        ASSERT_EQ(read.polygons().size(), 1u);
        const SvgVector2 corner = read.polygons()[0]->contours.at(0).points.at(0);
        EXPECT_NEAR(corner.x, c.corner.x, 1e-4f);
        EXPECT_NEAR(corner.y, c.corner.y, 1e-4f);
    }
}

TEST(SvgReaderTest, ReadsShapesThroughTheStyleMatrix)
{
    SvgRead read(svgDocument("<g transform='translate(10,0)'><rect x='1' y='2' width='3' height='4'/></g>"
                             "<rect width='7.5pt' height='4'/><rect width='-2' height='1'/>"
                             "<circle r='0'/><circle r='-1'/><circle rx='3'/><ellipse rx='2' ry='0'/>"
                             "<circle cx='5' cy='5' r='2'/>"
                             "<polyline points='0,0 1,1 2,0'/><polygon points='0 0 4 0 4 4'/>"));
    EXPECT_EQ(read.messages(),
              (std::vector<std::string>{"E:SVG : \"\", line 1: a rect of negative width, height or corner radius",
                                        "E:SVG : \"\", line 1: a circle of negative radius 'r'"}));
    const std::vector<SvgGeometricPolygon*> shapes = read.polygons();
    ASSERT_EQ(shapes.size(), 5u);
    // The group's matrix stays with the rectangle after the group ended.
    ASSERT_EQ(shapes[0]->contours.size(), 1u);
    EXPECT_EQ(shapes[0]->contours[0].points,
        (std::vector<SvgVector2>{{11, 2}, {14, 2}, {14, 6}, {11, 6}}));
    EXPECT_TRUE(shapes[0]->contours[0].closed);
    EXPECT_EQ(shapes[0]->style->matrix.m[2], 10.0f);
    // Absolute units in user units, 96 to the inch; a negative size is refused.
    EXPECT_EQ(shapes[1]->contours[0].points, (std::vector<SvgVector2>{{0, 0}, {10, 0}, {10, 4}, {0, 4}}));
    // The circle starts at angle 0 and ends on its start point, open.
    const SvgContour& circle = shapes[2]->contours.at(0);
    EXPECT_EQ(circle.points.front(), (SvgVector2{7, 5}));
    EXPECT_NEAR(circle.points.back().x, 7.0f, 1e-4f);
    EXPECT_NEAR(circle.points.back().y, 5.0f, 1e-4f);
    EXPECT_FALSE(circle.closed);
    EXPECT_EQ(shapes[3]->contours[0].points, (std::vector<SvgVector2>{{0, 0}, {1, 1}, {2, 0}}));
    EXPECT_FALSE(shapes[3]->contours[0].closed);
    EXPECT_EQ(shapes[4]->contours[0].points, (std::vector<SvgVector2>{{0, 0}, {4, 0}, {4, 4}, {0, 0}}));
    EXPECT_TRUE(shapes[4]->contours[0].closed);

    // A child's matrix is the parent's times its own: scaled first, then translated.
    SvgRead nested(svgDocument("<g transform='translate(10,0)'><g transform='scale(2)'>"
                               "<rect x='1' y='1' width='1' height='1' transform='rotate(90)'/></g></g>"));
    ASSERT_EQ(nested.polygons().size(), 1u);
    const SvgVector2 corner = nested.polygons()[0]->contours.at(0).points.at(0);
    EXPECT_NEAR(corner.x, 8.0f, 1e-5f);
    EXPECT_NEAR(corner.y, 2.0f, 1e-5f);
}

// Rounded corners: quarters of the ellipse of radii rx, ry (ry taking rx when left out), each
// at most half a side; the outline keeps to the box and cuts its corners.
TEST(SvgReaderTest, RoundsTheCornersOfRectangles)
{
    SvgRead read(svgDocument("<rect x='10' y='5' width='80' height='40' rx='12'/><rect width='4' height='4' rx='9' "
                             "ry='1'/>"));
    EXPECT_TRUE(read.messages().empty()) << read.messages().front();
    const std::vector<SvgGeometricPolygon*> shapes = read.polygons();
    ASSERT_EQ(shapes.size(), 2u);
    const struct
    {
        float left, top, right, bottom, rx, ry;
    } boxes[] = {{10, 5, 90, 45, 12, 12}, {0, 0, 4, 4, 2, 1}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& box = boxes[i];
        const std::vector<SvgVector2>& points = shapes[i]->contours.at(0).points;
        // Four sides, each corner flattened into segments of the job's step at the most.
        ASSERT_GT(points.size(), i == 0 ? 12u : 7u);
        EXPECT_TRUE(shapes[i]->contours[0].closed);
        EXPECT_EQ(points.front(), (SvgVector2{box.left + box.rx, box.top}));
        for (const SvgVector2 point : points) {
            EXPECT_GE(point.x, box.left - 1e-4f);
            EXPECT_LE(point.x, box.right + 1e-4f);
            EXPECT_GE(point.y, box.top - 1e-4f);
            EXPECT_LE(point.y, box.bottom + 1e-4f);
            // On the corner's ellipse or beyond it, towards the middle: never in the cut corner.
            const float cx = std::clamp(point.x, box.left + box.rx, box.right - box.rx);
            const float cy = std::clamp(point.y, box.top + box.ry, box.bottom - box.ry);
            const float dx = (point.x - cx) / box.rx;
            const float dy = (point.y - cy) / box.ry;
            EXPECT_LE(dx * dx + dy * dy, 1.0f + 1e-3f) << point.x << "," << point.y;
        }
    }
}

TEST(SvgReaderTest, ReportsBadPointListsWithoutStalling)
{
    const struct {
        const char* element;
        size_t shapes;
        std::vector<SvgVector2> points;
        std::vector<std::string> messages;
    } cases[] = {
        {"<polygon points=''/>", 0, {}, {"W:SVG polygon is empty ('points');"}},
        {"<polyline points=''/>", 0, {}, {"W:SVG polyline is empty ('points');"}},
        {"<polygon/>", 0, {}, {}},
        {"<polygon points='x 1 2 3 4'/>", 0, {}, {"E:SVG Polygon: cannot parse 'points'"}},
        {"<polygon points='0 0 x 1 1 # 2 0'/>", 1, {{0, 0}, {1, 1}, {2, 0}, {0, 0}},
            {"E:SVG Polygon: cannot parse 'points'"}},
        {"<polyline points='x 1 1 2 2'/>", 1, {}, {"E:SVG Polyline: cannot parse 'points'"}},
        {"<polyline points='0 0 1'/>", 1, {{0, 0}, {1, 0}}, {"E:SVG Polyline: cannot parse 'points'"}},
        {"<polyline points='0 0 1 inf'/>", 1, {{0, 0}, {1, 0}}, {"E:SVG Polyline: cannot parse 'points'"}},
    };
    for (const auto& c : cases) {
        SvgRead read(svgDocument(c.element));
        EXPECT_EQ(read.messages(), c.messages) << c.element;
        ASSERT_EQ(read.polygons().size(), c.shapes) << c.element;
        if (c.shapes) {
            const std::vector<SvgContour>& contours = read.polygons()[0]->contours;
            EXPECT_EQ(contours.empty() ? std::vector<SvgVector2>{} : contours[0].points, c.points) << c.element;
        }
    }
}

TEST(SvgReaderTest, AppliesStylesAndReportsUnsupportedOnes)
{
    const struct {
        const char* element;
        std::vector<std::string> messages;
        SvgRgb fill;
        bool stroke;
    } cases[] = {
        {"<rect width='1' height='1' style='fill:red;stroke:blue'/>", {}, {255, 0, 0}, true},
        {"<rect width='1' height='1' style='fill:red; stroke : blue '/>", {}, {255, 0, 0}, true},
        {"<rect width='1' height='1' fill='lime' style='fill:red'/>", {}, {0, 255, 0}, false},
        // What the list cannot draw as written fails the document, naming where it is asked for.
        {"<rect width='1' height='1' style=';fill:red:blue;;stroke;'/>",
         {"E:SVG : \"\", line 1: the stroke '' cannot be drawn"},
         {255, 0, 0},
         false},
        {"<rect width='1' height='1' fill='currentColor' stroke='url(#g)'/>",
         {"E:SVG : \"\", line 1: the fill 'currentColor' cannot be drawn",
          "E:SVG : \"\", line 1: the stroke 'url(#g)' cannot be drawn"},
         {0, 0, 0},
         false},
        {"<rect width='1' height='1' fill-opacity='1.0' opacity='0.5' stop-opacity='0'/>",
         {"E:SVG : \"\", line 1: 'opacity' 0.5 cannot be drawn: paint is opaque",
          "E:SVG : \"\", line 1: 'stop-opacity' 0 cannot be drawn: paint is opaque"},
         {0, 0, 0},
         false},
        {"<rect width='1em' height='1'/>",
         {"E:SVG : \"\", line 1: 'width' cannot be read as a length ('1em')"},
         {0, 0, 0},
         false},
        {"<rect width='1' height='1' fill-opacity='1' opacity='1'/>", {}, {0, 0, 0}, false},
        {"<rect width='1' height='1' transform='rotate(1,2)'/>",
         {"E:SVG : incorrect 'transform' attribute"},
         {0, 0, 0},
         false},
        {"<rect width='1' height='1' transform='scale(1e30) scale(1e30)'/>",
         {"E:SVG : incorrect 'transform' attribute"},
         {0, 0, 0},
         false},
        {"<rect width='1' height='inf' x='1e999'/>",
         {"E:SVG : number is not finite ('x')", "E:SVG : number is not finite ('height')"},
         {0, 0, 0},
         false},
    };
    for (const auto& c : cases) {
        SvgRead read(svgDocument(c.element));
        EXPECT_EQ(read.messages(), c.messages) << c.element;
        if (read.polygons().empty())
            continue;
        const SvgStyle& style = *read.polygons()[0]->style;
        auto* fill = dynamic_cast<SvgFillSolid*>(style.fill);
        ASSERT_NE(fill, nullptr) << c.element;
        EXPECT_EQ(fill->colour, c.fill) << c.element;
        EXPECT_EQ(style.stroke != nullptr, c.stroke) << c.element;
    }

    SvgRead shared(svgDocument("<g fill='none' stroke='red' stroke-width='2.5px' fill-rule='evenodd'>"
                               "<rect width='1' height='1'/><rect width='1' height='1'/></g>"
                               "<rect width='1' height='1'/>"));
    const std::vector<SvgGeometricPolygon*> shapes = shared.polygons();
    ASSERT_EQ(shapes.size(), 3u);
    // Siblings without style attributes share their parent's record; the next element
    // is back at the root style.
    EXPECT_EQ(shapes[0]->style, shapes[1]->style);
    EXPECT_EQ(shapes[0]->style->fill, nullptr);
    EXPECT_EQ(shapes[0]->style->strokeWidth, 2.5f);
    EXPECT_TRUE(shapes[0]->style->evenOdd);
    EXPECT_EQ(shapes[2]->style->fill, shared.context->defaultFill);
    EXPECT_EQ(shapes[2]->style->stroke, nullptr);
    EXPECT_EQ(shared.context->styles.depth(), 1u);
}

TEST(SvgReaderTest, ReadsElementsByQualifiedName)
{
    SvgRead read(svgDocument("<defs><path d='M 0 0 L 1 1'/></defs><line x1='1' y1='2' x2='3' y2='4'/><image/>"
                             "<use><rect width='1' height='1'/></use>"
                             "<svg:rect width='1' height='1'/><metadata/><sodipodi:namedview/><clipPath/>"),
                 "drawing.svg");
    EXPECT_EQ(read.messages(),
              (std::vector<std::string>{"E:SVG : \"drawing.svg\", line 1: the image element cannot be drawn",
                                        "E:SVG : \"drawing.svg\", line 1: the use element cannot be drawn",
                                        "W:SVG : \"drawing.svg\", line 1: 'svg:rect' is no SVG element this reader "
                                        "draws: it is left out, its content drawn"}));
    // The path in the definitions is not drawn; the rectangle inside the use is.
    ASSERT_EQ(read.polygons().size(), 2u);
    // A line is an open contour of its two ends.
    EXPECT_EQ(read.polygons()[0]->contours.at(0).points, (std::vector<SvgVector2>{{1, 2}, {3, 4}}));
    EXPECT_FALSE(read.polygons()[0]->contours.at(0).closed);
}

// Shapes not shown are not drawn and ask for nothing: below "display: none" (a hidden layer)
// or a definition, or of "visibility: hidden" unless set back; a shown one asking for a clip,
// a mask, a filter or a marker fails.
TEST(SvgReaderTest, DrawsOnlyWhatIsShown)
{
    SvgRead read(svgDocument("<g style='display:none'><rect width='1' height='1'/><g visibility='visible'>"
                             "<rect width='2' height='2'/><image/></g></g>"
                             "<g visibility='hidden'><rect width='3' height='3'/>"
                             "<rect width='4' height='4' visibility='visible'/></g>"
                             "<clipPath id='c'><rect width='5' height='5'/></clipPath>"
                             "<marker id='m'><rect width='6' height='6' clip-path='url(#c)'/></marker>"
                             "<rect width='7' height='7' clip-path='url(#c)' filter='none'/>"),
                 "drawing.svg");
    EXPECT_EQ(read.messages(),
              (std::vector<std::string>{"E:SVG : \"drawing.svg\", line 1: 'clip-path' url(#c) cannot be drawn"}));
    std::vector<SvgVector2> corners;
    for (const SvgGeometricPolygon* shape : read.polygons())
        corners.push_back(shape->contours.at(0).points.at(2));
    EXPECT_EQ(corners, (std::vector<SvgVector2>{{4, 4}, {7, 7}}));
}

TEST(SvgReaderTest, ReadsGradientsAndTheirStops)
{
    SvgRead read(svgDocument(
        "<rect width='1' height='1' fill='url(#base)'/>"
        "<stop offset='0'/>"
        "<linearGradient id='base' x1='1' y1='2' x2='3' y2='4' spreadMethod='REFLECT' gradientTransform='scale(2)'>"
        "<stop offset='1.5' stop-color='#102030'/><stop offset='0.5' stop-color='bogus'/></linearGradient>"
        "<stop offset='50%' stop-color='red'/><stop/>"
        "<linearGradient id='child' xlink:href='#base'/>"
        "<linearGradient id='late' xlink:href='#later' spreadMethod='mirror' gradientTransform='skew(1)'/>"
        "<linearGradient id='plain' href='#base'/>"
        "<linearGradient id='base'><stop offset='0.25'/></linearGradient>"
        "<linearGradient/><linearGradient id=''/>"
        "<radialGradient id='round' cx='1' cy='2' r='3' fx='4' fy='5'/>"
        "<rect width='1' height='1' fill=' URL(#child) '/>"));
    EXPECT_EQ(read.messages(),
              (std::vector<std::string>{
                  "E:SVG : Orphan gradient stop (no gradient dependency)",
                  "E:SVG : \"\", line 1: the stop-color 'bogus' cannot be drawn",
                  "E:SVG : \"\", line 1: the spreadMethod 'mirror' cannot be drawn",
                  "E:SVG : incorrect 'transform' attribute", "E:SVG gradient : Already defined gradient identifier",
                  "E:SVG gradient : No gradient identifier", "E:SVG gradient : Empty gradient identifier"}));
    std::vector<SvgGradient*> gradients(read.context->gradients.begin(), read.context->gradients.end());
    ASSERT_EQ(gradients.size(), 5u);
    auto* base = dynamic_cast<SvgLinearGradient*>(gradients[0]);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->x1, (SvgGradientCoordinate{1, false}));
    EXPECT_EQ(base->y1, (SvgGradientCoordinate{2, false}));
    EXPECT_EQ(base->x2, (SvgGradientCoordinate{3, false}));
    EXPECT_EQ(base->y2, (SvgGradientCoordinate{4, false}));
    EXPECT_EQ(base->spread, 2);
    EXPECT_EQ(base->matrix.m[0], 2.0f);
    // Stops after the gradient's end tag still feed it (a percentage a fraction of the
    // vector, one without an offset at 0, none below an offset before it); those of a refused
    // duplicate go to the gradient registered last.
    std::vector<std::pair<float, SvgRgb>> stops;
    for (const SvgGradientStop& stop : base->stops)
        stops.emplace_back(stop.offset, stop.colour);
    EXPECT_EQ(stops, (std::vector<std::pair<float, SvgRgb>>{
                         {1.0f, {16, 32, 48}}, {1.0f, {0, 0, 0}}, {1.0f, {255, 0, 0}}, {1.0f, {0, 0, 0}}}));
    ASSERT_EQ(gradients[3]->stops.size(), 1u);
    EXPECT_EQ(gradients[3]->stops.front().offset, 0.25f);
    // The child takes the parent's stops, spread, matrix and coordinates.
    auto* child = dynamic_cast<SvgLinearGradient*>(gradients[1]);
    EXPECT_EQ(child->parent, base);
    EXPECT_EQ(child->spread, 2);
    EXPECT_EQ(child->matrix.m[0], 2.0f);
    EXPECT_EQ(child->x2, base->x2);
    EXPECT_EQ(child->y2, base->y2);
    EXPECT_EQ(&child->resolvedStops(), &base->stops);
    EXPECT_EQ(gradients[2]->parent, nullptr);
    EXPECT_EQ(gradients[2]->spread, 3);
    EXPECT_EQ(gradients[3]->parent, nullptr);
    auto* radial = dynamic_cast<SvgRadialGradient*>(gradients[4]);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->cx, (SvgGradientCoordinate{1, false}));
    EXPECT_EQ(radial->cy, (SvgGradientCoordinate{2, false}));
    EXPECT_EQ(radial->r, (SvgGradientCoordinate{3, false}));
    EXPECT_EQ(radial->fx, (SvgGradientCoordinate{4, false}));
    EXPECT_EQ(radial->fy, (SvgGradientCoordinate{5, false}));
    // The first rectangle names a gradient defined after it, found once the fills are
    // prepared; the last one paints with the child.
    const std::vector<SvgGeometricPolygon*> shapes = read.polygons();
    ASSERT_EQ(shapes.size(), 2u);
    auto* later = dynamic_cast<SvgFillGradient*>(shapes[0]->style->fill);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->gradient, nullptr);
    ASSERT_TRUE(read.context->prepare());
    EXPECT_EQ(later->gradient, base);
    auto* fill = dynamic_cast<SvgFillGradient*>(shapes[1]->style->fill);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->gradient, child);
}

TEST(SvgReaderTest, TruncatedXmlIsRefused)
{
    QByteArray truncated = svgDocument("<rect width='1' height='1'/><circle r=");
    truncated.chop(6);
    SvgRead read(truncated);
    EXPECT_FALSE(read.parsed);
    EXPECT_TRUE(read.job.failed);
    EXPECT_TRUE(read.job.refused);

    SvgJob noSource;
    SvgContext context(&noSource);
    EXPECT_FALSE(readSvgDocument(context));
    EXPECT_TRUE(noSource.messages.empty());
}

TEST(SvgReaderTest, RefusesDocumentsBeyondItsLimits)
{
    QByteArray deep = "<svg width='1' height='1'>";
    for (int i = 0; i < 300; ++i)
        deep += "<g>";
    deep += "<rect width='1' height='1'/>";
    QByteArray laughs = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>";
    for (char name = 'b'; name <= 'g'; ++name) {
        laughs += QByteArray("<!ENTITY ") + name + " '";
        for (int i = 0; i < 10; ++i)
            laughs += QByteArray("&") + char(name - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><svg width='1' height='1' id='&g;'/>";
    QByteArray references = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a '" + QByteArray(4000, 'x')
        + "'>]><svg width='1' height='1'>";
    for (int i = 0; i < 300; ++i)
        references += "&a;";
    references += "</svg>";
    const struct {
        const char* name;
        QByteArray document;
        std::string message;
    } cases[] = {
        {"deep", deep, "SVG : elements nested deeper than 256 levels"},
        {"laughs", laughs, "SVG : entity 'd' expands beyond 4096 characters"},
        {"references", references, "SVG : entity references expand beyond 1048576 characters"},
        // A negative size is an error of the document; the finding's path, 120000 units
        // long, would otherwise be flattened against a canvas 50000 units tall.
        {"negative height", "<svg width='8' height='-50000'><path d='M 0 0 t 0 120000 t 0 1 z'/></svg>",
            "SVG header ('svg') : negative 'width' or 'height'"},
        {"negative width with a view box", "<svg width='-2cm' height='5' viewBox='0 0 7 8'><rect width='1' height='1'/></svg>",
            "SVG header ('svg') : negative 'width' or 'height'"},
    };
    for (const auto& c : cases) {
        SvgRead read(c.document);
        EXPECT_FALSE(read.parsed) << c.name;
        EXPECT_TRUE(read.job.failed) << c.name;
        EXPECT_TRUE(read.job.refused) << c.name;
        ASSERT_FALSE(read.job.messages.empty()) << c.name;
        EXPECT_EQ(read.job.messages.back().text, c.message) << c.name;
        EXPECT_TRUE(read.polygons().empty()) << c.name;
    }

    // Within the limits: 256 levels (the rectangle is the 256th) and small entities are fine.
    QByteArray nested = "<svg width='1' height='1'>";
    for (int i = 0; i < 254; ++i)
        nested += "<g>";
    nested += "<rect width='1' height='1'/>";
    for (int i = 0; i < 254; ++i)
        nested += "</g>";
    nested += "</svg>";
    SvgRead fine(nested);
    EXPECT_TRUE(fine.parsed);
    EXPECT_FALSE(fine.job.failed);
    EXPECT_EQ(fine.polygons().size(), 1u);
    // An entity's size is that of its expansion, not of its references: 2000 references to
    // a one-letter entity expand to 2000 letters.
    QByteArray manyReferences = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY red 'red'><!ENTITY x 'x'><!ENTITY xs '";
    for (int i = 0; i < 2000; ++i)
        manyReferences += "&x;";
    manyReferences += "'>]><svg width='1' height='1' id='&xs;'><rect width='1' height='1' fill='&red;'/></svg>";
    SvgRead entities(manyReferences);
    EXPECT_TRUE(entities.parsed);
    EXPECT_TRUE(entities.job.messages.empty());
    ASSERT_EQ(entities.polygons().size(), 1u);
    EXPECT_EQ(dynamic_cast<SvgFillSolid*>(entities.polygons()[0]->style->fill)->colour, (SvgRgb{255, 0, 0}));
}

TEST(SvgReaderTest, RefusesMoreThanAMillionElements)
{
    QByteArray many = "<svg width='1' height='1'>";
    many.reserve(5 * SvgReader::maxElements);
    for (long i = 0; i < SvgReader::maxElements; ++i)
        many += "<g/>";
    many += "</svg>";
    SvgRead read(many);
    EXPECT_FALSE(read.parsed);
    EXPECT_TRUE(read.job.refused);
    EXPECT_EQ(read.messages(), (std::vector<std::string>{"E:SVG : more than 1000000 elements"}));
}


// The flattening work a document can ask for is bounded: a shape with a point beyond the
// coordinate range is left out before it is flattened, and shapes that flatten to more points
// than a document may hold refuse the document.
TEST(SvgReaderTest, FlatteningWorkOfTheDocumentIsBounded)
{
    SvgRead huge(svgDocument("<path d='M0 0 C 5e7 0 0 5e7 5 5 L 1 1'/><ellipse cx='0' cy='0' rx='2e6' ry='1'/>"
                             "<path d='M0 0 L 10 0 A 3e6 3e6 0 0 1 10 10'/><circle cx='5' cy='5' r='4'/>"));
    EXPECT_TRUE(huge.parsed);
    EXPECT_FALSE(huge.job.refused);
    EXPECT_EQ(huge.messages(), (std::vector<std::string>{
                                   "E:SVG Path ('path') : a coordinate lies beyond 1000000, the path is left out",
                                   "E:SVG Ellipse ('ellipse') : a coordinate lies beyond 1000000, the ellipse is left out",
                                   "E:SVG Path ('path') : a coordinate lies beyond 1000000, the path is left out",
                               }));
    ASSERT_EQ(huge.polygons().size(), 1u) << "only the circle";

    // Within range, each path flattens to its cap of 2^16 points; 40 of them exceed the
    // document's 2^21.
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += "<path d='M0 0 C 900000 0 0 900000 5 5'/>";
    SvgRead crowded(svgDocument(many.constData()));
    EXPECT_FALSE(crowded.parsed);
    EXPECT_TRUE(crowded.job.refused);
    ASSERT_FALSE(crowded.job.messages.empty());
    EXPECT_EQ(crowded.job.messages.back().text, "SVG : shapes flatten to more than 2097152 points");
    SvgRead fewer(svgDocument(many.left(many.size() / 4).constData()));
    EXPECT_TRUE(fewer.parsed);
    EXPECT_FALSE(fewer.job.refused);
    EXPECT_EQ(fewer.polygons().size(), 10u);
}

// What SVG says draws nothing is read without a line (empty path data, the content of
// metadata), a switch draws its first child whose conditions hold, a fill's fallback colour is
// painted where its gradient is missing, and a slip is named by the attribute written, in the
// document and on its line.
TEST(SvgReaderTest, ReadsWhatDrawsNothingSilentlyAndNamesWhatIsWritten)
{
    const struct
    {
        const char* body;
        std::vector<std::string> messages;
        size_t shapes;
    } rows[] = {
        {"<path d=''/><path d='  '/>", {}, 0},
        {"<metadata><cc:license rdf:resource='x'><cc:permits/></cc:license><rect width='1' height='1'/></metadata>",
         {},
         0},
        {"<switch><rect width='1' height='1' requiredExtensions='http://example.org/x'/><rect width='2' height='2' "
         "systemLanguage='fr'/><g><rect width='3' height='3'/></g><rect width='4' height='4'/></switch>"
         "<rect width='5' height='5'/>",
         {},
         2},
        {"<circle r='2em'/>", {"E:SVG : \"drawing.svg\", line 1: 'r' cannot be read as a length ('2em')"}, 0},
        {"<circle r='-1'/>", {"E:SVG : \"drawing.svg\", line 1: a circle of negative radius 'r'"}, 0},
        {"<ellipse rx='1' ry='-1'/>",
         {"E:SVG : \"drawing.svg\", line 1: an ellipse of negative radius 'rx' or 'ry'"},
         0},
        {"<rect width='1' height='1' fill='url(#none) #c03020'/>", {}, 1},
        {"<rect width='1' height='1' fill='url(#g) wrong'/>",
         {"E:SVG : \"drawing.svg\", line 1: the fill 'url(#g) wrong' cannot be drawn"},
         1},
        {"<unknown><rect width='1' height='1'/></unknown>",
         {"W:SVG : \"drawing.svg\", line 1: 'unknown' is no SVG element this reader draws: it is left out, its "
          "content drawn"},
         1},
    };
    for (const auto& row : rows) {
        SvgRead read(svgDocument(row.body), "drawing.svg");
        EXPECT_TRUE(read.parsed) << row.body;
        EXPECT_EQ(read.messages(), row.messages) << row.body;
        EXPECT_EQ(read.polygons().size(), row.shapes) << row.body;
    }
    // The switch's drawn child is the group, the third child.
    SvgRead switched(svgDocument(
        "<switch><rect width='1' height='1' systemLanguage='de'/><g><rect width='3' height='3'/></g></switch>"));
    ASSERT_EQ(switched.polygons().size(), 1u);
    EXPECT_EQ(switched.polygons()[0]->contours.at(0).points.at(2), (SvgVector2{3, 3}));
}
