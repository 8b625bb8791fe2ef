// A font file through the font database as the program meets one: installed in a font folder
// (the scan opens every face of a collection and reads its names) and given as a package's
// font (addFontFromData), each face found then measured with a text of every lookup path.
// Nothing may crash, read out of bounds or loop without bound.
#include "core/FontDatabase.h"
#include "tests/support/ScratchFolder.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A home of the process's own holding only the input as a font; no system font folder.
QString fontFile()
{
    const QString home = QString::fromStdString(VornikTest::scratchFolder().string());
    ::setenv("HOME", home.toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit().constData(), 1);
    ::setenv("XDG_DATA_DIRS", (home + "/none").toLocal8Bit().constData(), 1);
    const QString folder = home + "/AppData/Local/Microsoft/Windows/Fonts";
    QDir().mkpath(folder);
    return folder + "/input.ttc";
}

void measure(Zelk::Font::FontHandle face)
{
    static const std::vector<uint32_t> text = {'A', 'V', 10, 0, 0x7F, 0xE9, 0x3A9, 0xFFFF, 0x1F600, 0x10FFFF};
    float x = 0, y = 0, width = 0, height = 0;
    for (int alignment = 0; alignment < 3; ++alignment)
        Zelk::Font::measureText(face, 24.0f, alignment, text.data(), unsigned(text.size()), x, y, width, height);
    (void)Zelk::Font::readFontNames(face); // any answer will do: it must only not crash
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = fontFile();
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    Zelk::Font::FontDatabase fonts;
    for (const QString& family : fonts.families())
        for (const QString& style : fonts.styles(family))
            measure(fonts.findFont(family, style));
    if (const Zelk::Font::FontHandle face = fonts.addFontFromData(QStringLiteral("pkg:///fuzz"), bytes))
        measure(face);
    return 0;
}
