// psd-compose LAYOUT OUT.psd
// Builds a layered PSD document from a layout file, one directive per line ('#' starts a
// comment; file names are relative to the layout file's folder, images load through the codec
// manager):
//   merged FILE
//   size WIDTH_CM HEIGHT_CM
//   group NAME [in GROUP]
//   layer NAME FILE [mask FILE COMPONENT] [blend N] [opacity N] [in GROUP]
// Prints "<id> <name>" for every layer and group in the file's order and writes OUT through a
// temporary file in OUT's folder that replaces OUT only when the document was written.
// Exit 1 with one line naming the layout file's line, and no OUT, on any problem.
#include "ImageCodecs.h"

#include "image/psd/PSDWriter.h"
#include "image/codecs/SurfaceCodecManager.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>
#include <iostream>
#include <limits>
#include <optional>

using Zelk::PSD::PSDWriter;
using Zelk::Surfaces::Surface;

namespace {

constexpr const char* usageText = "usage: psd-compose LAYOUT OUT.psd\n";

// Thrown for a problem in a layout line. main catches it and puts the file name and line number in
// front, so the text itself carries neither.
struct LayoutError
{
    QString message;
};

// Turns the layout's lines into calls on one PSDWriter. apply() takes the lines in file order,
// since a group must exist before another line names it, and write() comes last. A LayoutError can
// leave the writer half filled, so the run stops there.
class Composer
{
public:
    explicit Composer(const QDir& base) : mBase(base) {}

    void apply(const QStringList& words);
    bool write(const QString& path);

private:
    std::shared_ptr<Surface> image(const QString& file) const;
    uint16_t groupId(const QString& name) const;
    void place(uint16_t id, const QString& name);
    // A setting the writer refused for the placed layer or group.
    static void took(bool set, const QString& name);

