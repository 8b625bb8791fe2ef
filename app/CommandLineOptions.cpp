#include "app/CommandLineOptions.h"

#include "app/NameHints.h"

#include <QFileInfo>
#include <QObject>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>

namespace Vornik {

namespace {

QCommandLineOption addValueOption(QCommandLineParser& parser, const QStringList& names, const QString& description,
                                  const QString& valueName = QObject::tr("path"),
                                  QCommandLineOption::Flags flags = {})
{
    QCommandLineOption option(names, description, valueName, QString());
    option.setFlags(flags);
    parser.addOption(option);
    return option;
}

// Options that collect a list: each repetition adds a value.
bool isRepeatableOption(const QString& name)
{
    static const QStringList repeatable{QStringLiteral("mdl-root-dir"), QStringLiteral("qlm-alias"),
                                        QStringLiteral("module-path"), QStringLiteral("manifest-entry"),
                                        QStringLiteral("me")};
    return repeatable.contains(name);
}

// The lines of the help's option and argument lists: those after "Options:" or "Arguments:"
// up to the next blank line.
QList<QString*> listLines(QStringList& lines)
{
    QList<QString*> listed;
    bool inList = false;
    for (QString& line : lines) {
        const bool heading = line == QLatin1String("Options:") || line == QLatin1String("Arguments:");
        inList = heading || (inList && !line.isEmpty());
        if (inList && !heading)
            listed << &line;
    }
    return listed;
}

// The parser puts one blank only between the longest name of its option and argument lists
// and that name's description, so that the two run together. When it does, the descriptions
// of both lists move one column right, and every name has two blanks after it.
void widenNameColumn(QStringList& lines)
{
    const QList<QString*> listed = listLines(lines);
    // The descriptions' column: where each line but the tight one has its first run of two
    // blanks or more past the indent end.
    qsizetype column = 0;
    for (const QString* line : listed) {
        qsizetype start = line->indexOf(QLatin1String("  "), 2);
        if (start < 0)
            continue;
        while (start < line->size() && line->at(start) == QLatin1Char(' '))
            ++start;
        column = std::max(column, start);
    }
    const auto tight = [column](const QString* line) { return line->size() >= column && line->at(column - 2) != QLatin1Char(' '); };
    if (column < 3 || std::none_of(listed.begin(), listed.end(), tight))
        return;
    for (QString* line : listed)
        if (line->size() >= column)
            line->insert(column - 1, QLatin1Char(' '));
}

} // namespace

QCommandLineOption addMdlRootDirOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("mdl-root-dir")},
                         QObject::tr("A folder that holds MDL modules (repeatable)"));
}

QCommandLineOption addOutputDirOption(QCommandLineParser& parser, const QString& description)
{
    return addValueOption(parser, {QStringLiteral("od"), QStringLiteral("output-dir")},
                         description.isEmpty() ? QObject::tr("The output folder, made when missing (default: the current folder)")
                                               : description);
}

QCommandLineOption addQlmAliasOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("qlm-alias")},
                         QObject::tr("Make <alias>://... URLs resolve below a folder, given as <alias>://<path> (repeatable)"));
}

QCommandLineOption addQlmEngineOption(QCommandLineParser& parser, const QString& defaultEngineId)
{
    return addValueOption(parser, {QStringLiteral("qlm-engine")},
                         QObject::tr("The QLM engine, by identifier or plug-in path (default: %1)").arg(defaultEngineId),
                         QObject::tr("engineId"));
}

QCommandLineOption addQlmLibraryOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("qlm-library")}, QObject::tr("The folder of the QLM library (qlm://<package> references)"));
}

QCommandLineOption addSdkLibraryOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("sdk-library")},
                          QObject::tr("Path to the iRay/MDL SDK shared library to use."), QObject::tr("path"),
                          QCommandLineOption::HiddenFromHelp);
}

bool isHelpAsked(const QCommandLineParser& parser)
{
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
}

QString helpTextOf(const QCommandLineParser& parser)
{
    QStringList lines = parser.helpText().split(QLatin1Char('\n'));
    // The "--help-all" line and the lines its text wraps onto.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].trimmed().startsWith(QLatin1String("--help-all ")))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && lines[end].startsWith(QLatin1Char(' ')) && !lines[end].trimmed().startsWith(QLatin1Char('-')))
            ++end;
        lines.remove(i, end - i);
        break;
    }
    widenNameColumn(lines);
    return lines.join(QLatin1Char('\n'));
}

void printHelp(const QCommandLineParser& parser, const QString& actionName)
{
    QString text = helpTextOf(parser);
    // The parser names the program by the path it was started by; every other help says "vornik".
    const QLatin1String usage("Usage: ");
    const qsizetype options = text.indexOf(QLatin1String(" [options]"));
    if (text.startsWith(usage) && options > 0 && options < text.indexOf(QLatin1Char('\n')))
        text.replace(usage.size(), options - usage.size(),
                     actionName.isEmpty() ? QStringLiteral("vornik") : QStringLiteral("vornik ") + actionName);
    const std::string bytes = text.toStdString();
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void printUsage()
{
    std::fputs("Usage: vornik <action> [positional argument] [options]\n", stdout);
    printActionsHint();
}

void printActionsHint()
{
    std::fputs("Run 'vornik --help' for the actions\n", stdout);
}

std::optional<QString> firstNonUtf8Argument(int argc, const char* const argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView bytes(argv[i]);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder knows of a bad byte once it has decoded the text.
        const QString decoded = utf8(bytes);
        if (!utf8.hasError())
            continue;
        QString shown;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7F)
                shown += QChar(byte);
            else
                shown += QStringLiteral("\\x") + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
        }
        return shown;
    }
    return std::nullopt;
}

