/*
 * Turns attribute text into a colour or a spread number. A colour is tried as hexadecimal, then as
 * the rgb() function, then as a keyword; once text has the shape of one of the first two forms, a
 * bad channel ends the attempt instead of falling through to the next. The channel helpers return
 * an optional, so that a malformed channel stays distinct from a channel of 0. Both parsers write
 * their output argument only on success, so a caller's earlier value survives a failed parse. The
 * lookup tables are built on first use and shared by later calls.
 */
#include "cooker/svg/SvgColour.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace Zelk::Cooker::Detail::Svg {

namespace {

// The colour keywords of SVG 1.1.
const std::map<QString, SvgRgb>& svgColourKeywords()
{
    // The keys must be in lower case, because parseColour lowers the text before the lookup; a key
    // with a capital letter would never be found. Both spellings of the greys are listed as
    // separate entries, as the lookup is exact and knows no aliases. Being a function's static,
    // the map is built at the first lookup and its initialisation is thread-safe.
    static const std::map<QString, SvgRgb> table{
        {QStringLiteral("aliceblue"), {240, 248, 255}},
        {QStringLiteral("antiquewhite"), {250, 235, 215}},
        {QStringLiteral("aqua"), {0, 255, 255}},
        {QStringLiteral("aquamarine"), {127, 255, 212}},
        {QStringLiteral("azure"), {240, 255, 255}},
        {QStringLiteral("beige"), {245, 245, 220}},
        {QStringLiteral("bisque"), {255, 228, 196}},
        {QStringLiteral("black"), {0, 0, 0}},
        {QStringLiteral("blanchedalmond"), {255, 235, 205}},
        {QStringLiteral("blue"), {0, 0, 255}},
        {QStringLiteral("blueviolet"), {138, 43, 226}},
        {QStringLiteral("brown"), {165, 42, 42}},
        {QStringLiteral("burlywood"), {222, 184, 135}},
        {QStringLiteral("cadetblue"), {95, 158, 160}},
        {QStringLiteral("chartreuse"), {127, 255, 0}},
        {QStringLiteral("chocolate"), {210, 105, 30}},
        {QStringLiteral("coral"), {255, 127, 80}},
        {QStringLiteral("cornflowerblue"), {100, 149, 237}},
        {QStringLiteral("cornsilk"), {255, 248, 220}},
        {QStringLiteral("crimson"), {220, 20, 60}},
        {QStringLiteral("cyan"), {0, 255, 255}},
        {QStringLiteral("darkblue"), {0, 0, 139}},
        {QStringLiteral("darkcyan"), {0, 139, 139}},
        {QStringLiteral("darkgoldenrod"), {184, 134, 11}},
        {QStringLiteral("darkgray"), {169, 169, 169}},
        {QStringLiteral("darkgreen"), {0, 100, 0}},
        {QStringLiteral("darkgrey"), {169, 169, 169}},
        {QStringLiteral("darkkhaki"), {189, 183, 107}},
        {QStringLiteral("darkmagenta"), {139, 0, 139}},
        {QStringLiteral("darkolivegreen"), {85, 107, 47}},
        {QStringLiteral("darkorange"), {255, 140, 0}},
        {QStringLiteral("darkorchid"), {153, 50, 204}},
        {QStringLiteral("darkred"), {139, 0, 0}},
        {QStringLiteral("darksalmon"), {233, 150, 122}},
        {QStringLiteral("darkseagreen"), {143, 188, 143}},
        {QStringLiteral("darkslateblue"), {72, 61, 139}},
        {QStringLiteral("darkslategray"), {47, 79, 79}},
        {QStringLiteral("darkslategrey"), {47, 79, 79}},
        {QStringLiteral("darkturquoise"), {0, 206, 209}},
        {QStringLiteral("darkviolet"), {148, 0, 211}},
        {QStringLiteral("deeppink"), {255, 20, 147}},
        {QStringLiteral("deepskyblue"), {0, 191, 255}},
        {QStringLiteral("dimgray"), {105, 105, 105}},
        {QStringLiteral("dimgrey"), {105, 105, 105}},
        {QStringLiteral("dodgerblue"), {30, 144, 255}},
        {QStringLiteral("firebrick"), {178, 34, 34}},
        {QStringLiteral("floralwhite"), {255, 250, 240}},
        {QStringLiteral("forestgreen"), {34, 139, 34}},
        {QStringLiteral("fuchsia"), {255, 0, 255}},
        {QStringLiteral("gainsboro"), {220, 220, 220}},
        {QStringLiteral("ghostwhite"), {248, 248, 255}},
        {QStringLiteral("gold"), {255, 215, 0}},
        {QStringLiteral("goldenrod"), {218, 165, 32}},
        {QStringLiteral("gray"), {128, 128, 128}},
        {QStringLiteral("grey"), {128, 128, 128}},
        {QStringLiteral("green"), {0, 128, 0}},
        {QStringLiteral("greenyellow"), {173, 255, 47}},
        {QStringLiteral("honeydew"), {240, 255, 240}},
        {QStringLiteral("hotpink"), {255, 105, 180}},
        {QStringLiteral("indianred"), {205, 92, 92}},
        {QStringLiteral("indigo"), {75, 0, 130}},
        {QStringLiteral("ivory"), {255, 255, 240}},
        {QStringLiteral("khaki"), {240, 230, 140}},
        {QStringLiteral("lavender"), {230, 230, 250}},
        {QStringLiteral("lavenderblush"), {255, 240, 245}},
        {QStringLiteral("lawngreen"), {124, 252, 0}},
        {QStringLiteral("lemonchiffon"), {255, 250, 205}},
        {QStringLiteral("lightblue"), {173, 216, 230}},
        {QStringLiteral("lightcoral"), {240, 128, 128}},
        {QStringLiteral("lightcyan"), {224, 255, 255}},
        {QStringLiteral("lightgoldenrodyellow"), {250, 250, 210}},
        {QStringLiteral("lightgray"), {211, 211, 211}},
        {QStringLiteral("lightgreen"), {144, 238, 144}},
        {QStringLiteral("lightgrey"), {211, 211, 211}},
        {QStringLiteral("lightpink"), {255, 182, 193}},
        {QStringLiteral("lightsalmon"), {255, 160, 122}},
        {QStringLiteral("lightseagreen"), {32, 178, 170}},
        {QStringLiteral("lightskyblue"), {135, 206, 250}},
        {QStringLiteral("lightslategray"), {119, 136, 153}},
        {QStringLiteral("lightslategrey"), {119, 136, 153}},
        {QStringLiteral("lightsteelblue"), {176, 196, 222}},
        {QStringLiteral("lightyellow"), {255, 255, 224}},
        {QStringLiteral("lime"), {0, 255, 0}},
        {QStringLiteral("limegreen"), {50, 205, 50}},
        {QStringLiteral("linen"), {250, 240, 230}},
        {QStringLiteral("magenta"), {255, 0, 255}},
        {QStringLiteral("maroon"), {128, 0, 0}},
        {QStringLiteral("mediumaquamarine"), {102, 205, 170}},
        {QStringLiteral("mediumblue"), {0, 0, 205}},
        {QStringLiteral("mediumorchid"), {186, 85, 211}},
        {QStringLiteral("mediumpurple"), {147, 112, 219}},
        {QStringLiteral("mediumseagreen"), {60, 179, 113}},
        {QStringLiteral("mediumslateblue"), {123, 104, 238}},
        {QStringLiteral("mediumspringgreen"), {0, 250, 154}},
        {QStringLiteral("mediumturquoise"), {72, 209, 204}},
        {QStringLiteral("mediumvioletred"), {199, 21, 133}},
        {QStringLiteral("midnightblue"), {25, 25, 112}},
        {QStringLiteral("mintcream"), {245, 255, 250}},
        {QStringLiteral("mistyrose"), {255, 228, 225}},
        {QStringLiteral("moccasin"), {255, 228, 181}},
        {QStringLiteral("navajowhite"), {255, 222, 173}},
        {QStringLiteral("navy"), {0, 0, 128}},
        {QStringLiteral("oldlace"), {253, 245, 230}},
        {QStringLiteral("olive"), {128, 128, 0}},
        {QStringLiteral("olivedrab"), {107, 142, 35}},
        {QStringLiteral("orange"), {255, 165, 0}},
        {QStringLiteral("orangered"), {255, 69, 0}},
        {QStringLiteral("orchid"), {218, 112, 214}},
        {QStringLiteral("palegoldenrod"), {238, 232, 170}},
        {QStringLiteral("palegreen"), {152, 251, 152}},
        {QStringLiteral("paleturquoise"), {175, 238, 238}},
        {QStringLiteral("palevioletred"), {219, 112, 147}},
        {QStringLiteral("papayawhip"), {255, 239, 213}},
        {QStringLiteral("peachpuff"), {255, 218, 185}},
        {QStringLiteral("peru"), {205, 133, 63}},
        {QStringLiteral("pink"), {255, 192, 203}},
        {QStringLiteral("plum"), {221, 160, 221}},
        {QStringLiteral("powderblue"), {176, 224, 230}},
        {QStringLiteral("purple"), {128, 0, 128}},
        {QStringLiteral("red"), {255, 0, 0}},
        {QStringLiteral("rosybrown"), {188, 143, 143}},
        {QStringLiteral("royalblue"), {65, 105, 225}},
        {QStringLiteral("saddlebrown"), {139, 69, 19}},
        {QStringLiteral("salmon"), {250, 128, 114}},
        {QStringLiteral("sandybrown"), {244, 164, 96}},
        {QStringLiteral("seagreen"), {46, 139, 87}},
        {QStringLiteral("seashell"), {255, 245, 238}},
        {QStringLiteral("sienna"), {160, 82, 45}},
        {QStringLiteral("silver"), {192, 192, 192}},
        {QStringLiteral("skyblue"), {135, 206, 235}},
        {QStringLiteral("slateblue"), {106, 90, 205}},
        {QStringLiteral("slategray"), {112, 128, 144}},
        {QStringLiteral("slategrey"), {112, 128, 144}},
        {QStringLiteral("snow"), {255, 250, 250}},
        {QStringLiteral("springgreen"), {0, 255, 127}},
        {QStringLiteral("steelblue"), {70, 130, 180}},
        {QStringLiteral("tan"), {210, 180, 140}},
        {QStringLiteral("teal"), {0, 128, 128}},
        {QStringLiteral("thistle"), {216, 191, 216}},
        {QStringLiteral("tomato"), {255, 99, 71}},
        {QStringLiteral("turquoise"), {64, 224, 208}},
        {QStringLiteral("violet"), {238, 130, 238}},
        {QStringLiteral("wheat"), {245, 222, 179}},
        {QStringLiteral("white"), {255, 255, 255}},
        {QStringLiteral("whitesmoke"), {245, 245, 245}},
        {QStringLiteral("yellow"), {255, 255, 0}},
        {QStringLiteral("yellowgreen"), {154, 205, 50}},
    };
    return table;
}

// Two hexadecimal digits (one, doubled, for the short form); none for other characters.
std::optional<uint8_t> svgHexChannel(const QString& digits)
{
    bool ok = false;
    // Doubling the digit is the same as multiplying it by 17, so the short form spans the whole
    // range: "f" becomes "ff", 255, and "8" becomes "88", 136. Padding with a zero instead would
    // make the brightest short value 240. The caller passes one or two characters, so the value
    // fits in a byte.
    const uint value = (digits.size() == 1 ? digits.repeated(2) : digits).toUInt(&ok, 16);
    // The number conversion accepts a leading sign, so a two-character channel such as "+f" would
    // otherwise read as 15.
    if (!ok || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
        return std::nullopt;
    return uint8_t(value);
}

// An rgb() section: an integer, or a percentage of 255, clipped to 0..255.
std::optional<uint8_t> svgFunctionalChannel(const QString& section)
{
    const bool percent = section.endsWith(QLatin1Char('%'));
    bool ok = false;
    // The percent sign has to go before the conversion, which accepts nothing but the number.
    // Trimming after that also lets a space stand before the sign, as in "50 %". An empty section
    // fails the conversion and so yields none.
    const double value = (percent ? section.chopped(1) : section).trimmed().toDouble(&ok);
    // A plain number must be whole in value, not in spelling: "12.5" is refused while "12.0"
    // passes. Percentages may have a fraction.
    if (!ok || (!percent && value != std::floor(value)))
        return std::nullopt;
    // Clamping comes before rounding, so the cast to a byte cannot wrap: "300" gives 255, "-5"
    // gives 0 and "120%" is 306 before the clamp and 255 after it. Halves round away from zero, so
    // "50%" is 127.5 and becomes 128.
    return uint8_t(std::lround(std::clamp(percent ? value * 255.0 / 100.0 : value, 0.0, 255.0)));
}

} // namespace

bool parseColour(const QString& text, SvgRgb& colour)
{
    const QString trimmed = text.trimmed();
    // The leading '#' settles the form: whatever follows is either valid hexadecimal or a failure,
    // and is not looked up as a keyword.
    if (trimmed.startsWith(QLatin1Char('#'))) {
        const QString digits = trimmed.mid(1);
        // Other lengths, including the empty one after a lone '#', stop here, so the width below
        // is exactly 1 or 2.
        if (digits.size() != 3 && digits.size() != 6)
            return false;
        // One character per channel in the short form, two in the long one. "#f80" is cut into
        // "f", "8" and "0" and gives 255, 136, 0; "#ff8800" is cut into "ff", "88" and "00" and
        // gives the same colour.
        const qsizetype width = digits.size() / 3;
        // The channels are gathered here first, so a bad third channel does not leave `colour`
        // half written.
        std::optional<uint8_t> channels[3];
        for (qsizetype i = 0; i < 3; ++i)
            if (!(channels[i] = svgHexChannel(digits.mid(i * width, width))))
                return false;
        colour = {*channels[0], *channels[1], *channels[2]};
        return true;
    }
    // The sections exclude commas and parentheses, so exactly three of them match; a fourth value
    // makes the pattern fail and the text ends up as an unknown keyword. A section may be empty or
    // hold any other characters, since svgFunctionalChannel judges its content. No space is
    // allowed between "rgb" and the parenthesis. The pattern is compiled once and kept for later
    // calls.
    static const QRegularExpression functional(QStringLiteral("^rgb\\(([^,()]*),([^,()]*),([^,()]*)\\)$"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = functional.match(trimmed); match.hasMatch()) {
        std::optional<uint8_t> channels[3];
        // Capture 0 is the whole match, so the channels are captures 1 to 3. Each section is read
        // by itself, so integers and percentages may be mixed: "rgb(100%, 0, 50%)" gives 255, 0,
        // 128.
        for (int i = 0; i < 3; ++i)
            if (!(channels[i] = svgFunctionalChannel(match.captured(i + 1).trimmed())))
                return false;
        colour = {*channels[0], *channels[1], *channels[2]};
        return true;
    }
    // What is neither hexadecimal nor rgb() must be a keyword. Empty text also comes this far and
    // fails, as the table has no empty key.
    const auto found = svgColourKeywords().find(trimmed.toLower());
    if (found == svgColourKeywords().end())
        return false;
    colour = found->second;
    return true;
}

bool parseSpreadMethod(const QString& text, int32_t& spread)
{
    // These numbers are the ones svgSpreadName turns back into words in the command dump, so the
    // two must change together.
    static const std::map<QString, int32_t> table{
        {QStringLiteral("pad"), 3}, {QStringLiteral("reflect"), 2}, {QStringLiteral("repeat"), 1}};
    const QString trimmed = text.trimmed();
    // A blank value counts as no spread method: the call fails and `spread` keeps what the caller
    // put there.
    if (trimmed.isEmpty())
        return false;
    const auto found = table.find(trimmed.toLower());
    if (found == table.end())
        return false;
    spread = found->second;
    return true;
}

} // namespace Zelk::Cooker::Detail::Svg
