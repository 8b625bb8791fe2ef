// krx-frame cull: a scene text culled by the engine's culling systems, with views built from
// render cameras as the render engine's frame builds them.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "krx/scenes/CullingSystem.h"
#include "krx/scenes/RenderCamera.h"
#include "tools/krx-common/Arguments.h"
#include "tools/krx-frame/KrxFrame.h"

namespace KrxFrame {

namespace {

// A value of a scene line: `count` comma-separated decimal numbers, unsigned integers for masks.
struct Key {
    // The text left of '=' in a scene word; parseWords matches it exactly and Line::values is
    // keyed by it.
    const char* name;
    // Exact number of values: parseWords refuses both fewer and more, so code reading a stored
    // array may index up to count - 1.
    int count;
    bool whole; // unsigned 32-bit integers
    // A required key is sure to be in Line::values once parseWords has succeeded, which is why
    // addView and addObject dereference such keys without a null test.
    bool required;
};

// The grammar of one line type. apply picks the entry by its first word, and parseWords checks the
// remaining words against it.
struct Kind {
    const char* word;
    std::vector<Key> keys;
    std::vector<const char*> switches; // bare words
};

// Adding a key here is enough to have it parsed and checked; addView or addObject must then read
// it. "remove" has no entry because it takes a bare handle and not key=value words, so apply
// handles it before searching this table.
const Kind kinds[] = {
    {"view",
     {{"eye", 3, false, true}, {"center", 3, false, true}, {"up", 3, false, true}, {"fovy", 1, false, true},
      {"size", 2, false, true}, {"near", 1, false, true}, {"far", 1, false, true}, {"masks", 3, true, true}},
     {"left-handed", "zero-to-one"}},
    {"sphere",
     {{"flags", 1, true, true}, {"center", 3, false, true}, {"radius", 1, false, true}, {"matrix", 16, false, false}},
     {}},
    {"box", {{"flags", 1, true, true}, {"min", 3, false, true}, {"max", 3, false, true}, {"matrix", 16, false, false}},
     {}},
    {"none", {{"flags", 1, true, true}, {"matrix", 16, false, false}}, {}},
};

// One parsed line: its values by key, and the switches present.
struct Line {
    const Kind* kind = nullptr;
    std::map<std::string, std::vector<double>> values;
    std::set<std::string> switches;
    // Returns null for a key that was not given, which can only happen for optional ones such as
    // "matrix". The pointer refers to storage inside this Line and ends with it.
    const double* get(const char* key) const
    {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : it->second.data();
    }
};

// Accepts the text only if the whole of it is one number, so "1.5x" and an empty text both fail.
// On failure *out may already have been written, and callers must go by the result.
bool decimal(const std::string& text, bool whole, double* out)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (whole) {
        // Parsing as uint32_t sets the range: "4294967295" passes, while "4294967296" and "-1" are
        // refused. A double holds each 32-bit integer exactly, so the later casts back to uint32_t
        // lose nothing.
        uint32_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value, 10);
        *out = value;
        return !text.empty() && error == std::errc() && end == last;
    }
    // Fixed or scientific notation only: no hexadecimal floats, no infinities.
    const auto [end, error] = std::from_chars(first, last, *out, std::chars_format::general);
    // The general format still matches the words "inf" and "nan", so isfinite is what turns them
    // away.
    return !text.empty() && error == std::errc() && end == last && std::isfinite(*out);
}

// Completes the "needs ..." part of a refusal, for example "eye needs 3 numbers separated by
// commas: '1,2'".
std::string describe(const Key& key)
{
    if (key.count == 1)
        return key.whole ? "an unsigned whole number" : "a number";
    return std::to_string(key.count) + (key.whole ? " unsigned whole numbers" : " numbers") + " separated by commas";
}

// Fills `line` from the words after the first; an empty text, or the reason the line is refused.
std::string parseWords(const Kind& kind, const std::vector<std::string>& words, Line* line)
{
    line->kind = &kind;
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string& word = words[w];
        const size_t equals = word.find('=');
        // A word without '=' can only be a switch. Repeating a switch is harmless since they are
        // kept in a set, whereas a repeated key is refused below.
        if (equals == std::string::npos) {
            bool known = false;
            for (const char* name : kind.switches)
                known = known || word == name;
            if (!known)
                return "unknown word '" + word + "'";
            line->switches.insert(word);
            continue;
        }
        const std::string name = word.substr(0, equals);
        const Key* key = nullptr;
        for (const Key& k : kind.keys)
            if (name == k.name)
                key = &k;
        if (!key)
            return "unknown word '" + name + "'";
        if (line->values.count(name))
            return name + " is given twice";
        std::vector<double> numbers;
        std::stringstream parts(word.substr(equals + 1));
        std::string part;
        bool good = true;
        // Stops at the first bad number. An empty value such as "eye=" yields no parts at all and
        // is caught by the count check, while "1,,2" yields an empty part that decimal refuses.
        while (good && std::getline(parts, part, ',')) {
            double value = 0;
            good = decimal(part, key->whole, &value);
            numbers.push_back(value);
        }
        if (!word.empty() && word.back() == ',')
            good = false; // a trailing comma hides an empty number
        if (!good || int(numbers.size()) != key->count)
            return name + " needs " + describe(*key) + ": '" + word.substr(equals + 1) + "'";
        // Stored only after the count and each number have passed, so an array found in values is
        // complete.
        line->values[name] = std::move(numbers);
    }
    // Runs after all words have been read, since keys may come in any order. The first missing key
    // in table order is the one reported.
    for (const Key& key : kind.keys)
        if (key.required && !line->values.count(key.name))
            return std::string("missing ") + key.name + "=";
    return {};
}

