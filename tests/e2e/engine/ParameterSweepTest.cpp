// Every value parameter of the compositing filters of examples/NODES.md changes what its node
// draws: each filter is rendered at its defaults and with one parameter at another value (every
// other choice, the ends of a range, a boolean flipped, numbers moved), and each render is
// compared with the defaults'. The parameters are read from NODES.md, so a parameter it gains is
// swept too; those that act only with another parameter or on other inputs are listed with the
// condition NODES.md gives.
#include "tests/e2e/support/GraphRenders.h"

#include "tests/support/TestPaths.h"

#include "image/surfaces/Surface.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

using namespace VornikTest;

namespace {

// One table row of NODES.md, kept as text. Nothing is converted while reading: otherValues
// interprets the default and the range later, since how they read depends on the type.
struct DocParameter
{
    // Stored without the backticks of the table, because it goes straight into the XML and into
    // the labels that conditionOf looks up.
    QString name;
    // Compared as a whole string in otherValues, so a spelling with no branch there gives the
    // parameter no other values and it adds nothing to the sweep.
    QString type;
    // Words separated by spaces, one per component; numbersOf reads a word that is no number as 0
    // and fills in missing components.
    QString defaultText;
    // Two forms are understood: a list of codes such as "0: Off, 1: On", and two ends such as "0
    // to 1". Other text counts as no range, and the value is then moved by a fixed step.
    QString range;
};

// What sweepGraph needs to draw one filter. The base parameters use the same type under a reserved
// identifier, with their rows in the values, so that otherValues serves both.
struct DocFilter
{
    // The word between backticks in the heading. It is also the filter name in the XML, the
    // identifier of the filter's graph and the key of the tables below, so these must agree in
    // spelling.
    QString identifier;
    bool colour = false; // its output may be colour
    std::vector<DocParameter> values;
    std::vector<DocParameter> inputs;
    // The "Cells of" tables: gradient keys, curve points, FX-map node values, by set.
    std::map<QString, std::vector<DocParameter>> cells;
};

// The entry of documentedFilters that holds the base parameters.
const QString baseParameters = QStringLiteral("base parameters");

// The filters of NODES.md with their parameters and cells, and the base parameters.
std::vector<DocFilter> documentedFilters()
{
    // The document is found relative to the test data directory. If it cannot be opened the result
    // is empty, which the test reports through its check on the number of filters.
    QFile file(QDir(QString::fromStdString(dataDir())).filePath(QStringLiteral("../../examples/NODES.md")));
    std::vector<DocFilter> filters;
    if (!file.open(QIODevice::ReadOnly))
        return filters;
    // Three hashes mark a filter. Such a line does not begin with "## " (its third character is a
    // hash), so it leaves the section flag below alone.
    const QRegularExpression heading(QStringLiteral("^### `(\\w+)`"));
    const QRegularExpression cellSet(QStringLiteral("^Cells of `(\\w+)`"));
    bool inFilters = false;
    QString set; // the table being read: empty for the filter's own
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Any second-level heading decides anew whether the rows that follow count, so tables in
        // other sections of the document are passed over.
        if (line.startsWith(QStringLiteral("## "))) {
            inFilters =
                line == QStringLiteral("## Compositing filters") || line == QStringLiteral("## Base parameters");
            // The base parameters have no third-level heading of their own, so their entry is
            // opened by the section heading itself.
            if (line == QStringLiteral("## Base parameters"))
                filters.push_back(DocFilter{baseParameters, false, {}, {}, {}});
        }
        if (!inFilters)
            continue;
        // A new filter starts without a cell set; otherwise its own table would be filed under the
        // last set of the filter before it.
        if (const QRegularExpressionMatch match = heading.match(line); match.hasMatch()) {
            filters.push_back(DocFilter{match.captured(1), false, {}, {}, {}});
            set.clear();
            continue;
        }
        // Text between the section heading and the first filter has no entry to belong to, and
        // back() must not be called on an empty vector.
        if (filters.empty())
            continue;
        // The set stays in force for the rows that follow until another set is named or the next
        // filter heading clears it.
        if (const QRegularExpressionMatch match = cellSet.match(line); match.hasMatch())
            set = match.captured(1);
        // The word COLOR anywhere in the output line makes the filter a colour one. This later
        // picks the comptype of its nodes and whether a "FLOAT1 or FLOAT4" parameter gets four
        // numbers.
        if (line.contains(QStringLiteral(" Output: ")))
            filters.back().colour = line.contains(QStringLiteral("COLOR"));
        // Parameter rows begin with a name in backticks; the header and the dashes under it do
        // not, so they drop out here.
        if (!line.startsWith(QStringLiteral("| `")))
            continue;
        // The outer bars give an empty first and last piece, so a row of five columns splits into
        // seven: "", name, kind, type, default, range, "". Fewer pieces would leave the indexes
        // below without a cell.
        const QStringList cells = line.split(QLatin1Char('|'));
        if (cells.size() < 7)
            continue;
        DocParameter parameter{cells[1].trimmed().remove(QLatin1Char('`')), cells[3].trimmed(), cells[4].trimmed(),
                               cells[5].trimmed()};
        // Inside a cell table the kind column is ignored. In the filter's own table the word
        // "input" separates what compNode links from what the sweep changes.
        if (!set.isEmpty())
            filters.back().cells[set].push_back(parameter);
        else
            (cells[2].trimmed() == QStringLiteral("input") ? filters.back().inputs : filters.back().values)
                .push_back(parameter);
    }
    return filters;
}

