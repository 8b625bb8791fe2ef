// scene-info: makes the stage-less scene library checkable from a shell.
//   scene-info handler URL...             handler of each URL: "none" or "<url> <content hash>"
//   scene-info script FILE                runs a scene script (tools/scene-info/README.md)
//   scene-info value NAME [VALUE...]      a USD value: its module type, module value and USD value back
//   scene-info tovt KIND VALUE...         the USD value of a module value
//   scene-info units convert V FROM TO | normalize V UNIT | recognize METERS_PER_UNIT
//   scene-info valuespace FROM TO [X Y Z] scale and bias between normal-map value spaces
//   scene-info camera aspect W H | focal FOV APERTURE | clip NEAR FAR
//   scene-info shaders MODEL              a built-in shader description
//   scene-info mesh KIND ARGS... [--dump] a primitive mesh: its counts, and with --dump its vertices
//   scene-info uvtiles U0 V0 U1 V1 ...    the UV tiles of a triangle list
// Warnings and errors of the scene log channels print where they occur. Misuse: one line on
// stderr, exit code 1.
#include "MeshCommands.h"
#include "SceneScript.h"
#include "Text.h"
#include "ValuePrinting.h"

#include "core/log/Log.h"
#include "module/Annotations.h"
#include "scene/entities/CameraConversions.h"
#include "scene/load/SceneMgr.h"
#include "scene/materials/PredefinedUSDShader.h"
#include "scene/values/TextureColorSpaces.h"
#include "tools/ToolHelp.h"

#include <QCoreApplication>

#include <clocale>
#include <cstring>
#include <iostream>

using namespace Zelk::SceneGraph;
using namespace SceneInfo;

namespace {

constexpr const char* usageText =
    "usage: scene-info handler|script|value|tovt|units|valuespace|camera|shaders|mesh|uvtiles ...\n"
    "       (each command's arguments: tools/scene-info/README.md)\n";

// Prints the warnings and errors of the scene channels where they occur.
class ScenePrintDelegate final : public Zelk::Core::Log::AbstractDelegate
{
public:
    // Levels below 1 are dropped, 1 is a warning and higher ones are errors; channel names must
    // match in full. The text goes to standard output, flushed at once, so it falls between the
    // result lines of the command that caused it.
    void message(int level, const QString& channel, const QString& text) override
    {
        if (level < 1 || (channel != "SceneGraph/Camera" && channel != "SceneGraph" && channel != "USD"))
            return;
        std::cout << (level == 1 ? "warning " : "error ") << channel.toStdString() << ": " << text.toStdString()
                  << '\n'
                  << std::flush;
    }
};

// The count covers everything after the command name, including a verb: units convert 1 Meter Foot
// has four arguments.
void expectArgs(const std::vector<std::string>& args, std::size_t count, const char* usage)
{
    if (args.size() != count)
        throw UsageError(std::string("usage: scene-info ") + usage);
}

// Prints one line per URL in the order given. The handlers come from a scene manager made for this
// call, with a loader manager of its own.
int handlerCommand(const std::vector<std::string>& args)
{
    if (args.empty())
        throw UsageError("usage: scene-info handler URL...");
    Zelk::SceneLoad::SceneMgr registry(QSharedPointer<Zelk::SceneLoad::SceneLoaderMgr>::create());
    for (const std::string& url : args) {
        // The cast makes a handler of another kind count as none, the same as no handler at all.
        const auto handler = std::dynamic_pointer_cast<Zelk::SceneLoad::UrlSceneHandler>(registry.createSceneHandler(url));
        if (!handler)
            std::cout << "none\n";
        else
            std::cout << handler->getUrl().toString().toStdString() << ' '
                      << hex32(std::uint32_t(handler->getContentHash())) << '\n';
    }
    return 0;
}

// Indexed by LengthUnit code, so the order must follow that enum, with Undefined at 0 and Inch
// last. parseUnit searches it and the units command prints from it.
const char* const unitNames[] = {"Undefined", "Kilometer", "Meter", "Centimeter", "Millimeter",
                                 "Mile",      "Yard",      "Foot",  "Inch"};

// Accepts the full name or the symbol, both case-sensitive, and returns the first code that
// matches.
LengthUnit parseUnit(const std::string& text)
{
    // Code 0 matches by name alone; its symbol is not asked for, so no symbol can select
    // Undefined.
    for (int code = 0; code <= Inch; ++code)
        if (text == unitNames[code] || (code != 0 && text == getLengthUnitSymbol(LengthUnit(code))))
            return LengthUnit(code);
    throw UsageError("unknown length unit " + text);
}

int unitsCommand(const std::vector<std::string>& args)
{
    // With no arguments the verb is empty, matches no branch and ends in the usage error.
    const std::string verb = args.empty() ? std::string() : args[0];
    if (verb == "convert") {
        expectArgs(args, 4, "units convert V FROM TO");
        std::cout << number(convertLength(parseNumber(args[1]), parseUnit(args[2]), parseUnit(args[3]))) << '\n';
    } else if (verb == "normalize") {
        expectArgs(args, 3, "units normalize V UNIT");
        double value = parseNumber(args[1]);
        LengthUnit unit = parseUnit(args[2]);
        // Works on the two locals in place, so the next line prints the value together with the
        // unit it is now in.
        normalizeLength(value, unit);
        std::cout << number(value) << ' ' << unitNames[unit] << '\n';
    } else if (verb == "recognize") {
        expectArgs(args, 2, "units recognize METERS_PER_UNIT");
        std::cout << unitNames[getLengthUnitFromMetersPerUnit(parseNumber(args[1]))] << '\n';
    } else {
        throw UsageError("usage: scene-info units convert|normalize|recognize ...");
    }
    return 0;
}

// count may be at most 4, the size of the vector; a three-component value is passed padded and cut
// with count 3.
std::string vectorText(const GfVec4f& v, std::size_t count)
{
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < count; ++i)
        parts.push_back(number(v[i]));
    return joined(parts, ",");
}

