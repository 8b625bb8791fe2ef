// node-reference
// Writes the reference of the built-in nodes to stdout as Markdown, made from the descriptions
// the program holds: every compositing filter with its inputs, parameters (type, default,
// range, choices) and extra parameter sets, the base parameters every filter node takes, and
// every function node with its inputs and output, after how a package writes each kind of value
// (the element and code of each type, cells, an FX-map's graph) and the forms of graph inputs,
// computed values, vector and font resources and struct fields. examples/NODES.md is its output.
#include "package/content/descriptions/DescFilter.h"
#include "package/content/descriptions/DescFunction.h"
#include "package/content/descriptions/DescParameter.h"
#include "package/content/descriptions/DescType.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/mdl/MDLParameter.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/BaseParameters.h"
#include "cooker/records/RootFormats.h"
#include "data/attribute/ValueForms.h"
#include "data/attribute/Vec.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <boost/any.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <utility>

using namespace Zelk::QLMData;

namespace {

// Prints one Markdown document to standard output: how values are written, the forms of inputs and
// computed values, the filters with the base parameters, and the functions. The rows on filters
// and functions come from the descriptions reached through DataDescAccessor, while the prose and
// the XML examples around them are literals kept by hand. The small text functions each turn one
// property of a description into the text of a table cell, and the write functions stream these
// into rows. The parts refer to each other as above and below, so main's order of calls belongs to
// the text.
const char* const usage =
    "usage: node-reference\n"
    "Writes the reference of the built-in filter and function nodes, as Markdown, to standard\n"
    "output (examples/NODES.md is its output).\n";

// Help texts are simple HTML; a table cell takes their text on one line, with "|" escaped.
QString cell(const std::string& text)
{
    // Static, so that the two patterns are compiled once and not for each cell.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    // Matches line breaks too; one left in the text would end the table row.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString plain = QString::fromStdString(text);
    // `<br>` becomes a space before the other tags are removed: `one<br>two` has to read `one
    // two`, not `onetwo`. Whitespace is joined last, as the steps before it can leave several
    // spaces in a row.
    plain.replace(QStringLiteral("<br>"), QStringLiteral(" ")).remove(tags).replace(spaces, QStringLiteral(" "));
    // Entities are decoded only when the tags are gone. A help text that spells out `&lt;b&gt;`
    // thus keeps its `<b>`, which the tag pattern would otherwise remove.
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    // The ampersand comes after the other two entities: `&amp;lt;` has to end as `&lt;`, and in
    // the reverse order it would be decoded twice, to `<`.
    plain.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // A bare bar would start a new column, so `a|b` is written with a backslash before the bar.
    return plain.trimmed().replace(QLatin1Char('|'), QStringLiteral("\\|"));
}

// The names of the type bits of a code or mask, "COLOR or GRAYSCALE".
QString typeText(unsigned int code)
{
    // Without this test a code of no bits would leave the cell empty, since the loop below would
    // find no name.
    if (code == 0)
        return QStringLiteral("-");
    // The code tables name the value types; the labels also name paths, templates and voids.
    const auto nameOf = [](unsigned int bit) {
        // Falls back to the label in upper case, in the style of the names, for a bit that has no
        // type name.
        const QString name = Desc::Type::typeName(bit);
        return name != QLatin1String("Unknown type") ? name : Desc::Type::typeLabel(bit).toUpper();
    };
    QStringList names;
    // Visits the bits from the lowest up. Shifting the highest one out of an unsigned value leaves
    // 0, which ends the loop. A code of 3 has the bits 1 and 2, so it gives two names joined by
    // "or", that of bit 1 first.
    for (unsigned int bit = 1; bit != 0; bit <<= 1)
        if (code & bit)
            names << nameOf(bit);
    return names.join(QStringLiteral(" or "));
}

// Prints the value when it holds exactly this vector type. any_cast does not convert, so a vector
// of three floats is not found by asking for four, and defaultText has to try the sizes and
// element types one after the other. `text` is written only on a match.
template <class T, int N>
bool vecText(const boost::any& value, QString& text)
{
    const auto* vec = boost::any_cast<Zelk::Data::Vec<T, N>>(&value);
    if (!vec)
        return false;
    QStringList parts;
    // Seven significant digits hide the rounding of a float: the float nearest to 0.1 prints as
    // 0.1 and not as 0.1000000015. The general format drops zeros at the end, so 0.5 stays 0.5.
    for (int i = 0; i < N; ++i)
        parts << QString::number((*vec)[i], 'g', 7);
    text = parts.join(QLatin1Char(' '));
    return true;
}

// The stored default as a package writes it ("0.5 0.5 0.5 1"); "-" when there is none.
QString defaultText(const boost::any& value)
{
    QString text;
    // Has to come first: an empty value matches none of the types below and would end in the
    // fallback, which is meant for a kind this tool does not know.
    if (value.empty())
        return QStringLiteral("-");
    // The pointer form of any_cast gives null for another type where the value form would throw,
    // so the kinds can be tried in turn. A flag is printed as 1 or 0, as the BOOLEAN row of the
    // value table writes it.
    if (const bool* flag = boost::any_cast<bool>(&value))
        return *flag ? QStringLiteral("1") : QStringLiteral("0");
    if (const unsigned int* number = boost::any_cast<unsigned int>(&value))
        return QString::number(*number);
    // An empty string is shown as two quotes, to tell it from `-`, which stands for no default at
    // all. Other strings pass through cell, since a bar in one would split the row.
    if (const std::string* string = boost::any_cast<std::string>(&value))
        return string->empty() ? QStringLiteral("\"\"") : cell(*string);
    // The chain stops at the first match, which has filled `text`. The order does not matter,
    // because a value holds one exact type.
    if (vecText<float, 1>(value, text) || vecText<float, 2>(value, text) || vecText<float, 3>(value, text) ||
        vecText<float, 4>(value, text) || vecText<int, 1>(value, text) || vecText<int, 2>(value, text) ||
        vecText<int, 3>(value, text) || vecText<int, 4>(value, text))
        return text;
    // A kind of default this tool cannot print: say so rather than print a wrong one.
    return QStringLiteral("(a %1)").arg(QString::fromLatin1(value.type().name()));
}

// The stored default, or the default choice of an enumeration that stores none.
QString defaultOf(const Desc::DescParameter& parameter)
{
    // A stored default wins, and the choices are looked at only without one. The first choice
    // flagged as default then gives its number, not its label. If no choice is flagged, the empty
    // value goes on to defaultText and comes out as `-`.
    if (parameter.defaultValue.empty())
        for (const Desc::ValueListEntry& choice : parameter.valueList)
            if ((choice.flags & Desc::ValueListEntry::DefaultChoice) == Desc::ValueListEntry::DefaultChoice)
                return QString::number(choice.value);
    return defaultText(parameter.defaultValue);
}

// "min to max", the choices of an enumeration, or "-".
QString rangeText(const Desc::DescParameter& parameter)
{
    // Choices go before bounds: a parameter that has a list shows it even if it also has a minimum
    // and a maximum. Each entry reads `number: label`, the number being what a package writes.
    if (!parameter.valueList.empty()) {
        QStringList choices;
        for (const Desc::ValueListEntry& choice : parameter.valueList)
            choices << QStringLiteral("%1: %2").arg(choice.value).arg(cell(choice.label));
        return choices.join(QStringLiteral(", "));
    }
    // A null string is taken as a bound that is not given. With a minimum of 0 and no maximum the
    // cell reads `0 to ...`; with neither it is `-`.
    const QString min = parameter.guiProperty("min");
    const QString max = parameter.guiProperty("max");
    if (min.isNull() && max.isNull())
        return QStringLiteral("-");
    // Both bounds go into one call of arg, which fills the two places at once, so that text in the
    // first is not searched for a place mark of the second.
    const QString range =
        QStringLiteral("%1 to %2")
            .arg(min.isNull() ? QStringLiteral("...") : min, max.isNull() ? QStringLiteral("...") : max);
    // A size set for itself is a log2 of its own range; a relative one is an offset.
    if (parameter.guiProperty("valueInterpretation") == QLatin1String("sizepow2"))
        return QStringLiteral("%1 relative; 0 to %2 set").arg(range).arg(Desc::LargestOutputSizeLog2);
    // Reached by a parameter that has a bound and is not a size. For a size with the bounds -2 and
    // 2 the branch above has already returned `-2 to 2 relative`, followed by the range of a size
    // set for itself.
    return range;
}

// The default column of an input: whether it must be linked, or what it reads when it is not.
QString unlinkedText(const Desc::DescParameter& input)
{
    // The link rule is stated for image inputs, those with a colour or grey bit in their type. A
    // connectable parameter of another type gets `-`.
    if (!(input.type & (Desc::Type::COLOR | Desc::Type::GRAYSCALE)))
        return QStringLiteral("-");
    // The description holds what an unlinked input reads, as text. An empty text is the mark of an
    // input that has to be linked.
    return input.unlinked.empty() ? QStringLiteral("must be linked")
                                  : QStringLiteral("unlinked: ") + QString::fromStdString(input.unlinked);
}

// Writes one table for a set, in the set's own order. Inputs and plain values share the columns:
// the default column comes from unlinkedText for an input and from defaultOf for a value. Free
// text has to pass through cell before it enters a row.
void writeParameters(std::ostream& out, const Desc::ParametersSet& set)
{
    out << "| Name | Kind | Type | Default | Range or choices | What it does |\n|---|---|---|---|---|---|\n";
    for (const auto& parameter : set.parameters())
        out << "| `" << parameter->identifier << "` | " << (parameter->isConnectable ? "input" : "value") << " | "
            << typeText(parameter->type).toStdString() << " | "
            << (parameter->isConnectable ? unlinkedText(*parameter) : defaultOf(*parameter)).toStdString() << " | "
            << rangeText(*parameter).toStdString() << " | " << cell(parameter->helpText).toStdString() << " |\n";
    // The empty line ends the table in Markdown; without it the heading or the text that follows
    // would be read as part of the last table.
    out << '\n';
}

void writeFilters(std::ostream& out)
{
    const auto& filters = Zelk::QLMDataControl::DataDescAccessor::instance()->getFilters().all().byIdentifier;
    // Borrowed pointers: the filters remain owned by the table they were read from.
    std::vector<const Desc::Filter*> sorted;
    for (const auto& [identifier, filter] : filters)
        sorted.push_back(filter.get());
    // Sorting by identifier fixes the order of the sections whatever order the table is walked in.
    // The output is compared with a stored file, so it may not change while the descriptions stay
    // the same.
    std::sort(sorted.begin(), sorted.end(), [](const Desc::Filter* a, const Desc::Filter* b) { return a->identifier < b->identifier; });

    // Literal text about what the cooker accepts and refuses. No description feeds it, so a change
    // in those rules has to be carried over here by hand.
    out << "## Compositing filters\n\n"
           "A `compFilter` names one of these in `filter`; its `parameters` set values by `name`, and its\n"
           "node's `connections` feed the inputs by `identifier`. Every filter node has one output (in\n"
           "`compOutputs`, `comptype` 1 colour, 2 grey) of the output type given, and also takes the base\n"
           "parameters listed after the filters. The `comptype` decides whether the node renders colour or\n"
           "grey: a `colorswitch` (Color Mode) follows it, and one written against it is warned of and does\n"
           "nothing. A value without a default (\"-\") reads as zero; a value a node does not set takes its\n"
           "default. A code outside its choices, and an `outputsize` outside its range, are refused; the\n"
           "other ranges are the editor's slider bounds, and a value beyond them is taken as written.\n\n"
           "A choice is fixed when the graph is cooked: a function that computes one (`blendingmode`,\n"
           "`colorblending`, `resizemethod`, a shuffle's channels, `uvselector`, an FX-map's `patterntype`)\n"
           "is computed then, from the graph inputs' defaults, and refused when its value is none of the\n"
           "choices or it reads what only a render knows. Only `distancemode` and the text node's\n"
           "`alignment` may be computed when rendering (from a graph input a material sets): a value\n"
           "outside their choices then takes the nearest choice (below the first the first, above the\n"
           "last the last).\n\n"
           "An image input's default column says whether it must be linked: a node whose input \"must be\n"
           "linked\" is left unlinked is refused, naming graph, node, filter and input; an input that may be\n"
           "left unlinked says what the node reads then.\n\n";
    for (const Desc::Filter* filter : sorted) {
        out << "### `" << filter->identifier << "`: " << filter->label << "\n\n"
            << cell(filter->helpText).toStdString() << " Output: " << typeText(filter->outputTypes).toStdString() << ".\n\n";
        // Three cases. The common set is passed over, the main set gets its table straight below
        // the filter's text, and any other set is introduced by a line with its name and label,
        // since its rows describe one cell and not the node.
        for (const auto& set : filter->parametersSets()) {
            if (set->kind() == Desc::ParametersSet::Common)
                continue; // the base parameters, listed once below
            // The words "Cells of" are quoted by writeValueForms, which sends the reader to these
            // tables; the two texts have to change together.
            if (set->kind() != Desc::ParametersSet::Main)
                out << "Cells of `" << set->name() << "` (" << cell(set->label()).toStdString() << "):\n\n";
            writeParameters(out, *set);
        }
    }
    out << "## Base parameters\n\nEvery filter node takes these beside its own (`outputsize` in log2 per axis: `8 8` is\n"
           "256 x 256); `relativeTo` 0 sets the value, 1 and 2 make it relative to the parent graph or the input.\n\n";
    // Printed once for all filters, from the set the accessor keeps for them. The introduction
    // above points to it as the table after the filters.
    writeParameters(out, *Zelk::QLMDataControl::DataDescAccessor::instance()->getBaseParameters());
    out << "\n## Root outputs\n\nA graph's `root` lists in `rootOutputs` the outputs it computes, each a `rootOutput` "
           "naming\n"
           "the graph output's uid in `output` and the pixel format of its map in `format`, a code other\n"
           "than the node parameter `format` above:\n\n"
           "| Code | Map |\n|---|---|\n"
           "| 0 | the output node's `format` (its colour or grey as the node renders) |\n";
    // Each format gets one row, which also lists the other codes that stand for it. If 5 is a
    // format and 9 an entry whose `formOf` is 5, the entry for 9 is passed over here and the row
    // of 5 begins `| 5 (also 9) |`. Code 0 is not left to this loop: its row is part of the
    // literal above.
    for (const Zelk::Cooker::RootFormat& format : Zelk::Cooker::rootFormats) {
        if (format.formOf)
            continue;
        out << "| " << format.code;
        // Keeps track of the bracket: while it is true the next form found opens one with "(also",
        // after that forms are parted by commas, and at the end it tells whether there is a
        // bracket to close.
        bool noForm = true;
        for (const Zelk::Cooker::RootFormat& form : Zelk::Cooker::rootFormats)
            if (form.formOf == format.code) {
                out << (noForm ? " (also " : ", ") << form.code;
                noForm = false;
            }
        out << (noForm ? "" : ")") << " | " << format.name << " |\n";
    }
    out << "\nA grey code for a colour output would drop its colour channels, and any other code names no\n"
           "format: either fails the graph, naming graph, output and code.\n";
}

// How a package writes each kind of value, with one example of each form on a line of its own.
// The element of the union's alternatives that holds a T: the name the reader takes for it and
// the writer gives it.
template <class T>
QString elementHolding(const Zelk::Data::ContainerUnionBase& values)
{
    // Finds the name by making each alternative and looking at its type. The table therefore
    // follows the element classes themselves, and renaming an element there changes the output
    // without a second list to keep in step here.
    for (const QString& name : values.elementNames()) {
        // The object is made just to be looked at; the unique_ptr frees it at the end of each
        // turn.
        const std::unique_ptr<Zelk::Data::BaseObject> made(values.createChild(name));
        // The first match in the order of elementNames wins. Casting a null pointer gives null
        // again, so a name for which nothing is made is simply passed over.
        if (dynamic_cast<const Zelk::Data::Attribute<T>*>(made.get()))
            return name;
    }
    // No alternative holds a T; the row then shows an empty element name.
    return QString();
}

// The form the one table of value forms (data/attribute/ValueForms.h) gives an element's text.
std::string formOf(const Zelk::Data::ContainerUnionBase& values, const QString& element)
{
    // As in elementHolding, a throwaway object stands in for the element, because the form is
    // asked of an attribute and not of a name.
    const std::unique_ptr<Zelk::Data::BaseObject> made(values.createChild(element));
    const auto* attribute = dynamic_cast<const Zelk::Data::AttributeBase*>(made.get());
    // `-` where the name makes no object, or one that is no attribute and so has no text form.
    return attribute ? Zelk::Data::valueFormOf(*attribute) : "-";
}

void writeValueForms(std::ostream& out)
{
    using namespace Desc::Type;
    // One row of the table for each entry, in this order. A type that is missing here is missing
    // from the document, since the rows are not derived from the list of types.
    static const struct
    {
        // Used twice: printed in the Code column, and given to visitConstantType to pick the C++
        // type whose elements are looked up.
        unsigned int code;
        // Printed between the quotes of `v="..."` as it stands, without passing through cell, so
        // it may hold neither a double quote nor a bar. It should be a text the form in the column
        // before it allows.
        const char* example;
    } forms[] = {
        {BOOLEAN, "1"},       {INTEGER1, "3"},         {INTEGER2, "8 8"},
        {INTEGER3, "1 2 3"},  {INTEGER4, "1 2 3 4"},   {FLOAT1, "0.5"},
        {FLOAT2, "0.5 0.25"}, {FLOAT3, "0.1 0.2 0.3"}, {FLOAT4, "0.7 0.2 0.1 1"},
        {STRING, "$pos"},     {PATH, "pkg:///grey"},
    };
    // Empty values, asked only for their element names and for new children. There are two because
    // the two places name their elements differently: a parameter takes `constantValueFloat1`
    // where the value of an instance takes `float1`.
    const Content::DefaultValue constants;
    const Dyx::MDLData::Content::ParameterValue instanceValues;
    out << "## Writing values\n\n"
           "A value is written as the element of its type: in a `paramValue` (of a node's `parameters`, a\n"
           "cell's, an FX-map node's) or, for a function node, in its `funcDatas`' `constantValue`. A function\n"
           "node also gives its type in `type`, as the type's code. The value an MDL graph's instance of a\n"
           "compositing graph gives one of its inputs (a `parameter` of its `qlm_parameters`, with the input's\n"
           "`name`) is written in its `value`, as the element of the last column. The text is written as its\n"
           "column says, as the reader's refusal of another text names it (a colour's numbers: red, green,\n"
           "blue, alpha); a path names a resource of the package by its URL. Any other element is refused,\n"
           "naming the element and the nearest ones that place takes.\n\n"
           "| Type | Code | Parameter, cell and function node element | Written as | Example | Instance value element "
           "|\n"
           "|---|---|---|---|---|---|\n";
    for (const auto& form : forms) {
        // The lambda is called with a value of the C++ type that belongs to the code. The value
        // itself is not used; decltype takes the type from it.
        const auto names = visitConstantType<std::pair<QString, QString>>(form.code, [&](auto zero) {
            using T = decltype(zero);
            // Both lookups use the same T, so the first and the last column of a row name elements
            // for one and the same type.
            return std::pair{elementHolding<T>(constants), elementHolding<T>(instanceValues)};
        });
        // For FLOAT1 the row has the code 256, the element `constantValueFloat1`, its form, the
        // example `<constantValueFloat1 v="0.5"/>` and, for an instance, `float1`.
        out << "| " << typeText(form.code).toStdString() << " | " << form.code << " | `" << names.first.toStdString()
            << "` | " << formOf(constants, names.first) << " | `<" << names.first.toStdString() << " v=\""
            << form.example << "\"/>` | `" << names.second.toStdString() << "` |\n";
    }
    // Four spaces after an empty line make a code block in Markdown. Literals side by side join
    // with nothing between them, so an example split over several source lines is still one line
    // of output.
    out << "\nA bitmap is a `resource` of the package's `content` (beside its graphs): an `identifier`, a\n"
           "`uid`, the `type` `bitmap`, the file's `format` and `filepath` (relative to the package, with\n"
           "`/` between folders) and its `colorSpace` (`sRGB` for a colour image, `Linear` for data). A\n"
           "`bitmap` node reads it by its URL in `bitmapresourcepath`, a PATH:\n\n"
           "    <resource><identifier v=\"grey\"/><uid v=\"10\"/><type v=\"bitmap\"/><format v=\"png\"/>"
           "<filepath v=\"resources/grey.png\"/><colorSpace v=\"sRGB\"/></resource>\n";
    // The uid 11 differs from the bitmap's 10 above, so that both resources could stand in one
    // package. The URL a node reads is built from the identifier, not from the uid.
    out << "\nA font is a `resource` of the `type` `font`, its `format` `ttf` (TrueType) or `otf` (OpenType;\n"
           "of a collection its first face) and its `filepath`; a `text` node reads it by its URL in\n"
           "`fontdata`:\n\n"
           "    <resource><identifier v=\"face\"/><uid v=\"11\"/><type v=\"font\"/><format v=\"ttf\"/>"
           "<filepath v=\"resources/face.ttf\"/></resource>\n\n"
           "`fontdata` may instead name a font installed on the machine by its family and style, joined\n"
           "by `|` (`DejaVu Sans|Bold`; the family alone is its regular face). The font folders and all\n"
           "their sub-folders are searched: on Linux `~/.local/share/fonts`, `~/.fonts` and `fonts` in\n"
           "each folder of `XDG_DATA_DIRS` (`/usr/share/fonts` among them). A `text` node without\n"
           "`fontdata` draws in DejaVu Sans Book, and so does one whose font or style the machine lacks,\n"
           "with a warning naming the font and the face drawn instead; where no font is installed at\n"
           "all, the text fails its graph.\n";
    // Prose that follows no table: what the svg node draws, leaves out or refuses is written down
    // here by hand. Whoever changes one of these behaviours has to change the sentence too, as
    // nothing in this program derives it.
    out << "\nAn SVG document is a `resource` of the `type` `svg` and the `format` `svg`; an `svg` node reads\n"
           "it by its URL in `vectorresourcepath`. Its outermost `svg` element's `width` and `height` are\n"
           "the picture, the `viewBox` placed on it as `preserveAspectRatio` says (without a size, the\n"
           "`viewBox` is the picture). It draws `path`, `rect` (corners rounded by `rx` and `ry`),\n"
           "`circle`, `ellipse`, `line`, `polygon` and `polyline`, lengths in user units, pixels or\n"
           "absolute units (96 to the inch), filled and stroked in opaque colours (`#rgb`, `#rrggbb`,\n"
           "`rgb()` and SVG's colour keywords): a stroke as wide as its `stroke-width` in the shape's user\n"
           "space, with its `stroke-linejoin` (a miter past `stroke-miterlimit` bevelled) and\n"
           "`stroke-linecap`. Fills may be gradients, in the shape's box (SVG's default units) or in user\n"
           "space, coordinates as numbers, pixels or percentages, those a gradient leaves out taken from\n"
           "the one its `xlink:href` names, else SVG's defaults: a `linearGradient` from 0% 0% to 100% 0%,\n"
           "a vector of no length painting its last stop; a `radialGradient` of the circle `cx`, `cy`, `r`\n"
           "(50% each) and the focus `fx`, `fy` (the centre; one outside the circle moved onto it), a\n"
           "circle of no radius painting its last stop. Stops keep document order; a gradient without\n"
           "stops paints nothing; a colour after the reference (`fill=\"url(#g) #c03020\"`) is painted where\n"
           "the document has no gradient `g` (`none` paints nothing then). What is not shown is not drawn:\n"
           "the content of `defs`, `clipPath`, `mask`, `pattern`, `symbol`, `marker` and `metadata`, what\n"
           "lies below `display: none` and what is of `visibility: hidden`; a `switch` draws its first\n"
           "child whose conditions hold (no `requiredExtensions`, a `systemLanguage` naming `en` if any).\n"
           "Empty path data draws nothing, without a line; an element SVG does not define is warned of\n"
           "(file and line) and left out, its content drawn. A document that is not well-formed XML, or\n"
           "that shows what it cannot draw as written (an `image`, `text`, `use`, `style` or\n"
           "`foreignObject` element, a clip, mask, filter or marker, an opacity below 1, dashes, a\n"
           "negative size or radius, a colour, paint or length it cannot read), fails its graph naming\n"
           "the file and the element's line.\n";
    // The numbers in the examples hang together. In the FX-map, `rootnode` 20 is the uid of the
    // `paramsGraphNode`, and that node's `data` 10 is the uid of the `paramsGraphData` with its
    // values, so neither can change without its partner. The curve is flat because both points and
    // all their handles have 0.25 as y; the outer handles lie on their points, at x 0 and x 1.
    out << "\nThe cells of a filter (the \"Cells of\" tables below: the gradient's `gradientrgba` keys, the\n"
           "curve's points) are written in the `compFilter`'s `paramsArrays`, after its `parameters`: one\n"
           "`paramsArray` per set of cells, with the set's `name` and a `uid`, holding in `paramsArrayCells`\n"
           "one `paramsArrayCell` per cell (a key, a point), with a `uid` and the cell's `parameters`, written\n"
           "as a node's. Two keys of a gradient, red at 0 and blue at 1:\n\n"
           "    <paramsArrays><paramsArray><name v=\"gradientrgba\"/><uid v=\"200\"/><paramsArrayCells>"
           "<paramsArrayCell><uid v=\"201\"/><parameters><parameter><name v=\"position\"/><paramValue>"
           "<constantValueFloat1 v=\"0\"/></paramValue></parameter><parameter><name v=\"value\"/><paramValue>"
           "<constantValueFloat4 v=\"1 0 0 1\"/></paramValue></parameter></parameters></paramsArrayCell>"
           "<paramsArrayCell><uid v=\"202\"/><parameters><parameter><name v=\"position\"/><paramValue>"
           "<constantValueFloat1 v=\"1\"/></paramValue></parameter><parameter><name v=\"value\"/><paramValue>"
           "<constantValueFloat4 v=\"0 0 1 1\"/></paramValue></parameter></parameters></paramsArrayCell>"
           "</paramsArrayCells></paramsArray></paramsArrays>\n\n"
           "A curve's point gives its `position` and its tangent handles `left` and `right` as x y. A flat\n"
           "luminance curve at 0.25:\n\n"
           "    <paramsArrays><paramsArray><name v=\"curveluminance\"/><uid v=\"300\"/><paramsArrayCells>"
           "<paramsArrayCell><uid v=\"301\"/><parameters><parameter><name v=\"position\"/><paramValue>"
           "<constantValueFloat2 v=\"0 0.25\"/></paramValue></parameter><parameter><name v=\"left\"/><paramValue>"
           "<constantValueFloat2 v=\"0 0.25\"/></paramValue></parameter><parameter><name v=\"right\"/><paramValue>"
           "<constantValueFloat2 v=\"0.3 0.25\"/></paramValue></parameter></parameters></paramsArrayCell>"
           "<paramsArrayCell><uid v=\"302\"/><parameters><parameter><name v=\"position\"/><paramValue>"
           "<constantValueFloat2 v=\"1 0.25\"/></paramValue></parameter><parameter><name v=\"left\"/><paramValue>"
           "<constantValueFloat2 v=\"0.7 0.25\"/></paramValue></parameter><parameter><name v=\"right\"/><paramValue>"
           "<constantValueFloat2 v=\"1 0.25\"/></paramValue></parameter></parameters></paramsArrayCell>"
           "</paramsArrayCells></paramsArray></paramsArrays>\n\n"
           "The graph of an FX-map is written in the `compFilter`'s `paramsGraphs`: one `paramsGraph` named\n"
           "`fxmap`, with a `uid` and its `rootnode`. Its `paramsGraphDatas` hold the values of its nodes, each\n"
           "a `paramsGraphData` with a `uid`, the node's `type` (one of the cell sets of `fxmaps` below:\n"
           "`paramset`, `markov2`, `markovn`, `addnode`, `passthrough`) and its `parameters`; its\n"
           "`paramsGraphNodes` hold the nodes, each a `paramsGraphNode` with a `uid`, the same `type`, its\n"
           "`data` (the uid of its values) and `connections` from its outputs (`output0`, `output1`, ...) to\n"
           "the nodes they lead to (`connRef`). One square pattern:\n\n"
           "    <paramsGraphs><paramsGraph><name v=\"fxmap\"/><uid v=\"30\"/><rootnode v=\"20\"/><paramsGraphDatas>"
           "<paramsGraphData><uid v=\"10\"/><type v=\"paramset\"/><parameters><parameter><name v=\"patterntype\"/>"
           "<paramValue><constantValueInt1 v=\"2\"/></paramValue></parameter><parameter><name v=\"patternsize\"/>"
           "<paramValue><constantValueFloat2 v=\"0.5 0.5\"/></paramValue></parameter></parameters></paramsGraphData>"
           "</paramsGraphDatas><paramsGraphNodes><paramsGraphNode><uid v=\"20\"/><type v=\"paramset\"/><data v=\"10\"/>"
           "<connections/></paramsGraphNode></paramsGraphNodes></paramsGraph></paramsGraphs>\n\n";
}

// How a package writes the forms that go past the three examples, each as examples/forms.qlm
// writes it (the example tests export that package and find each line of these in it).
void writeAuthoringForms(std::ostream& out)
{
    // The XML is cut at a fixed width, in the middle of words too: `<u` and `id v=` join to `<uid
    // v=`. A space added at a cut would change the line. The examples refer to each other: `entry`
    // 500 is the uid of the input `paper`, while `strength` is read by its identifier, the
    // constant of `get_float1`. In the computed value, `rootnode` 1 is the uid of the one
    // `paramNode`, and its type 256 is that of the input it reads.
    out << "## Graph inputs, computed values, vector and font resources, struct fields\n\n"
           "The forms below are lines of `examples/forms.qlm`, which the example tests export.\n\n"
           "### Graph inputs\n\n"
           "A compositing graph's inputs are its `paraminputs`, after its `identifier` and `uid`: each a\n"
           "`paraminput` with an `identifier`, a `uid`, `isConnectable` (1 for an image input, 0 for a value),\n"
           "its `type` as a code (1 colour, 2 grey, or a value code of the table above), its `defaultValue`\n"
           "written as a parameter's value and its `defaultWidget`. `primaryInput` names the uid of the image\n"
           "input other nodes follow. An image input is read by a node whose implementation is a\n"
           "`compInputBridge` naming the input's uid in `entry`, linked as any node; a value input is read by a\n"
           "function, `get_float1` and its kin with the input's identifier as their constant:\n\n"
           "    "
        << "<paraminputs><paraminput><identifier v=\"paper\"/><uid v=\"500\"/><isConnectable v=\"1\"/><type "
           "v=\"1\"/><defaultValue><constantValueFloat4 v=\"0.9 0.85 0.75 1\"/></defaultValue><defaultWidget"
           "><name v=\"\"/><options/></defaultWidget></paraminput><paraminput><identifier v=\"strength\"/><u"
           "id v=\"501\"/><isConnectable v=\"0\"/><type v=\"256\"/><defaultValue><constantValueFloat1 v=\"0."
           "5\"/></defaultValue><defaultWidget><name v=\"slider\"/><options/></defaultWidget></paraminput></"
           "paraminputs>"
        << "\n\n"
           "    "
        << "<compImplementation><compInputBridge><entry v=\"500\"/><parameters/></compInputBridge></compImpl"
           "ementation>"
        << "\n\n"
           "An MDL graph's instance of the graph gives a value input its value in `qlm_parameters`, with the\n"
           "element of the last column of the table above; an input left out takes its default:\n\n"
           "    "
        << "<qlm_parameters><parameter><name v=\"strength\"/><value><float1 v=\"0.8\"/></value></parameter><"
           "/qlm_parameters>"
        << "\n\n"
           "### A computed value\n\n"
           "A parameter's `paramValue` may hold a `dynamicValue` in place of a constant: a function graph, its\n"
           "`rootnode` the uid of the node whose result is the value and its `paramNodes` the function nodes of\n"
           "the table at the end, each with a `uid`, its `function`, its `type` code, its `funcDatas` (a\n"
           "`constantValue` named `__constant__`) and the `connections` into its inputs. The blend's opacity\n"
           "read from the graph input `strength`:\n\n"
           "    "
        << "<parameter><name v=\"opacitymult\"/><paramValue><dynamicValue><rootnode v=\"1\"/><paramNodes><pa"
           "ramNode><uid v=\"1\"/><function v=\"get_float1\"/><type v=\"256\"/><funcDatas><funcData><name v="
           "\"__constant__\"/><constantValue><constantValueString v=\"strength\"/></constantValue></funcData"
           "></funcDatas></paramNode></paramNodes></dynamicValue></paramValue></parameter>"
        << "\n\n"
           "### Vector and font resources\n\n"
           "An SVG image is a `resource` of `type` and `format` `svg`, a font one of `type` `font` and\n"
           "`format` `ttf`, each with its `filepath` relative to the package; the `svg` node reads the first by\n"
           "its URL in `vectorresourcepath`, the `text` node the second in `fontdata`:\n\n"
           "    "
        << "<resource><identifier v=\"seal\"/><uid v=\"10\"/><type v=\"svg\"/><format v=\"svg\"/><filepath v"
           "=\"resources/stamp.svg\"/></resource>"
        << "\n\n"
           "    "
        << "<resource><identifier v=\"glyphs\"/><uid v=\"11\"/><type v=\"font\"/><format v=\"ttf\"/><filepat"
           "h v=\"resources/glyphs.ttf\"/></resource>"
        << "\n\n"
           "    "
        << "<parameter><name v=\"vectorresourcepath\"/><paramValue><constantValueString v=\"pkg:///seal\"/><"
           "/paramValue></parameter>"
        << "\n\n"
           "    "
        << "<parameter><name v=\"fontdata\"/><paramValue><constantValueString v=\"pkg:///glyphs\"/></paramVa"
           "lue></parameter>"
        << "\n\n"
           "### A field of a struct\n\n"
           "An MDL function that returns a struct (`::base::file_texture` returns a `::base::texture_return` of\n"
           "`tint` and `mono`) feeds a material's colour or float through a selector node: the struct is\n"
           "linked into the node's input `input`, and its `mdl_node_implementation_selector` names the struct\n"
           "type in `struct_type`, the field in `name` and the field's type in `type`:\n\n"
           "    "
        << "<connections><connection><identifier v=\"input\"/><connRef v=\"3\"/></connection></connections>"
        << "\n\n"
           "    "
        << "<mdl_node_implementation_selector><struct_type v=\"mdl::base::texture_return\"/><name v=\"mono\""
           "/><type v=\"mdl::float\"/></mdl_node_implementation_selector>"
        << "\n\n"
           "A selector with nothing linked into `input` is refused, naming the node: it would read the\n"
           "field's zero. A linked operand is read from its link whether the node lists it or not: a\n"
           "`::base::file_texture` whose `texture` is linked needs no `texture` operand (links alone, with\n"
           "an empty `<mdl_operands></mdl_operands>`, are enough).\n\n"
           "### A compositing graph's outputs in an MDL graph\n\n"
           "An MDL graph's instance of a compositing graph (`mdl_node_implementation_qlm_instance`) bridges\n"
           "the graph's outputs by identifier: each `outputBridging` names one of the graph's `graphOutputs`\n"
           "by its `identifier` and gives it a `uid`, under which a link reads it (`connRefOutput`). The\n"
           "bridgings need not follow the order of the graph's outputs nor bridge all of them: an output\n"
           "the graph lists in another place, or adds, changes nothing in the material, and a library\n"
           "package's graph may gain or reorder outputs under the packages that instance it. An output\n"
           "bridged twice (two uids of one identifier), an identifier the graph lacks and two bridgings of\n"
           "one uid are refused, each naming the node. Each bridged output needs its output bridge in the\n"
           "compositing graph (`compOutputBridge`) with a link into `inputNodeOutput`: an output without\n"
           "one is refused naming graph, output and node. A compositing graph's instance (`compInstance`)\n"
           "bridges the same way, each bridging's `uid` one of the node's `compOutputs`.\n\n"
           "    "
        << "<outputBridgings><outputBridging><uid v=\"11\"/><identifier v=\"basecolor\"/></outputBridging>"
           "<outputBridging><uid v=\"12\"/><identifier v=\"label\"/></outputBridging></outputBridgings>"
        << "\n\n";
}

void writeFunctions(std::ostream& out)
{
    // The header fixes five columns, and the rows below have to fill the same five. The mark
    // "unfed:" explained here is the one the loop puts after an input.
    out << "## Function nodes\n\n"
           "A function graph (the value of a parameter such as the pixel processor's `perpixel`) is made of\n"
           "`paramNode`s, each naming one of these in `function`; its `connections` feed the inputs by\n"
           "identifier. TEMPLATE1 stands for the type the node takes in the graph. Every input is linked,\n"
           "except those marked \"unfed:\", which read what the mark says when nothing is linked.\n\n"
           "| Function | Category | Output | Inputs | What it does |\n|---|---|---|---|---|\n";
    // Keeps the order of the function list; unlike the filters, the functions are not sorted here,
    // so reordering that list changes the document.
    for (const auto& function : Zelk::QLMDataControl::DataDescAccessor::instance()->getFunctions().functionList()) {
        QStringList inputs;
        // An input reads as its identifier and type, with what it reads when nothing is linked
        // added in brackets. An empty `unfed` adds nothing, which by the text above means that the
        // input is linked.
        for (const Desc::InputInfo& input : function->inputs)
            inputs << QStringLiteral("`%1` %2").arg(QString::fromStdString(input.identifier), typeText(input.type)) +
                          (input.unfed.empty()
                               ? QString()
                               : QStringLiteral(" (unfed: %1)").arg(QString::fromStdString(input.unfed)));
        // The brackets around each conditional are needed, as `<<` binds tighter than `?:`. A
        // `valueType` of 0 stands for a function that holds no constant, and the Inputs column
        // then ends after the inputs. For others the type of the constant is added there, even
        // when the inputs themselves are just `-`.
        out << "| `" << function->identifier << "` | " << (function->category.empty() ? "-" : function->category) << " | "
            << typeText(function->type).toStdString() << " | "
            << (inputs.isEmpty() ? QStringLiteral("-") : inputs.join(QStringLiteral(", "))).toStdString()
            << (function->valueType ? "; holds a " + typeText(function->valueType).toStdString() + " in `funcDatas`" : "")
            << " | "
            << cell(function->helpText).toStdString() << " |\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usage))
        return 0;
    // No argument is taken. The usage goes to the error stream, so that a redirected standard
    // output does not receive it as if it were the document.
    if (argc != 1) {
        std::cerr << usage;
        return 2;
    }
    QCoreApplication application(argc, argv);
    // The heading carries the command that writes the file. It is part of the compared text, so a
    // change of the tool's path or of the target has to be made here as well.
    std::cout << "# Built-in nodes\n\n"
                 "The filters and functions a package's graphs can use, with what each takes, as the program\n"
                 "describes them. Written by `build/bin/tools/node-reference > examples/NODES.md`; a test fails\n"
                 "when this file and the program differ.\n\n";
    // The order of these four calls is part of the text. writeAuthoringForms sends the reader to
    // "the table above" for the type codes, which is the one printed here, and to "the table at
    // the end" for the function nodes. This part in turn names the cell tables of the filters as
    // being below.
    writeValueForms(std::cout);
    writeAuthoringForms(std::cout);
    writeFilters(std::cout);
    writeFunctions(std::cout);
    return 0;
}