std::optional<qsizetype> firstPositionalIndex(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            return i + 1 < arguments.size() ? std::optional(i + 1) : std::nullopt;
        if (argument == QLatin1String("--sdk-library"))
            ++i;
        else if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            return i;
    }
    return std::nullopt;
}

QString typedTopLevelOption(const QString& name, const QStringList& arguments)
{
    const QString longForm = QStringLiteral("--") + name;
    const bool typedLong = std::any_of(arguments.begin(), arguments.end(), [&longForm](const QString& argument) {
        return argument == longForm || argument.startsWith(longForm + QLatin1Char('='));
    });
    return name.size() == 1 && !typedLong ? QStringLiteral("-") + name : longForm;
}

QStringList declaredOptionNames(const QCommandLineParser& parser)
{
    // The parser lists only the options it found; its help names every option it shows, each
    // line "  -h, --help  <text>" or "  --od, --output-dir <path>  <text>".
    QStringList names;
    for (const QString& line : parser.helpText().split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!line.startsWith(QLatin1Char(' ')) || !trimmed.startsWith(QLatin1Char('-')))
            continue;
        for (QString name : trimmed.section(QStringLiteral("  "), 0, 0).split(QStringLiteral(", "))) {
            name = name.section(QLatin1Char(' '), 0, 0);
            while (name.startsWith(QLatin1Char('-')))
                name.remove(0, 1);
            if (!name.isEmpty())
                names << name;
        }
    }
    return names;
}

CommandLineSlips commandLineSlips(const QCommandLineParser& parser, const QStringList& arguments,
                                  const QStringList& hiddenOptions)
{
    CommandLineSlips result;
    QStringList& slips = result.lines;
    QStringList named;
    const QStringList found = parser.optionNames();
    const QStringList unknown = parser.unknownOptionNames();
    // Read from the help text at the first unknown option: the run of a well-formed command line
    // builds no help.
    QStringList declared;
    // Options end at "--"; the program's name comes first.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        const QString& argument = arguments[i];
        if (argument.size() < 2 || argument[0] != QLatin1Char('-'))
            continue;
        const bool doubleDash = argument[1] == QLatin1Char('-');
        const QString word = argument.mid(doubleDash ? 2 : 1).section(QLatin1Char('='), 0, 0);
        const QString typed = argument.section(QLatin1Char('='), 0, 0);
        // An option whose value is left out takes the next option as its value, and that
        // option's own value is then a stray positional argument.
        if (const QString next = i + 1 < arguments.size() ? arguments[i + 1] : QString();
            !argument.contains(QLatin1Char('=')) && next.size() > 1 && next[0] == QLatin1Char('-') &&
            found.contains(word) && !parser.values(word).isEmpty()) {
            if (declared.isEmpty())
                declared = declaredOptionNames(parser);
            const QString nextWord = next.mid(next[1] == QLatin1Char('-') ? 2 : 1).section(QLatin1Char('='), 0, 0);
            if (declared.contains(nextWord) || hiddenOptions.contains(nextWord)) {
                slips << QStringLiteral("Option '%1' wants a value: '%2' is an option")
                             .arg(typed, next.section(QLatin1Char('='), 0, 0));
                ++i;
                continue;
            }
        }
        // A word the parser took as a value is none of its options; one letter after one dash
        // is a short option as written.
        if (!doubleDash && word.size() > 1 && found.contains(word)) {
            slips << QStringLiteral("Unknown option '%1': did you mean '--%2'?").arg(typed, word);
            continue;
        }
        if (!unknown.contains(word))
            continue;
        if (declared.isEmpty())
            declared = declaredOptionNames(parser);
        // Every letter is one edit from every other: a one-letter name gets no guess.
        if (const QString meant = word.size() > 1 ? closestName(word, declared) : QString(); !meant.isEmpty())
            slips << QStringLiteral("Unknown option '%1': did you mean '--%2'?").arg(typed, meant);
        else
            slips << QStringLiteral("Unknown option '%1'").arg(typed);
        named << word;
    }
    result.everyUnknownNamed =
        std::all_of(unknown.begin(), unknown.end(), [&](const QString& name) { return named.contains(name); });
    QList<QStringList> reported;
    for (const QString& name : found) {
        if (isRepeatableOption(name))
            continue;
        QStringList values = parser.values(name);
        values.removeDuplicates();
        if (values.size() < 2 || reported.contains(values))
            continue;
        reported << values;
        slips << QStringLiteral("Option '--%1' is given more than once with different values: '%2'")
                     .arg(name, values.join(QStringLiteral("', '")));
    }
    return result;
}

std::optional<QString> folderOptionFault(const QCommandLineParser& parser)
{
    static const QStringList searched{QStringLiteral("mdl-root-dir"), QStringLiteral("qlm-library")};
    static const QStringList folderOptions = searched + QStringList{QStringLiteral("od"), QStringLiteral("output-dir")};
    for (const QString& name : parser.optionNames()) {
        if (!folderOptions.contains(name))
            continue;
        for (const QString& value : parser.values(name)) {
            if (value.isEmpty())
                return QStringLiteral("Option '--%1' is given an empty path: name a folder ('.' for the working folder)").arg(name);
            if (const QFileInfo info(value); searched.contains(name) && info.exists() && !info.isDir())
                return QStringLiteral("Option '--%1' names '%2', which is a file, not a folder").arg(name, value);
        }
    }
    return std::nullopt;
}

} // namespace Vornik
