/*
 * Runs a line-based script that builds scenes and entities, changes them and prints their state,
 * so that the effects of scene graph operations can be read as text. run() splits each line into
 * words and execute() picks the command, which looks up its objects by name in the two maps of
 * scenes and entities. Signal handlers attached when a scene or entity is made print a line for
 * each notification, mixed in with the output of print and show. A set command goes through a
 * table from parameter name to setter, with the values wrapped in Arguments. Objects must be
 * created before a line names them, and the first UsageError ends the run with its line number.
 */
#include "SceneScript.h"

#include "Text.h"
#include "scene/entities/CameraComponent.h"
#include "scene/entities/EnvironmentDisplayComponent.h"
#include "scene/entities/LightingComponent.h"
#include "scene/entities/LocationComponent.h"
#include "scene/entities/MeshDisplayComponent.h"

#include <fstream>
#include <functional>
#include <iostream>

using namespace Zelk::SceneGraph;

namespace SceneInfo {

namespace {

// A null entity prints as a dash, so handlers and lists can pass on any pointer they receive.
std::string nameOf(const Entity::SPtr& entity)
{
    return entity ? entity->getName().toStdString() : std::string("-");
}

// The text after the first `count` words of the line.
std::string restAfterWords(const std::string& line, std::size_t count)
{
    // Each round skips blanks and then a word, leaving pos on the blank after it. For "set sky tex
    // my file" and a count of 3, pos ends at 11, the text starts at 12 and ends at 18, and "my
    // file" is returned. A line that stops right after the counted words gives an empty string.
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        pos = line.find_first_not_of(" \t", pos);
        pos = line.find_first_of(" \t", pos);
        if (pos == std::string::npos)
            return {};
    }
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string::npos)
        return {};
    // The carriage return is trimmed too, so a value from a script with CRLF line ends does not
    // carry it along. Blanks inside the value are kept as written.
    const std::size_t end = line.find_last_not_of(" \t\r");
    return line.substr(pos, end - pos + 1);
}

// The arguments of a set command: the words after the parameter, and the rest of the line.
struct Arguments {
    // Used by setters that take a fixed number of values. The other field serves texts that may
    // contain blanks, for which splitting into words would lose the spacing.
    std::vector<std::string> words;
    std::string rest;

    // Has to run before f() or i(): those use at(), which throws std::out_of_range on a missing
    // word, and run() adds line numbers only to UsageError.
    void expect(std::size_t count) const
    {
        if (words.size() != count)
            throw UsageError("expected " + std::to_string(count) + " value(s), got " + std::to_string(words.size()));
    }
    float f() const { return float(parseNumber(words.at(0))); }
    int i(std::size_t index = 0) const { return int(parseInteger(words.at(index))); }
    // Checks the count itself, as numbers() and the methods built on it do, so the setters that
    // use them need no expect() of their own.
    bool b() const { expect(1); return parseBool(words[0]); }
    std::vector<float> numbers(std::size_t count) const
    {
        expect(count);
        std::vector<float> values;
        for (const std::string& w : words)
            values.push_back(float(parseNumber(w)));
        return values;
    }
    Zelk::Module::ColorRGBA color() const
    {
        const std::vector<float> v = numbers(4);
        return Zelk::Module::ColorRGBA(v[0], v[1], v[2], v[3]);
    }
    // Fills the matrix in storage order, which for Eigen's default is column by column. The 13th
    // to 15th values are therefore the top three entries of the last column, where a translation
    // goes. show() prints the global transform in the same order.
    Eigen::Matrix4f matrix() const
    {
        const std::vector<float> v = numbers(16);
        Eigen::Matrix4f m;
        for (int k = 0; k < 16; ++k)
            m.data()[k] = v[std::size_t(k)];
        return m;
    }
    std::array<float, 3> vector3() const
    {
        const std::vector<float> v = numbers(3);
        return {v[0], v[1], v[2]};
    }
};

// Turns a missing component into a script error that names the role, so setters can use the result
// without a null check.
template<class T>
T* need(T* component, const char* role)
{
    if (!component)
        throw UsageError(std::string("the entity has no ") + role + " component");
    return component;
}

// Unwraps the result of a name-to-enum conversion. An empty optional means the word was not
// recognised, and the word itself goes into the message.
template<class E>
E option(const std::optional<E>& value, const std::string& text)
{
    if (!value)
        throw UsageError("not an option of that parameter: " + text);
    return *value;
}