int valueSpaceCommand(const std::vector<std::string>& args)
{
    // The value to convert is all or nothing: either two names alone, or two names and three
    // numbers.
    if (args.size() != 2 && args.size() != 5)
        throw UsageError("usage: scene-info valuespace FROM TO [X Y Z]");
    const std::optional<ValueScaleBias> scaleBias =
        getValueSpaceScaleBias(valueSpaceFromName(args[0]), valueSpaceFromName(args[1]));
    if (scaleBias)
        std::cout << "scale " << vectorText(scaleBias->scale, 4) << " bias " << vectorText(scaleBias->bias, 4) << '\n';
    else
        std::cout << "none\n";
    if (args.size() == 5) {
        const GfVec3f value(parseNumber(args[2]), parseNumber(args[3]), parseNumber(args[4]));
        // When there is no scale and bias, a default-constructed one is applied, so the value line
        // is printed even after "none".
        const GfVec3f result = applyValueScaleBias(value, scaleBias.value_or(ValueScaleBias()));
        std::cout << "value " << vectorText(GfVec4f(result[0], result[1], result[2], 0.0f), 3) << '\n';
    }
    return 0;
}

int cameraCommand(const std::vector<std::string>& args)
{
    const std::string verb = args.empty() ? std::string() : args[0];
    if (verb == "aspect") {
        expectArgs(args, 3, "camera aspect W H");
        std::cout << number(computeAspectRatio(std::uint32_t(parseInteger(args[1])),
                                               std::uint32_t(parseInteger(args[2]))))
                  << '\n';
    } else if (verb == "focal") {
        expectArgs(args, 3, "camera focal FOV APERTURE");
        std::cout << number(computeFocalLength(float(parseNumber(args[1])), float(parseNumber(args[2])))) << '\n';
    } else if (verb == "clip") {
        expectArgs(args, 3, "camera clip NEAR FAR");
        // The range is read back from a finished camera, so whatever makeGfCamera does to near and
        // far shows in the output. The other arguments are constants that the command line cannot
        // change.
        const GfCamera camera = makeGfCamera(GfMatrix4d(), false, 1.0f, 60.0f, float(parseNumber(args[1])),
                                             float(parseNumber(args[2])), 36.0f, 0.0f, 0.0f);
        std::cout << number(camera.GetClippingRange().GetMin()) << ' ' << number(camera.GetClippingRange().GetMax())
                  << '\n';
    } else {
        throw UsageError("usage: scene-info camera aspect|focal|clip ...");
    }
    return 0;
}