    QDir mBase;
    PSDWriter mWriter;
    QHash<QString, uint16_t> mGroups;
};

// The limit follows T unless the caller gives a lower one, so the cast at the end cannot cut the
// value: opacity 300 is refused against 255 instead of turning into 44.
template <typename T>
T number(const QString& text, const char* what, T max = std::numeric_limits<T>::max())
{
    bool ok = false;
    // Base 0 reads the C prefixes: "0x10" is 16 and "010" is 8.
    const qulonglong value = text.toULongLong(&ok, 0);
    if (!ok || value > max)
        throw LayoutError{QStringLiteral("%1 '%2' is not a number from 0 to %3")
                            .arg(QLatin1String(what), text)
                            .arg(qulonglong(max))};
    return T(value);
}

float centimetres(const QString& text)
{
    bool ok = false;
    const float value = text.toFloat(&ok);
    // toFloat accepts "inf" and "nan" as numbers, so a successful parse is not enough.
    if (!ok || !std::isfinite(value))
        throw LayoutError{QStringLiteral("size '%1' is not a finite number").arg(text)};
    return value;
}

// The count includes the directive itself: "size 10 15" has the 3 words it needs. It must run
// before the words are indexed, as merged and size have no other length check.
void expectArguments(const QStringList& words, qsizetype count, const char* usage)
{
    if (words.size() < count)
        throw LayoutError{QStringLiteral("usage: %1").arg(QLatin1String(usage))};
}

std::shared_ptr<Surface> Composer::image(const QString& file) const
{
    const QString path = mBase.filePath(file);
    auto surface = Zelk::Image::Codec::SurfaceCodecManager::instance()->load(path, nullptr);
    if (!surface)
        throw LayoutError{QStringLiteral("cannot load '%1'").arg(file)};
    return surface;
}

uint16_t Composer::groupId(const QString& name) const
{
    const auto found = mGroups.find(name);
    if (found == mGroups.end())
        throw LayoutError{QStringLiteral("unknown group '%1'").arg(name)};
    return *found;
}

void Composer::took(bool set, const QString& name)
{
    if (!set)
        throw LayoutError{QStringLiteral("the document refuses a setting of '%1'").arg(name)};
}

void Composer::place(uint16_t id, const QString& name)
{
    // An id of 0 is taken as the writer's refusal. A valid id is printed at once, which gives the
    // output the order of the file.
    if (id == 0)
        throw LayoutError{QStringLiteral("the document takes no layer '%1'").arg(name)};
    std::cout << id << ' ' << name.toStdString() << '\n';
}

void Composer::apply(const QStringList& words)
{
    const QString& directive = words[0];
    if (directive == QLatin1String("merged")) {
        expectArguments(words, 2, "merged FILE");
        mWriter.setMergedImage(image(words[1]));
    } else if (directive == QLatin1String("size")) {
        expectArguments(words, 3, "size WIDTH_CM HEIGHT_CM");
        mWriter.setPhysicalSize(centimetres(words[1]), centimetres(words[2]));
    } else if (directive == QLatin1String("group")) {
        expectArguments(words, 2, "group NAME [in GROUP]");
        const bool nested = words.size() == 4 && words[2] == QLatin1String("in");
        if (words.size() != 2 && !nested)
            throw LayoutError{QStringLiteral("usage: group NAME [in GROUP]")};
        // Looked up before the new group is added, so an unknown parent stops the run before an id
        // is printed, and "group a in a" can only mean an earlier a.
        const uint16_t parent = nested ? groupId(words[3]) : 0;
        const uint16_t id = mWriter.addGroup(words[1]);
        place(id, words[1]);
        if (nested)
            took(mWriter.setLayerGroupId(id, parent), words[1]);
        // insert replaces an earlier entry, so after a second group of the same name later lines
        // refer to the newer one.
        mGroups.insert(words[1], id);
    } else if (directive == QLatin1String("layer")) {
        expectArguments(words, 3, "layer NAME FILE [mask FILE COMPONENT] [blend N] [opacity N] [in GROUP]");
        const auto pixels = image(words[2]);
        std::shared_ptr<Surface> mask;
        uint32_t component = 3;
        // Empty means the option was not given, which differs from a given 0: "opacity 0" is still
        // passed to the writer.
        std::optional<uint32_t> blend;
        std::optional<uint8_t> opacity;
        std::optional<uint16_t> group;
        // i stands on an option word and needs counts the arguments after it. With "layer a a.png
        // mask m.png 3 opacity 128" i goes 3, 6, 8 and the loop ends. Without the 128 there are 7
        // words, 6 + 1 reaches that count, and the line is refused before words[7] is read.
        for (qsizetype i = 3; i < words.size();) {
            const QString& option = words[i];
            const qsizetype needs = option == QLatin1String("mask") ? 2 : 1;
            if (i + needs >= words.size())
                throw LayoutError{QStringLiteral("'%1' needs %2 argument(s)").arg(option).arg(needs)};
            if (option == QLatin1String("mask")) {
                mask = image(words[i + 1]);
                component = number<uint32_t>(words[i + 2], "component");
            } else if (option == QLatin1String("blend")) {
                // Only the known modes: the writer would store any other number as "pass".
                blend = number<uint32_t>(words[i + 1], "blend mode", uint32_t(Zelk::PSD::BlendMode::Luminosity));
            } else if (option == QLatin1String("opacity")) {
                opacity = number<uint8_t>(words[i + 1], "opacity");
            } else if (option == QLatin1String("in")) {
                group = groupId(words[i + 1]);
            } else {
                throw LayoutError{QStringLiteral("unknown layer option '%1'").arg(option)};
            }
            i += needs + 1;
        }
        // The options are parsed and the images loaded by now, so a mistake in the line throws
        // before the layer exists or its id is printed.
        const uint16_t id = mWriter.addLayer(words[1]);
        place(id, words[1]);
        took(mWriter.setLayerImage(id, pixels), words[1]);
        if (mask)
            took(mWriter.setLayerMask(id, mask, component), words[1]);
        if (blend)
            took(mWriter.setLayerBlendMode(id, Zelk::PSD::BlendMode(*blend)), words[1]);
        if (opacity)
            took(mWriter.setLayerOpacity(id, *opacity), words[1]);
        if (group)
            took(mWriter.setLayerGroupId(id, *group), words[1]);
    } else {
        throw LayoutError{QStringLiteral("unknown directive '%1'").arg(directive)};
    }
}

bool Composer::write(const QString& path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!mWriter.write(file)) {
        // Nothing is committed on this path, so the temporary file is dropped and an OUT from an
        // earlier run stays as it was.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int fail(const QString& message)
{
    return reportFailure("psd-compose", message);
}

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() != 2)
        return fail(QString::fromLatin1(usageText).trimmed());
    const QString layoutPath = arguments[0], out = arguments[1];
    QFile layout(layoutPath);
    if (!layout.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read '%1'").arg(layoutPath));
    silenceLibraryMessages();
    registerImageCodecs();

    Composer composer(QFileInfo(layoutPath).absoluteDir());
    QTextStream lines(&layout);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Blank and comment lines count too, so the number in an error matches the line in an editor.
    for (int number = 1; !lines.atEnd(); ++number) {
        const QString line = lines.readLine();
        // Without a '#', indexOf gives -1 and left(-1) returns the whole line. The cut comes
        // before the split, so names can hold neither '#' nor white space.
        const QStringList words = line.left(line.indexOf(QLatin1Char('#'))).split(space, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        try {
            composer.apply(words);
        } catch (const LayoutError& error) {
            return fail(QStringLiteral("%1:%2: %3").arg(layoutPath).arg(number).arg(error.message));
        }
    }
    if (!composer.write(out))
        return fail(QStringLiteral("the document could not be written to '%1'").arg(out));
    return 0;
}