// Builds a parameter element. The three-argument arg replaces the markers in one pass, so a value
// containing a percent sign is not substituted again. The exact spelling matters: withCellValue
// searches for this form, and sweepGraph inserts relativeTo at the text between the name and
// paramValue.
QString valueElement(const QString& name, const QString& element, const QString& value)
{
    return QStringLiteral("<parameter><name v=\"%1\"/><paramValue><%2 v=\"%3\"/></paramValue></parameter>")
        .arg(name, element, value);
}

// Splits at spaces and pads with zeros to the count, so callers can index the result even for an
// empty default: "0.5" with a count of 4 gives 0.5, 0, 0, 0. Extra words are kept, not cut.
QList<double> numbersOf(const QString& text, int count)
{
    QList<double> numbers;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        numbers << word.toDouble();
    while (numbers.size() < count)
        numbers << 0.0;
    return numbers;
}

// The reverse of numbersOf, joined by single spaces as the vector constants are written.
// QString::number keeps six significant digits, enough for the short decimals used here.
QString numbersText(const QList<double>& numbers)
{
    QStringList words;
    for (double number : numbers)
        words << QString::number(number);
    return words.join(QLatin1Char(' '));
}

// The other values a sweep gives the parameter, as parameter elements with a label each.
std::vector<std::pair<QString, QString>> otherValues(const DocParameter& p, bool colour)
{
    // Stays empty for a type without a branch below, and for a list or range that offers nothing
    // but the default.
    std::vector<std::pair<QString, QString>> values;
    // The label has the form name=value. conditionOf cuts it at the equals sign, so the name must
    // come first and unchanged.
    const auto add = [&](const QString& element, const QString& value) {
        values.emplace_back(p.name + QLatin1Char('=') + value, valueElement(p.name, element, value));
    };
    // A code counts at the start of the text or after a comma and a space, and must be followed by
    // a colon and a space: "0: None, 1: Manual" yields 0 and 1, while digits inside a description
    // are left alone.
    const QRegularExpression choice(QStringLiteral("(?:^|, )(-?\\d+): "));
    // Anchored at both ends, so a range with further text after it does not match and falls to the
    // fixed step.
    const QRegularExpression range(QStringLiteral("^(-?[\\d.]+) to (-?[\\d.]+)$"));
    if (p.type == QStringLiteral("BOOLEAN")) {
        add(QStringLiteral("constantValueBool"),
            p.defaultText == QStringLiteral("1") ? QStringLiteral("0") : QStringLiteral("1"));
    } else if (p.type == QStringLiteral("INTEGER1")) {
        // The default is left out of the choices: a node given it would draw the same as the
        // defaults and fail the test's comparison.
        const int fallback = int(numbersOf(p.defaultText, 1)[0]);
        bool listed = false;
        for (auto match = choice.globalMatch(p.range); match.hasNext();) {
            // Set even when the code found is the default, so that a documented list is never
            // extended by a made-up code.
            listed = true;
            const int code = match.next().captured(1).toInt();
            if (code != fallback)
                add(QStringLiteral("constantValueInt1"), QString::number(code));
        }
        // Without a list of codes the neighbour above the default is tried, for instance 3 becomes
        // 4.
        if (!listed)
            add(QStringLiteral("constantValueInt1"), QString::number(fallback + 1));
    } else if (p.type == QStringLiteral("FLOAT1")) {
        const double fallback = numbersOf(p.defaultText, 1)[0];
        // Both ends are tried unless one is the default: with "0 to 1", a default of 0 gives just
        // 1, and a default of 0.5 gives 0 and 1. Exact comparison works because both numbers are
        // parsed from decimal text.
        if (const QRegularExpressionMatch ends = range.match(p.range); ends.hasMatch()) {
            for (const double end : {ends.captured(1).toDouble(), ends.captured(2).toDouble()})
                if (end != fallback)
                    add(QStringLiteral("constantValueFloat1"), QString::number(end));
        } else {
            // No ends to go to, so the default is moved by a step: 1 becomes 1.3.
            add(QStringLiteral("constantValueFloat1"), QString::number(fallback + 0.3));
        }
    } else if (p.type == QStringLiteral("INTEGER2")) {
        QList<double> numbers = numbersOf(p.defaultText, 2);
        // Moving down makes two values of 0 into "-1 -1", and two of 8 into "7 7".
        for (double& number : numbers)
            number -= 1.0;
        add(QStringLiteral("constantValueInt2"), numbersText(numbers));
    } else if (p.type == QStringLiteral("FLOAT2")) {
        QList<double> numbers = numbersOf(p.defaultText, 2);
        // The added 0.25 is what moves a zero, which doubling alone would leave: "1 0" becomes
        // "2.25 0.25".
        for (double& number : numbers)
            number = 2.0 * number + 0.25;
        add(QStringLiteral("constantValueFloat2"), numbersText(numbers));
    } else if (p.type == QStringLiteral("FLOAT4") || p.type == QStringLiteral("FLOAT1 or FLOAT4")) {
        QList<double> numbers = numbersOf(p.defaultText, 4);
        // Moves 0 and 1 alike and keeps components between 0 and 1 inside that range: "0 0 0 1"
        // becomes "0.2 0.2 0.2 0.7".
        for (double& number : numbers)
            number = 0.5 * number + 0.2;
        // A parameter that may have one or four numbers follows the filter's output: four for
        // colour, otherwise just the first, so that the element type suits the node.
        if (p.type == QStringLiteral("FLOAT4") || colour)
            add(QStringLiteral("constantValueFloat4"), numbersText(numbers));
        else
            add(QStringLiteral("constantValueFloat1"), QString::number(numbers[0]));
    }
    // The order here is the order of the outputs in the graph, since sweepGraph appends the pairs
    // as they come.
    return values;
}