using Setter = std::function<void(Entity&, const Arguments&, const std::function<Entity*(const std::string&)>&)>;

// Maps the parameter names of the set command to their setters. The table is built on the first
// call and shared by all later ones; a new parameter needs only a new entry. Setters receive the
// entity, the values and a lookup function for other entities, which only location.parent uses.
const std::map<std::string, Setter>& setters()
{
    auto loc = [](Entity& e) { return need(e.getLocationComponent(), "location"); };
    auto disp = [](Entity& e) { return need(e.getDisplayComponent(), "display"); };
    // The cast gives null both for an entity with no display component and for one whose display
    // is of another kind, so both cases report that there is no mesh component. The environment
    // helper below works the same way.
    auto mesh = [](Entity& e) { return need(dynamic_cast<MeshDisplayComponent*>(e.getDisplayComponent()), "mesh"); };
    auto env = [](Entity& e) {
        return need(dynamic_cast<EnvironmentDisplayComponent*>(e.getDisplayComponent()), "environment");
    };
    auto light = [](Entity& e) { return need(e.getLightingComponent(), "light"); };
    auto cam = [](Entity& e) { return need(e.getCameraComponent(), "camera"); };
    using A = const Arguments&;
    using Find = const std::function<Entity*(const std::string&)>&;
    // The entries capture the helper lambdas by value because the static table outlives this
    // call's locals. Capturing by reference would leave them dangling after the first call.
    static const std::map<std::string, Setter> table = {
        {"location.local_transform", [=](Entity& e, A a, Find) { loc(e)->setLocalTransform(a.matrix()); }},
        {"location.geometric_transform", [=](Entity& e, A a, Find) { loc(e)->setGeometricTransform(a.matrix()); }},
        {"location.parent",
         [=](Entity& e, A a, Find find) {
             a.expect(1);
             // The word "none" detaches the location by setting a null parent, so an entity with
             // that name cannot be chosen as a parent here. Any other word must name an existing
             // entity that has a location, and this is settled before the child is changed.
             LocationComponent* parent = nullptr;
             if (a.words[0] != "none")
                 parent = need(find(a.words[0])->getLocationComponent(), "location");
             loc(e)->setParentLocation(parent);
         }},
        {"display.is_visible", [=](Entity& e, A a, Find) { disp(e)->setVisible(a.b()); }},
        {"mesh.subdivision_method", [=](Entity& e, A a, Find) { a.expect(1); mesh(e)->setSubdivisionMethod(a.i()); }},
        {"mesh.subdivision_length", [=](Entity& e, A a, Find) { a.expect(1); mesh(e)->setSubdivisionLength(a.f()); }},
        {"mesh.subdivision_number", [=](Entity& e, A a, Find) { a.expect(1); mesh(e)->setSubdivisionNumber(a.i()); }},
        {"mesh.usd_subdivision_scheme",
         [=](Entity& e, A a, Find) {
             a.expect(1);
             mesh(e)->setUSDSubdivisionScheme(option(usdMeshSubdivisionSchemeFromString(a.words[0]), a.words[0]));
         }},
        {"mesh.usd_interpolate_boundary_method",
         [=](Entity& e, A a, Find) {
             a.expect(1);
             mesh(e)->setUSDInterpolateBoundaryMethod(
                 option(usdMeshInterpolateBoundaryFromString(a.words[0]), a.words[0]));
         }},
        {"mesh.usd_face_varying_linear_interpolation_method",
         [=](Entity& e, A a, Find) {
             a.expect(1);
             mesh(e)->setUSDFaceVaryingLinearInterpolationMethod(
                 option(usdMeshFaceVaryingLinearInterpolationFromString(a.words[0]), a.words[0]));
         }},
        {"mesh.usd_triangle_subdivision_rule",
         [=](Entity& e, A a, Find) {
             a.expect(1);
             mesh(e)->setUSDTriangleSubdivisionRule(
                 option(usdMeshTriangleSubdivisionRuleFromString(a.words[0]), a.words[0]));
         }},
        {"environment.intensity", [=](Entity& e, A a, Find) { a.expect(1); env(e)->setIntensity(a.f()); }},
        {"environment.panorama_texture_name",
         [=](Entity& e, A a, Find) { env(e)->setPanoramaTextureName(QString::fromStdString(a.rest)); }},
        {"environment.environment_texture_name",
         [=](Entity& e, A a, Find) { env(e)->setEnvironmentTextureName(QString::fromStdString(a.rest)); }},
        {"environment.environment_colorspace",
         [=](Entity& e, A a, Find) { env(e)->setEnvironmentColorspace(QString::fromStdString(a.rest)); }},
        {"environment.dome_mode", [=](Entity& e, A a, Find) { a.expect(1); env(e)->setDomeMode(a.i()); }},
        {"environment.dome_position", [=](Entity& e, A a, Find) { env(e)->setDomePosition(a.vector3()); }},
        {"environment.dome_radius", [=](Entity& e, A a, Find) { a.expect(1); env(e)->setDomeRadius(a.f()); }},
        {"environment.dome_width", [=](Entity& e, A a, Find) { a.expect(1); env(e)->setDomeWidth(a.f()); }},
        {"environment.dome_height", [=](Entity& e, A a, Find) { a.expect(1); env(e)->setDomeHeight(a.f()); }},
        {"environment.dome_depth", [=](Entity& e, A a, Find) { a.expect(1); env(e)->setDomeDepth(a.f()); }},
        {"environment.dome_rotation_axis", [=](Entity& e, A a, Find) { env(e)->setDomeRotationAxis(a.vector3()); }},
        {"environment.dome_rotation_angle",
         [=](Entity& e, A a, Find) { a.expect(1); env(e)->setDomeRotationAngle(a.f()); }},
        {"environment.dome_visualize", [=](Entity& e, A a, Find) { env(e)->setDomeVisualize(a.b()); }},
        {"light.color", [=](Entity& e, A a, Find) { light(e)->setColor(a.color()); }},
        {"light.intensity", [=](Entity& e, A a, Find) { a.expect(1); light(e)->setIntensity(a.f()); }},
        {"light.light_type", [=](Entity& e, A a, Find) { a.expect(1); light(e)->setLightType(a.i()); }},
        {"camera.projection_type",
         [=](Entity& e, A a, Find) {
             a.expect(1);
             cam(e)->setProjectionType(CameraComponent::ProjectionType(a.i()));
         }},
        {"camera.automatic_clip_planes", [=](Entity& e, A a, Find) { cam(e)->setAutomaticClipPlanes(a.b()); }},
        {"camera.near_clip_plane", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setNearClipPlane(a.f()); }},
        {"camera.far_clip_plane", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setFarClipPlane(a.f()); }},
        {"camera.backplate_type", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setBackplateType(a.i()); }},
        {"camera.clear_color", [=](Entity& e, A a, Find) { cam(e)->setClearColor(a.color()); }},
        {"camera.dist_to_target", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setDistToTarget(a.f()); }},
        {"camera.orthographic_zoom_factor",
         [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setOrthographicZoomFactor(a.f()); }},
        {"camera.focal_distance_in_mm",
         [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setFocalDistanceInMm(a.f()); }},
        {"camera.aperture_width_in_mm",
         [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setApertureWidthInMm(a.f()); }},
        {"camera.aperture_height_in_mm",
         [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setApertureHeightInMm(a.f()); }},
        {"camera.lens_focus_dist", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setLensFocusDist(a.f()); }},
        {"camera.lens_radius", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setLensRadius(a.f()); }},
        {"camera.fstop", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setFStop(a.f()); }},
        {"camera.exposure", [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setExposure(a.f()); }},
        {"camera.override_render_resolution",
         [=](Entity& e, A a, Find) { cam(e)->setOverrideRenderResolution(a.b()); }},
        {"camera.use_window_resolution", [=](Entity& e, A a, Find) { cam(e)->setUseWindowResolution(a.b()); }},
        {"camera.resolution",
         [=](Entity& e, A a, Find) {
             a.expect(2);
             cam(e)->setResolution(CameraComponent::Size{a.i(0), a.i(1)});
         }},
        {"camera.resolution_scale_percent",
         [=](Entity& e, A a, Find) { a.expect(1); cam(e)->setResolutionScalePercent(a.i()); }},
        {"entity.is_enabled", [=](Entity& e, A a, Find) { e.setEnabled(a.b()); }},
    };
    return table;
}

