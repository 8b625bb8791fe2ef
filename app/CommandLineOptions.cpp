#include "app/CommandLineOptions.h"

#include <QObject>
#include <QStringDecoder>
#include <QStringList>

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

} // namespace

QCommandLineOption addMdlRootDirOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("mdl-root-dir")},
                         QObject::tr("Path to directory that contains MDL files."));
}

QCommandLineOption addOutputDirOption(QCommandLineParser& parser, const QString& description)
{
    return addValueOption(parser, {QStringLiteral("od"), QStringLiteral("output-dir")},
                         description.isEmpty() ? QObject::tr("Output directory where the files will be saved (default: the current folder)")
                                               : description);
}

QCommandLineOption addQlmAliasOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("qlm-alias")},
                         QObject::tr("Add an alias definition. (<alias>://<path>)"));
}

QCommandLineOption addQlmEngineOption(QCommandLineParser& parser, const QString& defaultEngineId)
{
    return addValueOption(parser, {QStringLiteral("qlm-engine")},
                         QObject::tr("Set the QLM engine (default: '%1')").arg(defaultEngineId),
                         QObject::tr("engineId"));
}

QCommandLineOption addQlmLibraryOption(QCommandLineParser& parser)
{
    return addValueOption(parser, {QStringLiteral("qlm-library")}, QObject::tr("The QLM library path"));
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

void printHelp(const QCommandLineParser& parser, const QString& actionName)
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
    if (!actionName.isEmpty() && !lines.isEmpty()) {
        const qsizetype options = lines.front().indexOf(QLatin1String(" [options]"));
        if (options > 0)
            lines.front().insert(options, QLatin1Char(' ') + actionName);
    }
    const std::string text = lines.join(QLatin1Char('\n')).toStdString();
    std::fwrite(text.data(), 1, text.size(), stdout);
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

QString firstNonUtf8Argument(int argc, const char* const argv[])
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
    return {};
}

qsizetype firstPositionalIndex(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            return i + 1 < arguments.size() ? i + 1 : -1;
        if (argument == QLatin1String("--sdk-library"))
            ++i;
        else if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            return i;
    }
    return -1;
}

QStringList commandLineSlips(const QCommandLineParser& parser, const QStringList& arguments)
{
    QStringList slips;
    const QStringList found = parser.optionNames();
    const QStringList unknown = parser.unknownOptionNames();
    // Options end at "--"; the program's name comes first.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        const QString& argument = arguments[i];
        if (argument.size() < 3 || argument[0] != QLatin1Char('-') || argument[1] == QLatin1Char('-'))
            continue;
        const QString word = argument.mid(1).section(QLatin1Char('='), 0, 0);
        // A word the parser took as a value is none of its options.
        if (found.contains(word))
            slips << QStringLiteral("Unknown option '-%1': did you mean '--%1'?").arg(word);
        else if (unknown.contains(word))
            slips << QStringLiteral("Unknown option '-%1'").arg(word);
    }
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
    return slips;
}

} // namespace Vornik