// Values a filter is given beside its inputs so that its parameters have something to act on
// (a resource, a text across the image's corner, a transformation that turns and shrinks its
// input), by name: the swept value of the same
// name replaces one.
using Settings = std::vector<std::pair<QString, QString>>;
// Keyed by filter identifier; a filter that is absent needs no settings. The elements are used in
// the defaults' node as well as in the swept ones, so a difference between renders comes from the
// swept value alone.
const std::map<QString, Settings>& filterSettings()
{
    // The name is kept beside the finished element so that compNode can leave an entry out by name
    // without parsing XML.
    const auto setting = [](const char* name, const char* element, const char* value) {
        return std::pair{
            QString::fromLatin1(name),
            valueElement(QString::fromLatin1(name), QString::fromLatin1(element), QString::fromLatin1(value))};
    };
    // Static, and returned by reference: compNode compares the find() of one call with the end()
    // of another, which is valid only because both calls give the same map.
    static const std::map<QString, Settings> settings = {
        {QStringLiteral("bitmap"), {setting("bitmapresourcepath", "constantValueString", "pkg:///pattern")}},
        {QStringLiteral("svg"), {setting("vectorresourcepath", "constantValueString", "pkg:///shapes")}},
        {QStringLiteral("text"),
         {setting("text", "constantValueString", "ab"), setting("fontdata", "constantValueString", "pkg:///face"),
          setting("position", "constantValueFloat2", "0.45 0.45")}},
        {QStringLiteral("transformation"), {setting("matrix22", "constantValueFloat4", "0.4 0.1 -0.1 0.4")}},
    };
    return settings;
}

// One key of an array: a gradient key or a curve point. A space in the position tells them apart:
// "0.5" is written as one float, "0 0.2" as two.
QString keyCell(int uid, const QString& position, const QString& value, const QString& extra = QString())
{
    return QStringLiteral("<paramsArrayCell><uid v=\"%1\"/><parameters>%2%3%4</parameters></paramsArrayCell>")
        .arg(uid)
        .arg(valueElement(QStringLiteral("position"),
                          position.contains(QLatin1Char(' ')) ? QStringLiteral("constantValueFloat2")
                                                              : QStringLiteral("constantValueFloat1"),
                          position),
             value, extra);
}