// Flushes after every line, so everything reported before a failing command has already been
// written out when the error ends the run.
void printLine(const std::string& line)
{
    std::cout << line << '\n' << std::flush;
}

std::string boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// Executes the file from top to bottom. Blank lines and lines whose first word starts with # are
// skipped but still counted, so the number in an error matches the line in the file. A # further
// along a line is ordinary text. Nothing is rolled back on failure: the effects of earlier lines
// remain.
void SceneScript::run(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        throw UsageError("cannot read " + path);
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::vector<std::string> words = splitWords(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        try {
            execute(words, line);
        } catch (const UsageError& error) {
            throw UsageError("line " + std::to_string(number) + ": " + error.what());
        }
    }
}

// Looks a scene up without creating it. Throwing here lets commands use the result directly;
// entity() follows the same rule.
Scene::SPtr SceneScript::scene(const std::string& name) const
{
    auto it = m_scenes.find(name);
    if (it == m_scenes.end())
        throw UsageError("no scene named " + name);
    return it->second;
}

Entity::SPtr SceneScript::entity(const std::string& name) const
{
    auto it = m_entities.find(name);
    if (it == m_entities.end())
        throw UsageError("no entity named " + name);
    return it->second;
}

void SceneScript::execute(const std::vector<std::string>& words, const std::string& line)
{
    const std::string& command = words[0];
    // The count includes the command word, hence the minus one in the message: "add" expects 3
    // words and reports 2 arguments. The entity and set commands vary in length and check their
    // words themselves.
    auto expectWords = [&](std::size_t count) {
        if (words.size() != count)
            throw UsageError(command + " takes " + std::to_string(count - 1) + " argument(s)");
    };
    if (command == "scene") {
        expectWords(2);
        makeScene(words[1]);
    } else if (command == "entity") {
        makeEntity(words);
    } else if (command == "add") {
        expectWords(3);
        scene(words[1])->addScene(scene(words[2]));
    } else if (command == "drop") {
        expectWords(3);
        scene(words[1])->removeScene(scene(words[2]));
    } else if (command == "remove") {
        expectWords(3);
        // Only the existence of both names is checked here. Whether the entity was really taken
        // out of that scene is removeEntity's answer, printed as true or false after any lines the
        // scene's signals produce during the call.
        const bool removed = scene(words[1])->removeEntity(entity(words[2]));
        printLine("remove " + words[2] + " " + boolText(removed));
    } else if (command == "removeat") {
        expectWords(3);
        const Scene::SPtr s = scene(words[1]);
        // The index is kept signed until it has been tested, so a negative number is refused as
        // such before the conversion to an unsigned type. With three own entities, 0 to 2 are
        // accepted.
        const long long index = parseInteger(words[2]);
        if (index < 0 || std::size_t(index) >= s->getOwnEntities().size())
            throw UsageError("index out of the scene's own entities: " + words[2]);
        s->removeEntityAt(std::size_t(index));
    } else if (command == "clear") {
        expectWords(2);
        scene(words[1])->clear();
    } else if (command == "copy") {
        expectWords(3);
        // The first name is the target and the second the source.
        entity(words[1])->copyFrom(*entity(words[2]));
    } else if (command == "set") {
        set(words, line);
    } else if (command == "print") {
        expectWords(2);
        print(words[1]);
    } else if (command == "show") {
        expectWords(2);
        show(words[1]);
    } else {
        throw UsageError("unknown command " + command);
    }
}