// Turns scene lines into calls on the culling system. Objects go into the system at once, whereas
// views are only collected, so cull runs them against the scene as it stands after the last line.
class SceneBuilder {
public:
    // Both pointers are borrowed: the builder neither creates nor destroys the system or the
    // camera interface, and they must stay valid while lines are applied.
    SceneBuilder(KRXCullingSystem* system, IKRXRenderCamera* cameras) : system(system), cameras(cameras) {}

    // An empty text, or the reason the line is refused.
    std::string apply(const std::vector<std::string>& words)
    {
        // words must not be empty; readScene skips blank lines before calling.
        if (words[0] == "remove")
            return remove(words);
        for (const Kind& kind : kinds) {
            if (words[0] != kind.word)
                continue;
            Line line;
            if (std::string problem = parseWords(kind, words, &line); !problem.empty())
                return problem;
            if (words[0] == "view")
                addView(line);
            else
                addObject(line);
            return {};
        }
        return "unknown word '" + words[0] + "'";
    }

    // In the order of the view lines, which gives the view numbers that printResult prints.
    std::vector<KRXCullingView> views;

private:
    // Only handles that addObject recorded and that have not been removed since are accepted, so
    // an unknown handle never reaches the system.
    std::string remove(const std::vector<std::string>& words)
    {
        double handle = 0;
        if (words.size() != 2 || !decimal(words[1], true, &handle))
            return "remove needs one handle";
        const auto it = live.find(uint32_t(handle));
        if (it == live.end())
            return "handle " + words[1] + " is not live";
        // The object goes before its transform, because it refers to that transform by index. The
        // map entry is erased last since both calls still read from it.
        system->removeObject(system, it->first);
        system->removeTransform(system, it->second);
        live.erase(it);
        return {};
    }

    void addObject(const Line& line)
    {
        // The identity, used when the line has no matrix. A given matrix has exactly 16 doubles by
        // the key table, which is what the memcpy relies on.
        double matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (const double* given = line.get("matrix"))
            std::memcpy(matrix, given, sizeof matrix);
        KRXCullingObject object{};
        object.flags = uint32_t(*line.get("flags"));
        // The transform is added first because the object record needs its index.
        object.transformIndex = system->addTransformD(system, matrix);
        const std::string word = line.kind->word;
        if (word == "sphere") {
            object.boundsType = KRX_BOUNDS_SPHERE;
            for (int i = 0; i < 3; ++i)
                object.bounds[i] = float(line.get("center")[i]);
            // A sphere fills bounds as centre x, y, z and then the radius.
            object.bounds[3] = float(*line.get("radius"));
        } else if (word == "box") {
            object.boundsType = KRX_BOUNDS_BOX;
            for (int i = 0; i < 3; ++i) {
                object.bounds[i] = float(line.get("min")[i]);
                // The minimum corner takes elements 0 to 2 and the maximum 4 to 6; element 3 stays
                // at the zero from the initialiser.
                object.bounds[4 + i] = float(line.get("max")[i]);
            }
        } else {
            object.boundsType = 2; // no usable bounds
        }
        // Remembers the transform with the handle, so that a later remove line can release both
        // from the handle alone.
        live[system->addObject(system, &object)] = object.transformIndex;
    }

    // Goes through a short-lived camera: set its pose and projection, derive the culling view,
    // then destroy it. The view has to be built before the camera goes.
    void addView(const Line& line)
    {
        KRXRenderCamera* camera = cameras->createCamera();
        // The same handedness is passed to both the look-at and the projection, which keeps the
        // two matrices consistent.
        const int32_t leftHanded = line.switches.count("left-handed") ? 1 : 0;
        const int32_t zeroToOne = line.switches.count("zero-to-one") ? 1 : 0;
        camera->setLookAt(camera, line.get("eye"), line.get("center"), line.get("up"), leftHanded);
        const double* size = line.get("size");
        // The scene gives fovy in degrees and the camera gets radians: 90 becomes about 1.5708.
        camera->setPerspective(camera, float(*line.get("fovy") * M_PI / 180.0), float(size[0]), float(size[1]),
                               float(*line.get("near")), float(*line.get("far")), leftHanded, zeroToOne);
        const double* masks = line.get("masks");
        views.push_back(
            Zelk::KRX::cullingViewOfCamera(camera, uint32_t(masks[0]), uint32_t(masks[1]), uint32_t(masks[2])));
        cameras->destroyCamera(camera);
    }