// An Iterate, a Switch and a Multi-Switch above a brick of half the image drawn again in each
// quarter, twice (patterns at depths 0 to 2), moved across the image's edges; the switches'
// second outputs lead to a disc.
QString fxMapTree()
{
    // The values of a node, stored apart from the node itself. The type is directly followed by
    // the parameters element, and cellParameters relies on that pair to find these entries rather
    // than the nodes, where the type is followed by a data reference.
    const auto data = [](int uid, const char* type, const QString& parameters) {
        return QStringLiteral("<paramsGraphData><uid v=\"%1\"/><type v=\"%2\"/><parameters>%3</parameters>"
                              "</paramsGraphData>")
            .arg(uid)
            .arg(QString::fromLatin1(type), parameters);
    };
    // A node of the tree. The third argument is the uid of its data entry, not of a node, and the
    // links pair an output name with the uid of the child; an empty list makes a leaf.
    const auto node = [](int uid, const char* type, int values,
                         std::initializer_list<std::pair<const char*, int>> links) {
        QString connections;
        for (const auto& [output, target] : links)
            connections += QStringLiteral("<connection><identifier v=\"%1\"/><connRef v=\"%2\"/></connection>")
                               .arg(QString::fromLatin1(output))
                               .arg(target);
        return QStringLiteral("<paramsGraphNode><uid v=\"%1\"/><type v=\"%2\"/><data v=\"%3\"/><connections>%4"
                              "</connections></paramsGraphNode>")
            .arg(uid)
            .arg(QString::fromLatin1(type))
            .arg(values)
            .arg(connections);
    };
    const auto pattern = [](const char* type, const char* size, const char* opacity) {
        return valueElement(QStringLiteral("patterntype"), QStringLiteral("constantValueInt1"),
                            QString::fromLatin1(type)) +
               valueElement(QStringLiteral("patternsize"), QStringLiteral("constantValueFloat2"),
                            QString::fromLatin1(size)) +
               valueElement(QStringLiteral("opacity"), QStringLiteral("constantValueFloat1"),
                            QString::fromLatin1(opacity));
    };
    // Shared by nodes 91, 92 and 93 through data 81, so one swept value changes the pattern at the
    // three depths together.
    const QString brick =
        pattern("9", "0.5 0.5", "0.4") +
        valueElement(QStringLiteral("frameoffset"), QStringLiteral("constantValueFloat2"), QStringLiteral("0.3 0.2"));
    // Drawing starts at node 95 and goes through 96 and 97 to 91, whose four outputs lead to 92
    // and from there to 93. Data 81 must stay ahead of 82: the sweep edits the first paramset in
    // the text, which has to be the brick. The three empty entries are there to receive the values
    // swept for their kinds.
    return QStringLiteral("<paramsGraphs><paramsGraph><name v=\"fxmap\"/><uid v=\"90\"/><rootnode v=\"95\"/>"
                          "<paramsGraphDatas>") +
           data(81, "paramset", brick) + data(82, "paramset", pattern("3", "0.6 0.6", "0.8")) +
           data(84, "addnode", {}) + data(85, "markov2", {}) + data(86, "markovn", {}) +
           QStringLiteral("</paramsGraphDatas><paramsGraphNodes>") + node(95, "addnode", 84, {{"output1", 96}}) +
           node(96, "markov2", 85, {{"output0", 97}, {"output1", 94}}) +
           node(97, "markovn", 86, {{"output0", 91}, {"output1", 94}}) +
           node(91, "paramset", 81, {{"output0", 92}, {"output1", 92}, {"output2", 92}, {"output3", 92}}) +
           node(92, "paramset", 81, {{"output0", 93}, {"output1", 93}, {"output2", 93}, {"output3", 93}}) +
           node(93, "paramset", 81, {}) + node(94, "paramset", 82, {}) +
           QStringLiteral("</paramsGraphNodes></paramsGraph></paramsGraphs>");
}

// The part of a filter that is not a plain parameter, as XML placed after its parameters. Array
// names and node types here must match the set names in NODES.md, or withCellValue finds nowhere
// to put a value and the parameter goes unswept.
const std::map<QString, QString>& filterStructures()
{
    // One instance for the whole run, as sweepGraph compares iterators taken from separate calls.
    static const std::map<QString, QString> structures = {
        {QStringLiteral("gradient"),
         QStringLiteral("<paramsArrays><paramsArray><name v=\"gradientrgba\"/><uid v=\"90\"/><paramsArrayCells>") +
             keyCell(91, QStringLiteral("0"),
                     valueElement(QStringLiteral("value"), QStringLiteral("constantValueFloat4"),
                                  QStringLiteral("1 0 0 1"))) +
             keyCell(92, QStringLiteral("0.5"),
                     valueElement(QStringLiteral("value"), QStringLiteral("constantValueFloat4"),
                                  QStringLiteral("0 1 0 1"))) +
             keyCell(93, QStringLiteral("1"),
                     valueElement(QStringLiteral("value"), QStringLiteral("constantValueFloat4"),
                                  QStringLiteral("0 0 1 1"))) +
             QStringLiteral("</paramsArrayCells></paramsArray></paramsArrays>")},
        {QStringLiteral("curve"),
         QStringLiteral("<paramsArrays><paramsArray><name v=\"curveluminance\"/><uid v=\"90\"/><paramsArrayCells>") +
             keyCell(
                 91, QStringLiteral("0 0.2"),
                 valueElement(QStringLiteral("left"), QStringLiteral("constantValueFloat2"), QStringLiteral("0 0.2")),
                 valueElement(QStringLiteral("right"), QStringLiteral("constantValueFloat2"),
                              QStringLiteral("0.3 0.2"))) +
             keyCell(
                 92, QStringLiteral("1 0.9"),
                 valueElement(QStringLiteral("left"), QStringLiteral("constantValueFloat2"), QStringLiteral("0.7 0.9")),
                 valueElement(QStringLiteral("right"), QStringLiteral("constantValueFloat2"),
                              QStringLiteral("1 0.9"))) +
             QStringLiteral("</paramsArrayCells></paramsArray></paramsArrays>")},
        {QStringLiteral("fxmaps"), fxMapTree()},
    };
    return structures;
}