// Creates an empty scene and attaches its event output before storing it, so that no later command
// can change the scene unobserved.
void SceneScript::makeScene(const std::string& name)
{
    if (m_scenes.count(name))
        throw UsageError("a scene named " + name + " exists");
    auto s = std::make_shared<Scene>();
    // Builds one handler per signal, printing for example "main entityAdded cube". The scene name
    // is copied because the handlers outlive this call; what may stay a bare pointer since it
    // refers to string literals.
    auto event = [name](const char* what) {
        return [name, what](const Entity::SPtr& e) { printLine(name + " " + what + " " + nameOf(e)); };
    };
    // Passing this as the context object makes Qt drop the connection when the script object is
    // destroyed. The same holds for the connections in watch().
    connect(s.get(), &Scene::entityAdded, this, event("entityAdded"));
    connect(s.get(), &Scene::entityAboutToBeRemoved, this, event("entityAboutToBeRemoved"));
    connect(s.get(), &Scene::entityRemoved, this, event("entityRemoved"));
    m_scenes.emplace(name, s);
}

// Names are unique across all scenes, because entities share one map. All checks come before the
// entity is created, so a rejected line leaves neither an entity nor a map entry behind.
void SceneScript::makeEntity(const std::vector<std::string>& words)
{
    if (words.size() < 3)
        throw UsageError("entity takes a scene, a name and components");
    const Scene::SPtr s = scene(words[1]);
    const std::string& name = words[2];
    if (m_entities.count(name))
        throw UsageError("an entity named " + name + " exists");
    // Unique pointers own the components while the words are read, so an error halfway through
    // frees those already made. A null pointer also marks a component as not given yet.
    std::unique_ptr<LocationComponent> location;
    std::unique_ptr<DisplayComponent> display;
    std::unique_ptr<LightingComponent> lighting;
    std::unique_ptr<CameraComponent> camera;
    for (std::size_t i = 3; i < words.size(); ++i) {
        const std::string& component = words[i];
        if (component == "location" && !location)
            location = std::make_unique<LocationComponent>();
        else if (component == "mesh" && !display)
            display = std::make_unique<MeshDisplayComponent>();
        else if (component == "environment" && !display)
            display = std::make_unique<EnvironmentDisplayComponent>();
        else if (component == "light" && !lighting)
            lighting = std::make_unique<LightingComponent>();
        else if (component == "camera" && !camera)
            camera = std::make_unique<CameraComponent>();
        else
            throw UsageError("unknown or repeated component " + component);
    }
    // Ownership passes to the entity here, and components that were not named are passed as null.
    auto e = std::make_shared<Entity>(QString::fromStdString(name), location.release(), display.release(),
                                      lighting.release(), camera.release());
    // Handlers go on before the entity joins the scene, so changes signalled during addEntity are
    // printed too. The map holds its own shared pointer, so an entity removed from its scene can
    // still be named by later commands, and its name stays taken.
    watch(e);
    m_entities.emplace(name, e);
    s->addEntity(e);
}