int shadersCommand(const std::vector<std::string>& args)
{
    expectArgs(args, 1, "shaders MODEL");
    const int model = int(parseInteger(args[0]));
    const PredefinedUSDShader& shader = getPredefinedUSDShaderOfMaterialModel(getPredefinedUSDShaders(), model);
    // The header line carries the number of inputs, so one walk counts them before a second one
    // prints them.
    int count = 0;
    shader.forAllShaderInputDescs([&](const TfToken&, const PredefinedUSDShader::ShaderInputDesc&) {
        ++count;
        return true;
    });
    std::cout << "model " << shader.getMaterialModel() << " inputs=" << count << " description=\""
              << Zelk::Module::getAnnotation(shader.getAnnotations().entries, "description") << "\"\n";
    shader.forAllShaderInputDescs([](const TfToken& name, const PredefinedUSDShader::ShaderInputDesc& d) {
        // A dash marks an absent part throughout the line. A normal encoding that is present
        // prints as two numbers, range and then yAxis.
        std::string normal = "-";
        if (d.encoding.normalEncoding)
            normal = std::to_string(d.encoding.normalEncoding->range) + "," +
                     std::to_string(d.encoding.normalEncoding->yAxis);
        std::string property = "-";
        if (d.propertyDesc) {
            // The default is read as a bool, so a property is expected to hold one; joined with
            // the visibility it prints as, say, true,hidden.
            bool defaultValue = d.propertyDesc->defaultValue.get<bool>();
            property = std::string(defaultValue ? "true" : "false") + "," +
                       (Zelk::Module::isVisible(d.propertyDesc->annotations.entries) ? "visible" : "hidden");
        }
        std::cout << name.GetString() << " channel=" << d.channel << " group=" << d.groupId << " label=\"" << d.label
                  << "\" colorspace=" << d.encoding.colorSpace << " normal=" << normal
                  << " valuespace=" << (d.valueSpaceProperty.empty() ? "-" : d.valueSpaceProperty)
                  << " widget=" << (d.widgetDesc ? d.widgetDesc->getName() : std::string("-"))
                  << " property=" << property << '\n';
        return true;
    });
    return 0;
}

// Hands the arguments to the named command and returns its exit code. An unknown command is not
// returned as a code but thrown as UsageError, which main turns into the line on stderr.
int run(const std::string& command, const std::vector<std::string>& args)
{
    if (command == "handler")
        return handlerCommand(args);
    if (command == "script") {
        expectArgs(args, 1, "script FILE");
        // SceneScript::run returns nothing and reports a bad line by throwing, so reaching the
        // return means that the script ran to its end.
        SceneScript().run(args[0]);
        return 0;
    }
    if (command == "value")
        return valueCommand(args);
    if (command == "tovt")
        return toVtCommand(args);
    if (command == "units")
        return unitsCommand(args);
    if (command == "valuespace")
        return valueSpaceCommand(args);
    if (command == "camera")
        return cameraCommand(args);
    if (command == "shaders")
        return shadersCommand(args);
    if (command == "mesh")
        return meshCommand(args);
    if (command == "uvtiles")
        return uvTilesCommand(args);
    throw UsageError("unknown command " + command +
                     " (handler, script, value, tovt, units, valuespace, camera, shaders, mesh, uvtiles)");
}

} // namespace

int main(int argc, char** argv)
{
    // Help is answered before the application object or the delegate exists, so this early return
    // has nothing to undo.
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    QCoreApplication app(argc, argv);
    // Comes after QCoreApplication, which on Unix switches the process to the user's locale. Under
    // a locale with a decimal comma, number would print 0,5 and parseNumber would stop at the
    // point in 0.5 and refuse it.
    std::setlocale(LC_NUMERIC, "C");
    const auto delegate = QSharedPointer<ScenePrintDelegate>::create();
    // Registered before the command runs, so that its first warnings are printed too; the same
    // pointer is needed to remove it at the end.
    Zelk::Core::Log::LogMgr::addDelegate(delegate);
    int code = 1;
    try {
        // The catch block adds its own newline, so the one that ends usageText is cut off.
        if (argc < 2)
            throw UsageError(std::string(usageText, std::strlen(usageText) - 1));
        // argc is at least 2 here, so the range is valid, and a command without arguments gets an
        // empty vector.
        code = run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    } catch (const UsageError& error) {
        // Standard output is emptied first, so results printed before the failure appear ahead of
        // the error line.
        std::cout << std::flush;
        std::cerr << error.what() << '\n';
        code = 1;
    }
    std::cout << std::flush;
    // Reached after success and misuse alike, because UsageError is caught above.
    Zelk::Core::Log::LogMgr::removeDelegate(delegate);
    return code;
}