    KRXCullingSystem* system;
    IKRXRenderCamera* cameras;
    std::map<uint32_t, uint32_t> live; // handle → its transform
};

// Cuts the text at the first '#' and splits the rest on whitespace. A blank line or one holding
// only a comment gives an empty list.
std::vector<std::string> wordsOf(std::string text)
{
    if (const size_t hash = text.find('#'); hash != std::string::npos)
        text.resize(hash);
    std::vector<std::string> words;
    std::stringstream stream(text);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

// Stops at the first refused line. Lines before it have already changed the system, so on false
// the caller must drop the scene and not cull it.
bool readScene(const std::string& path, SceneBuilder* builder)
{
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "krx-frame: cannot read %s\n", path.c_str());
        return false;
    }
    std::string text;
    // Numbers start at 1 and advance on blank and comment lines too, so a reported number matches
    // the one in an editor.
    for (uint32_t number = 1; std::getline(file, text); ++number) {
        const std::vector<std::string> words = wordsOf(text);
        if (words.empty())
            continue;
        if (const std::string problem = builder->apply(words); !problem.empty()) {
            std::fprintf(stderr, "krx-frame: line %u: %s\n", number, problem.c_str());
            return false;
        }
    }
    // getline ends the loop on a read error just as it does at the end of the file; bad() tells
    // them apart, so that a partly read scene is not taken for a whole one.
    if (file.bad()) {
        std::fprintf(stderr, "krx-frame: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// Prints one row per handle and view: handle, view, visible bit, distance. Rows start at handle 1.
void printResult(const KRXVisibilityResult& result)
{
    std::printf("handles %u views %u\n", result.handleCount, result.viewCount);
    for (uint32_t h = 1; h < result.handleCount; ++h) {
        for (uint32_t v = 0; v < result.viewCount; ++v) {
            // Bits and distances share one index, with the views of a handle side by side. With 2
            // views, handle 3 and view 1 give 3 * 2 + 1 = 7, which is bit 7 of byte 0. The product
            // is taken in 64 bits so that many handles cannot overflow it.
            const uint64_t i = uint64_t(h) * result.viewCount + v;
            // Nine significant digits are enough to tell any two different floats apart.
            std::printf("%u %u %d %.9g\n", h, v, (result.visibleBits[i / 8] >> (i % 8)) & 1,
                        double(result.distances[i]));
        }
    }
}

} // namespace

// Exit codes: 2 for wrong usage, 1 when the system cannot be created or the scene is refused, 0
// otherwise.
int cull(const IKRXComponentManager* manager, const std::vector<std::string>& arguments)
{
    KrxTools::Arguments options;
    if (!KrxTools::parse(arguments, {}, &options, {"--flat"}))
        return 2;
    if (options.positional.size() != 1) {
        std::fprintf(stderr, "usage: krx-frame cull [--flat] SCENE\n");
        return 2;
    }
    IKRXFlatCullingSystem* flat = nullptr;
    IKRXFrustumCullingSystem* frustum = nullptr;
    IKRXRenderCamera* cameras = nullptr;
    krxRequest(manager, "IKRXFlatCullingSystem", sizeof(IKRXFlatCullingSystem), &flat);
    krxRequest(manager, "IKRXFrustumCullingSystem", sizeof(IKRXFrustumCullingSystem), &frustum);
    krxRequest(manager, "IKRXRenderCamera", sizeof(IKRXRenderCamera), &cameras);
    // Both interfaces hand out the same KRXCullingSystem type, so everything after this choice is
    // the same for either algorithm.
    KRXCullingSystem* system = options.option("--flat") ? flat->createCullingSystem() : frustum->createCullingSystem();
    if (!system) {
        std::fprintf(stderr, "krx-frame: cannot create a culling system\n");
        return 1;
    }
    SceneBuilder builder(system, cameras);
    const bool read = readScene(options.positional[0], &builder);
    if (read) {
        KRXVisibilityResult result{};
        const std::vector<KRXCullingView>& views = builder.views;
        // A single view goes through cullView; any other number, zero included, goes through
        // cullViews. Both fill the same result layout, so printResult does not care which one ran.
        if (views.size() == 1)
            system->cullView(system, views.data(), &result);
        else
            system->cullViews(system, uint32_t(views.size()), views.data(), &result);
        if (result.visibleBits)
            printResult(result);
        result.release(&result);
    }
    flat->destroyCullingSystem(system);
    return read ? 0 : 1;
}

} // namespace KrxFrame