// Connects one printing handler for the entity and one for each component it has. This happens
// once, when the entity is made. The printed parameter comes from the emitting class's own
// getParameterName, since each class has its own ParameterId type.
void SceneScript::watch(const Entity::SPtr& e)
{
    const std::string name = e->getName().toStdString();
    auto changed = [name](const char* role, const char* parameter) {
        printLine(name + " " + role + ".changed " + parameter);
    };
    connect(e.get(), &Entity::parameterChanged, this,
            [=](Entity::ParameterId id) { changed("entity", Entity::getParameterName(id)); });
    if (LocationComponent* c = e->getLocationComponent())
        connect(c, &LocationComponent::parameterChanged, this,
                [=](LocationComponent::ParameterId id) { changed("location", LocationComponent::getParameterName(id)); });
    if (DisplayComponent* c = e->getDisplayComponent())
        connect(c, &DisplayComponent::parameterChanged, this,
                [=](DisplayComponent::ParameterId id) { changed("display", DisplayComponent::getParameterName(id)); });
    // MeshDisplayComponent has a separate signal and id type from its base, so a mesh gets this
    // connection as well as the display one above. The prefix in the output, display or mesh,
    // tells which of the two fired. Environments are handled alike.
    if (auto* c = dynamic_cast<MeshDisplayComponent*>(e->getDisplayComponent()))
        connect(c, &MeshDisplayComponent::parameterChanged, this, [=](MeshDisplayComponent::ParameterId id) {
            changed("mesh", MeshDisplayComponent::getParameterName(id));
        });
    if (auto* c = dynamic_cast<EnvironmentDisplayComponent*>(e->getDisplayComponent()))
        connect(c, &EnvironmentDisplayComponent::parameterChanged, this,
                [=](EnvironmentDisplayComponent::ParameterId id) {
                    changed("environment", EnvironmentDisplayComponent::getParameterName(id));
                });
    if (LightingComponent* c = e->getLightingComponent())
        connect(c, &LightingComponent::parameterChanged, this,
                [=](LightingComponent::ParameterId id) { changed("light", LightingComponent::getParameterName(id)); });
    if (CameraComponent* c = e->getCameraComponent())
        connect(c, &CameraComponent::parameterChanged, this,
                [=](CameraComponent::ParameterId id) { changed("camera", CameraComponent::getParameterName(id)); });
}

// Resolves the entity and the parameter before any value is parsed, so an unknown name is reported
// ahead of a bad value. Having no values at all passes this check, and it is then up to the setter
// to accept or refuse that.
void SceneScript::set(const std::vector<std::string>& words, const std::string& line)
{
    if (words.size() < 3)
        throw UsageError("set takes an entity, a parameter and values");
    const Entity::SPtr e = entity(words[1]);
    auto it = setters().find(words[2]);
    if (it == setters().end())
        throw UsageError("unknown parameter " + words[2]);
    // The values are handed over in both forms. In "set sky environment.panorama_texture_name my
    // pano.exr" the words are "my" and "pano.exr", while the rest is "my pano.exr", which is what
    // that setter uses.
    Arguments arguments{std::vector<std::string>(words.begin() + 3, words.end()), restAfterWords(line, 3)};
    // The lookup returns a raw pointer, which stays valid after the temporary shared pointer is
    // gone because the entity map still holds the object.
    it->second(*e, arguments, [this](const std::string& name) { return entity(name).get(); });
}