// Parameters that leave these renders as they are, with the condition under which NODES.md
// says they act ("<filter>.<parameter>", or with "=<value>" for one value).
const std::map<QString, const char*>& documentedConditions()
{
    // An entry reverses the test's expectation: the render must then equal the defaults'. An entry
    // whose parameter does start to act in these graphs therefore fails, as does one whose reason
    // the sweep never meets. The texts double as the record of what was met, so entries with the
    // same text are met together.
    static const std::map<QString, const char*> conditions = {
        {QStringLiteral("*.colorswitch"), "the output's comptype decides between colour and grey"},
        {QStringLiteral("curve.exposecurve"), "acts only while input1 is not linked"},
        {QStringLiteral("*.addressingrepeat"), "acts on input values outside 0 to 1 only"},
        {QStringLiteral("gradient.smoothness"), "read only with interpmode 2 (Bezier)"},
        {QStringLiteral("grayscaleconversion.mattelevel"), "read only with alphamult 1"},
        {QStringLiteral("levels.clampinterm"), "acts only where the input levels take values outside 0 to 1"},
        {QStringLiteral("transformation.manualmiplevel"), "read only with mipmapmode 1 (Manual)"},
        {QStringLiteral("transformation.mattecolor"), "the background only where tiling is off"},
        {QStringLiteral("gradient.gradientrgba.midpoint"), "read only with interpmode 1 (Smooth)"},
        {QStringLiteral("curve.curveluminance.isLocked"), "an editor's state: the render reads the handles"},
        {QStringLiteral("curve.curveluminance.left"), "the first point's left handle leads to no segment"},
        {QStringLiteral("curve.curveluminance.isLeftBroken"), "the first point's left handle leads to no segment"},
        {QStringLiteral("fxmaps.paramset.randomseed"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.paramset.randominherited"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.markov2.randomseed"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.markov2.randominherited"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.markovn.randomseed"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.markovn.randominherited"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.addnode.randomseed"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.addnode.randominherited"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("fxmaps.randomseed"), "acts through the random functions of the FX-map's values"},
        {QStringLiteral("blur.pixelratio"), "acts only on an output that is not square"},
        {QStringLiteral("fxmaps.paramset.imageindex"), "Input Image patterns only"},
        {QStringLiteral("fxmaps.paramset.imagepremul"), "Input Image patterns only"},
        {QStringLiteral("fxmaps.paramset.imagefiltering"), "Input Image patterns only"},
    };
    return conditions;
}

// Looks from the narrowest key to the widest: one value, the parameter, then the parameter on any
// filter. For "gradient" and "gradientrgba.midpoint=0.2" it tries
// "gradient.gradientrgba.midpoint=0.2", then "gradient.gradientrgba.midpoint", which is listed.
// Null means that the value has to change the render.
const char* conditionOf(const QString& filter, const QString& label)
{
    // Text before the first equals sign; for a cell label this still includes the set name, as the
    // keys do.
    const QString parameter = label.section(QLatin1Char('='), 0, 0);
    for (const QString& key :
         {filter + QLatin1Char('.') + label, filter + QLatin1Char('.') + parameter, QStringLiteral("*.") + parameter})
        if (const auto found = documentedConditions().find(key); found != documentedConditions().end())
            return found->second;
    return nullptr;
}

// The filters each base parameter acts on, as its row of NODES.md names them (the output size
// and format on one filter for all).
const std::map<QString, std::vector<QString>>& baseParameterUsers()
{
    // Base parameters are swept through this table, not on every filter, so a row that NODES.md
    // gains among them needs an entry here to take part.
    static const std::map<QString, std::vector<QString>> users = {
        {QStringLiteral("pixelsize"),
         {QStringLiteral("blur"), QStringLiteral("sharpen"), QStringLiteral("motionblur"),
          QStringLiteral("dirmotionblur"), QStringLiteral("warp"), QStringLiteral("directionalwarp"),
          QStringLiteral("emboss"), QStringLiteral("normal"), QStringLiteral("distance")}},
        {QStringLiteral("tiling"),
         {QStringLiteral("blur"), QStringLiteral("transformation"), QStringLiteral("fxmaps"), QStringLiteral("text")}},
        {QStringLiteral("pixelratio"), {QStringLiteral("blur")}},
        {QStringLiteral("randomseed"), {QStringLiteral("fxmaps")}},
        {QStringLiteral("outputsize"), {QStringLiteral("blur")}},
        {QStringLiteral("format"), {QStringLiteral("blur")}},
    };
    return users;
}

// The filters no image render shows, or whose values are function graphs.
const std::set<QString> unswept = {QStringLiteral("passthrough"), QStringLiteral("valueprocessor"),
                                   QStringLiteral("pixelprocessor")};

// Where a set's swept value goes in the filter's structure: the first FX-map values of that
// kind, the first key or point of a cell set; null where the structure holds none.
std::optional<qsizetype> cellParameters(const QString& structure, const QString& set)
{
    // FX-map values are tried first, then an array of that name. The returned position is just
    // inside the opening parameters tag, ready for an insertion.
    qsizetype at = structure.indexOf(QStringLiteral("<type v=\"%1\"/><parameters>").arg(set));
    if (at < 0)
        at = structure.indexOf(QStringLiteral("<paramsArray><name v=\"%1\"/>").arg(set));
    if (at < 0)
        return std::nullopt;
    // For an array this search runs on from the array's name into its first cell. The one
    // subtracted is the terminating null that sizeof counts.
    return structure.indexOf(QStringLiteral("<parameters>"), at) + qsizetype(sizeof("<parameters>") - 1);
}

// The structure with the value element in place of the set's parameter of that name; null when
// the set is not there or already holds that value.
std::optional<QString> withCellValue(const QString& structure, const QString& set, const QString& name,
                                     const QString& element)
{
    const std::optional<qsizetype> at = cellParameters(structure, set);
    if (!at)
        return std::nullopt;
    // Parameters elements are not nested in these structures, so the first closing tag belongs to
    // the opening one just found.
    const qsizetype end = structure.indexOf(QStringLiteral("</parameters>"), *at);
    QString parameters = structure.mid(*at, end - *at);
    // The same element is already in the defaults' structure, so the variant would draw the same
    // image and be judged a failure. The brick has patterntype 9, for example, so a listed code 9
    // is passed over here.
    if (parameters.contains(element))
        return std::nullopt;
    // The lazy match ends at the first closing tag; a greedy one would also remove the parameters
    // that follow. The name is escaped because it is put into a pattern.
    const QRegularExpression existing(
        QStringLiteral("<parameter><name v=\"%1\"/>.*?</parameter>").arg(QRegularExpression::escape(name)));
    parameters.remove(existing);
    // The old element is gone by now, so the name occurs once in the set. A parameter the
    // structure did not hold is simply added.
    return structure.left(*at) + element + parameters + structure.mid(end);
}

// Writes the filter under test with its links, fixed settings, swept element and structure. Its
// output uid is uid * 10 + 1, a rule that sweepGraph repeats when it connects the bridge, so the
// two must change together.
QString compNode(int uid, const DocFilter& filter, const QString& swept, const QString& parameters,
                 const QString& structure)
{
    // Inputs: the colour pattern (its grey as its alpha), then a uniform of alpha 0.6; grey-only
    // inputs the pattern's grey.
    QString links;
    int colourInputs = 0;
    for (const DocParameter& input : filter.inputs) {
        // Numeric inputs are left unlinked, and so are opacity and inputpattern, which means the
        // filter runs without an image there.
        if (input.type.contains(QStringLiteral("FLOAT")) || input.name == QStringLiteral("opacity") ||
            input.name == QStringLiteral("inputpattern"))
            continue;
        const bool greyOnly = !input.type.contains(QStringLiteral("COLOR"));
        // The result is the uid of a source node in sweepGraph. The counter moves for colour
        // inputs alone, so a filter with inputs of colour, colour and grey gets nodes 4, 2 and 3,
        // wherever the grey one stands.
        const int source = greyOnly ? 3 : (colourInputs++ == 0 ? 4 : 2);
        // Source outputs follow the same numbering as the filter nodes: source 4 is read through
        // output 41.
        links += QStringLiteral("<connection><identifier v=\"%1\"/><connRef v=\"%2\"/><connRefOutput v=\"%3\"/>"
                                "</connection>")
                     .arg(input.name)
                     .arg(source)
                     .arg(source * 10 + 1);
    }
    QString settings;
    if (const auto found = filterSettings().find(filter.identifier); found != filterSettings().end())
        for (const auto& [name, element] : found->second)
            if (name != swept)
                settings += element;

    // The comptype is 1 for a colour output and 2 for a grey one, taken from the documented output
    // and not from the inputs linked above.
    return QStringLiteral("<compNode><uid v=\"%1\"/><connections>%2</connections><compOutputs><compOutput><uid "
                          "v=\"%3\"/><comptype v=\"%4\"/></compOutput></compOutputs><compImplementation>"
                          "<compFilter><filter v=\"%5\"/><parameters>%6%7</parameters>%8</compFilter>"
                          "</compImplementation></compNode>")
        .arg(uid)
        .arg(links)
        .arg(uid * 10 + 1)
        .arg(filter.colour ? 1 : 2)
        .arg(filter.identifier, settings, parameters, structure);
}

// One graph per filter: its node at its defaults ("defaults") and once per other value, each
// an output named by its number; the labels by output.
QString sweepGraph(const DocFilter& filter, const DocFilter& base, std::vector<QString>& labels)
{
    // Four sources shared by the variants of the graph: the bitmap (1), a uniform colour (2), the
    // bitmap in grey (3) and the bitmap with that grey as alpha (4). Their uids are the numbers
    // compNode chooses from.
    QString nodes =
        QStringLiteral(
            "<compNode><uid v=\"1\"/><compOutputs><compOutput><uid v=\"11\"/><comptype v=\"1\"/></compOutput>"
            "</compOutputs><compImplementation><compFilter><filter v=\"bitmap\"/><parameters>%1</parameters>"
            "</compFilter></compImplementation></compNode>"
            "<compNode><uid v=\"2\"/><compOutputs><compOutput><uid v=\"21\"/><comptype v=\"1\"/></compOutput>"
            "</compOutputs><compImplementation><compFilter><filter v=\"uniform\"/><parameters>%2</parameters>"
            "</compFilter></compImplementation></compNode>"
            "<compNode><uid v=\"3\"/><connections><connection><identifier v=\"input1\"/><connRef v=\"1\"/>"
            "<connRefOutput v=\"11\"/></connection></connections><compOutputs><compOutput><uid v=\"31\"/><comptype "
            "v=\"2\"/></compOutput></compOutputs><compImplementation><compFilter><filter "
            "v=\"grayscaleconversion\"/><parameters/></compFilter></compImplementation></compNode>"
            "<compNode><uid v=\"4\"/><connections><connection><identifier v=\"input1\"/><connRef v=\"1\"/>"
            "<connRefOutput v=\"11\"/></connection><connection><identifier v=\"input2\"/><connRef v=\"3\"/>"
            "<connRefOutput v=\"31\"/></connection></connections><compOutputs><compOutput><uid v=\"41\"/><comptype "
            "v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter><filter v=\"shuffle\"/><parameters>"
            "<parameter><name v=\"channelalpha\"/><paramValue><constantValueInt1 v=\"4\"/></paramValue></parameter>"
            "</parameters></compFilter></compImplementation></compNode>")
            .arg(valueElement(QStringLiteral("bitmapresourcepath"), QStringLiteral("constantValueString"),
                              QStringLiteral("pkg:///pattern")),
                 valueElement(QStringLiteral("outputcolor"), QStringLiteral("constantValueFloat4"),
                              QStringLiteral("0.2 0.5 0.8 0.6")));
    // One render of the filter. A variant and its label are appended together, because the index i
    // ties variants[i], labels[i] and the output "out" + i to each other.
    struct Variant
    {
        QString swept;      // the filter parameter given another value, if it is one
        QString parameters; // its element
        QString structure;  // the cells and FX-map of the filter
    };
    const auto found = filterStructures().find(filter.identifier);
    // Filters without arrays or an FX-map get an empty string, for which withCellValue returns
    // null.
    const QString structure = found == filterStructures().end() ? QString() : found->second;
    labels = {QStringLiteral("defaults")};
    // The unchanged node comes first and so becomes out0, the image the test compares the others
    // with.
    std::vector<Variant> variants{{QString(), QString(), structure}};
    for (const DocParameter& parameter : filter.values)
        for (const auto& [label, element] : otherValues(parameter, filter.colour)) {
            labels.push_back(label);
            variants.push_back({parameter.name, element, structure});
        }
    for (const DocParameter& parameter : base.values) {
        // A parameter missing from the table, or one that does not name this filter, adds no
        // variant here.
        const auto users = baseParameterUsers().find(parameter.name);
        if (users == baseParameterUsers().end() ||
            std::find(users->second.begin(), users->second.end(), filter.identifier) == users->second.end())
            continue;
        for (const auto& [label, element] : otherValues(parameter, filter.colour)) {
            labels.push_back(label);
            // Set, not relative to the graph's.
            QString absolute = element;
            // Placed between the name and the value by matching the text valueElement writes; if
            // that spelling changed, the replacement would silently do nothing. The copy is needed
            // because replace edits the string in place.
            variants.push_back({parameter.name,
                                absolute.replace(QStringLiteral("\"/><paramValue>"),
                                                 QStringLiteral("\"/><relativeTo v=\"0\"/><paramValue>")),
                                structure});
        }
    }
    for (const auto& [set, parameters] : filter.cells)
        for (const DocParameter& parameter : parameters)
            for (const auto& [label, element] : otherValues(parameter, filter.colour))
                if (const std::optional<QString> changed = withCellValue(structure, set, parameter.name, element)) {
                    // The set name in front makes the label match keys such as
                    // "fxmaps.paramset.imageindex". When withCellValue gives null, neither label
                    // nor variant is added, and the two lists stay aligned.
                    labels.push_back(set + QLatin1Char('.') + label);
                    // The value already sits inside the structure, so there is no element to add
                    // and no setting to leave out.
                    variants.push_back({QString(), QString(), *changed});
                }
    QString outputs, roots;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        // The kinds of uid start far apart. For i = 3 the filter node is 103 with output 1031, its
        // bridge is 5003 and the graph output is 6003.
        const int uid = 100 + int(i);
        nodes += compNode(uid, filter, variants[i].swept, variants[i].parameters, variants[i].structure);
        // The bridge joins a node's output to a graph output; the uid it names must be the one
        // declared in the graph outputs below.
        nodes += QStringLiteral("<compNode><uid v=\"%1\"/><connections><connection><identifier v=\"inputNodeOutput\"/>"
                                "<connRef v=\"%2\"/><connRefOutput v=\"%3\"/></connection></connections>"
                                "<compImplementation><compOutputBridge><output v=\"%4\"/></compOutputBridge>"
                                "</compImplementation></compNode>")
                     .arg(5000 + i)
                     .arg(uid)
                     .arg(uid * 10 + 1)
                     .arg(6000 + i);
        outputs += QStringLiteral("<graphoutput><identifier v=\"out%1\"/><uid v=\"%2\"/><usages><usage><components "
                                  "v=\"RGBA\"/><name v=\"out%1\"/></usage></usages></graphoutput>")
                       .arg(i)
                       .arg(6000 + i);
        // The root lists the same output uids again, so an output needs its bridge, its
        // declaration and this entry.
        roots += QStringLiteral("<rootOutput><output v=\"%1\"/><format v=\"0\"/><usertag v=\"\"/></rootOutput>")
                     .arg(6000 + i);
    }
    // The graph is named after the filter, which is the name the test passes when it asks for a
    // render.
    return QStringLiteral("<graph><identifier v=\"%1\"/><uid v=\"1\"/><paraminputs/><graphOutputs>%2</graphOutputs>"
                          "<compNodes>%3</compNodes><baseParameters>%4</baseParameters><root><rootOutputs>%5"
                          "</rootOutputs></root></graph>")
        .arg(filter.identifier, outputs, nodes,
             QStringLiteral("<parameter><name v=\"outputsize\"/><relativeTo v=\"0\"/><paramValue><constantValueInt2 "
                            "v=\"6 6\"/></paramValue></parameter>"),
             roots);
}

bool writeSweepPackage(const QString& path, const QString& graphs)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The stream is a temporary, destroyed at the end of this statement, so its buffer is flushed
    // while the file is still open.
    QTextStream(&file)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><identifier v=\"sweep\"/><formatVersion "
           "v=\"1.1.0.202501\"/><updaterVersion v=\"1.1.0.202501\"/><fileUID v=\"{sweep}\"/><versionUID v=\"1\"/>"
           "<dependencies/><content>"
           "<resource><identifier v=\"pattern\"/><uid v=\"10\"/><type v=\"bitmap\"/><format v=\"png\"/><filepath "
           "v=\"resources/spatial-pattern.png\"/><colorSpace v=\"sRGB\"/></resource>"
           "<resource><identifier v=\"shapes\"/><uid v=\"11\"/><type v=\"svg\"/><format v=\"svg\"/><filepath "
           "v=\"resources/svg-shapes.svg\"/></resource>"
           "<resource><identifier v=\"face\"/><uid v=\"12\"/><type v=\"font\"/><format v=\"ttf\"/><filepath "
           "v=\"resources/text-face.ttf\"/></resource>"
        << graphs << "</content></package>\n";
    return true;
}