// Prints a summary line with two hashes, one with no flags and one with HashWithoutCameras,
// followed by five name lists. Comparing the hashes before and after a change shows which of them
// it affects.
void SceneScript::print(const std::string& sceneName)
{
    const Scene::SPtr s = scene(sceneName);
    const QString layerName = s->getLayerName();
    const std::size_t count = s->getEntityCount();
    printLine("scene " + sceneName + " name=" + (layerName.isEmpty() ? std::string("-") : layerName.toStdString()) +
              " count=" + std::to_string(count) + " hash=" + hex64(s->hash(0)) +
              " hash-no-cameras=" + hex64(s->hash(Scene::HashWithoutCameras)));
    // An empty list still prints its heading word, so the number and order of the output lines
    // stay the same for every scene.
    auto list = [](const char* word, const std::vector<std::string>& names) {
        printLine(names.empty() ? std::string(word) : std::string(word) + " " + joined(names, " "));
    };
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(nameOf(s->getEntityAt(i)));
    list("entities", names);
    auto namesOf = [](const std::vector<Entity::SPtr>& entities) {
        std::vector<std::string> result;
        for (const Entity::SPtr& e : entities)
            result.push_back(nameOf(e));
        return result;
    };
    list("lights", namesOf(s->getLightEntities()));
    list("cameras", namesOf(s->getCameraEntities()));
    list("environments", namesOf(s->getEnvironmentEntities()));
    list("meshes", namesOf(s->getMeshEntities()));
}

// Prints the entity line, then one line for each component present; a missing component leaves its
// line out. Each line has its own hash, so a difference can be traced to a single component.
void SceneScript::show(const std::string& entityName)
{
    const Entity::SPtr e = entity(entityName);
    printLine("entity " + entityName + " display-name=" + e->getDisplayName().toStdString() +
              " enabled=" + boolText(e->isEnabled()) + " hash=" + hex64(e->hash()));
    if (LocationComponent* location = e->getLocationComponent()) {
        std::vector<std::string> values;
        // All 16 values are written in storage order, separated by commas.
        const Eigen::Matrix4f& global = location->getGlobalTransform(true);
        for (int i = 0; i < 16; ++i)
            values.push_back(number(global.data()[i]));
        printLine("location hash=" + hex64(location->hash()) + " global=" + joined(values, ","));
    }
    if (DisplayComponent* display = e->getDisplayComponent()) {
        // Anything that is not a mesh is labelled environment, which fits because makeEntity
        // creates only these two display kinds. A third kind would need its own case here.
        const char* kind = dynamic_cast<MeshDisplayComponent*>(display) ? "mesh" : "environment";
        printLine(std::string("display kind=") + kind + " visible=" + boolText(display->isVisible()) +
                  " hash=" + hex64(display->hash()));
    }
    if (LightingComponent* light = e->getLightingComponent()) {
        const Zelk::Module::ColorRGBA& c = light->getColor();
        printLine("light type=" + std::to_string(light->getLightType()) + " color=" +
                  joined({number(c.r), number(c.g), number(c.b), number(c.a)}, ",") +
                  " intensity=" + number(light->getIntensity()) + " hash=" + hex64(light->hash()));
    }
    if (CameraComponent* camera = e->getCameraComponent()) {
        const CameraComponent::Parameters& p = camera->getParameters();
        // The projection type is converted to int because std::to_string does not accept a scoped
        // enum; the output shows its number, the same form that set reads. The field of view is
        // asked from the camera, while the other values come straight from its parameters.
        printLine("camera projection=" + std::to_string(int(p.projectionType)) + " near=" + number(p.nearClipPlane) +
                  " far=" + number(p.farClipPlane) + " focal=" + number(p.focalDistanceInMm) + " aperture=" +
                  number(p.apertureWidthInMm) + "," + number(p.apertureHeightInMm) +
                  " hfov=" + number(camera->getHorizontalFieldOfView()) + " hash=" + hex64(camera->hash()));
    }
}

} // namespace SceneInfo