// The bool goes unchanged to GraphRenders, so the whole sweep runs once for each of its two
// settings.
class ParameterSweep : public testing::TestWithParam<bool>
{};

// Gives the two runs readable names in the test list: "native" for false, "programs" for true.
INSTANTIATE_TEST_SUITE_P(Forms, ParameterSweep, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "programs" : "native"; });

// Builds one package with a graph per filter, then compares each numbered output with out0 of the
// same graph. Which result is right depends on conditionOf: normally the pixels must differ, under
// a listed condition they must be the same.
TEST_P(ParameterSweep, EveryDocumentedParameterChangesTheRenderWhereItActs)
{
    const std::vector<DocFilter> filters = documentedFilters();
    // Also catches an unreadable document or changed headings, for which the parser returns few
    // entries or none and the loops below would pass without comparing anything.
    ASSERT_GT(filters.size(), 20u) << "the compositing filters of examples/NODES.md";
    GraphRenders renders(GetParam());
    std::map<QString, std::vector<QString>> labels;
    QString graphs;
    const auto base = std::find_if(filters.begin(), filters.end(),
                                   [](const DocFilter& filter) { return filter.identifier == baseParameters; });
    // Must stop the test here, as the iterator is dereferenced in the loop that follows.
    ASSERT_NE(base, filters.end()) << "the base parameters of examples/NODES.md";
    for (const DocFilter& filter : filters)
        if (!unswept.count(filter.identifier) && filter.identifier != baseParameters)
            graphs += sweepGraph(filter, *base, labels[filter.identifier]);
    const QString package = QStringLiteral("sweep.qlm");
    // Written under the root of the renders object and later asked for by its bare file name.
    ASSERT_TRUE(writeSweepPackage(QDir(renders.root()).filePath(package), graphs));
    std::set<QString> conditionsMet;
    int swept = 0;
    for (const auto& [filter, names] : labels) {
        // Without this image there is nothing to compare with, and it is dereferenced below, so
        // its absence ends the test instead of adding one failure.
        const RenderedImage defaults = renders.output(package, filter, QStringLiteral("out0"));
        ASSERT_TRUE(defaults) << filter.toStdString();
        // Starts at 1 because label 0 is the defaults themselves.
        for (std::size_t i = 1; i < names.size(); ++i) {
            // Adds the filter and the label to any failure below, since the comparisons themselves
            // name neither.
            SCOPED_TRACE((filter + QStringLiteral(" ") + names[i]).toStdString());
            const RenderedImage changed = renders.output(package, filter, QStringLiteral("out%1").arg(i));
            ASSERT_TRUE(changed);
            ++swept;
            // Outside the condition under which it acts, a parameter changes nothing.
            if (const char* condition = conditionOf(filter, names[i])) {
                // Recorded before the comparison, so a condition counts as met even when its
                // expectation fails and is not reported a second time at the end.
                conditionsMet.insert(QString::fromLatin1(condition));
                EXPECT_TRUE(samePixels(*defaults, *changed)) << "acts where NODES.md says it " << condition;
                continue;
            }
            // An expectation, not an assertion, so that one run lists all the parameters without
            // effect and does not stop at the first.
            EXPECT_FALSE(samePixels(*defaults, *changed)) << "renders as at its defaults";
        }
    }
    // Guards against tables whose rows no longer parse: the filters would still be found by their
    // headings, but hardly any values would be swept.
    EXPECT_GT(swept, 100);
    // Each condition stands for a parameter the sweep met.
    for (const auto& [parameter, condition] : documentedConditions())
        EXPECT_TRUE(conditionsMet.count(QString::fromLatin1(condition))) << parameter.toStdString();
}

} // namespace
