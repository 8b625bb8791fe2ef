// Saved modules and MDLE files carry the resources their materials use: files copied as they
// are, canvas images encoded, and what is written loads again with its defaults naming the
// written files.

#include "mdl/wrapper/images/Canvas.h"
#include "mdl/wrapper/definitions/DefinitionDetails.h"
#include "mdl/wrapper/instances/DefinitionInstance.h"
#include "mdl/wrapper/generation/GeneratedMDLModule.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/modules/MDLModule.h"
#include "mdl/wrapper/saving/MDLModuleSaver.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/generation/MaterialPresets.h"
#include "mdl/wrapper/parameters/ElementParametersController.h"
#include "mdl/wrapper/resources/Texture.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "core/files/WrittenFilesRecord.h"
#include "tests/mdl/wrapper/ExportTestSupport.h"
#include "tests/support/TestPaths.h"

#include <mi/MdlRuntime.h>

#include <QDir>
#include <QFile>

#include <zip.h>

#include <array>
#include <cstring>
#include <map>

namespace {

using namespace Zelk::IRay;
namespace nl = mi::neuraylib;

// Pixels of the canvas textures: 2 x 1, left then right.
constexpr std::array<unsigned char, 6> bytePixels = {255, 0, 0, 0, 64, 255};
// Two pixels of four channels. Values such as 1, 40000 and 65534 are no multiples of 257, the
// width of one 8-bit step, so they would not survive being written with 8 bits.
constexpr std::array<std::uint16_t, 8> shortPixels = {65535, 257, 0, 65535, 1, 40000, 65534, 32768};
// 2.0 and 16.0 lie above the range of integer pixels, and 1.0e-3f has no exact 16-bit float form,
// so an exact comparison after loading needs full 32-bit floats in the file.
constexpr std::array<float, 6> floatPixels = {0.25f, 2.0f, 16.0f, 0.0f, 0.125f, 1.0e-3f};

// The module ::kit (tests/data/mdl/resources) copied with its files into a fresh MDL root.
class SavedResourcesTest : public StudioExportFixture
{
protected:
    void SetUp() override
    {
        StudioExportFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before its folder is used.
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("lib/maps"))));
        const QString data = QString::fromStdString(VornikTest::dataDir());
        ASSERT_TRUE(QFile::copy(data + "/mdl/resources/kit.mdl", QString::fromStdString(path("lib/kit.mdl"))));
        // The resource files come from another data folder than the module and are placed in
        // "maps" beside it.
        for (const char* file : {"corners.png", "sky.exr", "spot.ies", "satin.mbsdf"})
            ASSERT_TRUE(QFile::copy(data + "/mdl_resources/maps/" + file, QString::fromStdString(path("lib/maps/") + file)));
        addSearchPath(path("lib"));
        ASSERT_TRUE(load("::kit")) << ::testing::PrintToString(runtime.log->texts());
        // Tests change the textures of this instance; since it is made anew for each test, the
        // change does not reach the next one.
        kit = instance("mdl::kit::kit");
        ASSERT_TRUE(kit && kit->getMaterialInstance());
    }

    QByteArray bytes(const std::string& relative) const
    {
        QFile file(QString::fromStdString(path(relative)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList entries(const std::string& relative) const
    {
        // Hidden entries are included because the record that a save keeps in the texture folder
        // starts with a dot.
        return QDir(QString::fromStdString(path(relative))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Canvas textures on the kit's two texture parameters: 8-bit RGB or 16-bit RGBA on "map",
    // float RGB on "sky".
    void attachCanvasTextures(int32_t mapPixelType)
    {
        // Both canvases are 2 x 1, the size of the pixel arrays, so the copies below fill them
        // exactly.
        const auto mapCanvas = Canvas::create(context, mapPixelType, 2, 1);
        const auto floatCanvas = Canvas::create(context, PT_RGB_FP, 2, 1);
        ASSERT_TRUE(mapCanvas && mapCanvas->data && floatCanvas && floatCanvas->data);
        // 8-bit RGB needs 2 x 3 = 6 bytes, 16-bit RGBA 2 x 4 x 2 = 16. size() counts elements and
        // equals the byte count for the first array only, hence sizeof for the others. A pixel
        // type other than these two would not fit the copy.
        if (mapPixelType == PT_RGB)
            std::memcpy(mapCanvas->data, bytePixels.data(), bytePixels.size());
        else
            std::memcpy(mapCanvas->data, shortPixels.data(), sizeof shortPixels);
        std::memcpy(floatCanvas->data, floatPixels.data(), sizeof floatPixels);
        for (const auto& [parameter, canvas] : {std::pair{"map", mapCanvas}, std::pair{"sky", floatCanvas}}) {
            // The space and the slash in the image name are there on purpose: neither can stay in
            // a plain file name, and the saved files are expected as "kit_canvas_map" and
            // "kit_canvas_sky".
            auto image = std::make_shared<Image>(context, std::string("kit canvas/") + parameter);
            ASSERT_TRUE(image->setCanvas(canvas));
            // Kept in a member so that the textures live until the end of the test, beyond this
            // function.
            textures.push_back(Texture::create(context, image));
            ASSERT_TRUE(textures.back());
            ASSERT_TRUE(kit->getMaterialInstance()->setTexture(parameter, textures.back())) << parameter;
        }
    }

    // The defaults of a loaded material as text: resource elements by name.
    std::map<std::string, std::string> defaults(const std::string& material)
    {
        // The names in this map are what show which file a loaded material uses, as the element
        // name of a default resource contains the file path. An unreadable material gives an empty
        // map, which callers check before at(), since at() throws for a missing key.
        std::map<std::string, std::string> out;
        const DefinitionDetails details = DefinitionDetails::read(context, material);
        EXPECT_TRUE(details.valid) << material;
        if (!details.valid)
            return out;
        for (const auto& parameter : details.parameters->getParameterTable()) {
            const std::shared_ptr<Data> value = details.parameters->getDefaultValue(parameter->getName());
            out[parameter->getName()] = value ? value->toString() : "<none>";
        }
        return out;
    }

    // RGB of the pixels of a loaded texture element's image, row by row.
    std::vector<float> pixels(const std::string& textureElement)
    {
        // Anything missing on the way from the texture to its tile ends in an empty vector, which
        // then differs from the expected pixels.
        std::vector<float> out;
        // Declared before the handles, so it is destroyed after them: database elements have to be
        // released before their transaction ends.
        const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
        const mi::base::Handle<const nl::ITexture> texture(transaction->access<nl::ITexture>(textureElement.c_str()));
        if (!texture || !texture->get_image())
            return out;
        // A texture holds its image by database name, so the image needs an access of its own.
        const mi::base::Handle<const nl::IImage> image(transaction->access<nl::IImage>(texture->get_image()));
        const mi::base::Handle<const nl::ICanvas> canvas(image ? image->get_canvas() : nullptr);
        const mi::base::Handle<const nl::ITile> tile(canvas ? canvas->get_tile() : nullptr);
        // The tile is tested in the loop condition; when it is null the body, which uses it
        // unchecked, is not entered.
        for (mi::Uint32 y = 0; tile && y < tile->get_resolution_y(); ++y)
            for (mi::Uint32 x = 0; x < tile->get_resolution_x(); ++x) {
                // get_pixel writes four floats whatever the pixel type of the canvas, so the
                // buffer needs room for alpha even with RGB images.
                float rgba[4];
                tile->get_pixel(x, y, rgba);
                // Only the first three are kept, so a 2 x 1 image gives six values.
                out.insert(out.end(), rgba, rgba + 3);
            }
        return out;
    }

    static std::vector<float> expectedBytePixels()
    {
        // The channels as floats from 0 to 1, for example 64 / 255 = 0.251. The vectors are
        // compared exactly, so the division has to be done in float as here.
        std::vector<float> out;
        for (unsigned char b : bytePixels)
            out.push_back(float(b) / 255.0f);
        return out;
    }
    // RGB of the 16-bit pixels (their alpha is not read back).
    static std::vector<float> expectedShortPixels()
    {
        std::vector<float> out;
        // Alpha sits at the indices 3 and 7; skipping both leaves six of the eight values, as many
        // as pixels() returns for this image.
        for (std::size_t i = 0; i < shortPixels.size(); ++i)
            if (i % 4 != 3)
                out.push_back(float(shortPixels[i]) / 65535.0f);
        return out;
    }

    // A generated module whose material "look" exposes the kit's four parameters.
    std::shared_ptr<MDLModule> generateLook()
    {
        std::list<ExposedParameter> exposed;
        // Each parameter is exposed under its own name, so the defaults of the loaded material can
        // be looked up by the names of the kit.
        for (const char* name : {"map", "sky", "profile", "measurement"})
            exposed.push_back({name, kit, name, {}, true, {}});
        std::shared_ptr<MDLModule> module;
        // Only recorded, as the function returns a value: callers test the pointer.
        EXPECT_EQ(generateMDLModule(context, module, {{kit, "look", exposed, {}}}), GenerateSucceeded);
        return module;
    }

    std::shared_ptr<DefinitionInstance> kit;
    std::vector<std::shared_ptr<Texture>> textures;
};

// The members of an MDLE file (its ZIP follows the 8-byte marker), in order, with their bytes.
std::vector<std::pair<std::string, QByteArray>> zipMembers(const std::string& file)
{
    // An archive that cannot be read gives an empty list, so a comparison of the names fails
    // instead of the reader crashing.
    std::vector<std::pair<std::string, QByteArray>> out;
    QFile in(QString::fromStdString(file));
    // ZIP offsets count from the start of the archive, so the marker is cut off rather than
    // skipped while reading.
    const QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll().mid(8) : QByteArray();
    // The third argument, 0, leaves the bytes in the caller's hands: libzip reads from them
    // without freeing them, so they must stay alive until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, nullptr);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, nullptr) : nullptr;
    // The archive takes over the source only when opening succeeds; after a failure it still has
    // to be freed here, and after a success it must not be.
    if (source && !zip)
        zip_source_free(source);
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t info;
        zip_stat_index(zip, zip_uint64_t(i), 0, &info);
        // The size is that of the unpacked member, so one read can fill the whole array.
        QByteArray content(qsizetype(info.size), '\0');
        if (zip_file_t* member = zip_fopen_index(zip, zip_uint64_t(i), 0)) {
            zip_fread(member, content.data(), info.size);
            zip_fclose(member);
        }
        out.emplace_back(info.name, content);
    }
    // Closes the archive without writing anything back, and frees the source it took over.
    if (zip)
        zip_discard(zip);
    return out;
}

// The two kinds of resource go to different places: textures into a folder named after the module,
// light profiles and measured BSDFs next to the module file.
TEST_F(SavedResourcesTest, PackageModuleHasItsTexturesInItsFolderAndTheOtherFilesBesideIt)
{
    const auto module = generateLook();
    ASSERT_TRUE(module);
    MDLModuleSaver saver(context, false);
    ASSERT_TRUE(saver.save(module, path("out/pkg.mdl"))) << ::testing::PrintToString(runtime.log->texts());

    EXPECT_EQ(entries("out"), (QStringList{"pkg", "pkg.mdl", "satin.mbsdf", "spot.ies"}));
    // Beside the textures, the record of what the save placed there (for the next save).
    EXPECT_EQ(entries("out/pkg"), (QStringList{".vornik-export", "corners.png", "sky.exr"}));
    // The record starts with a line naming its format, followed by one line per file with digest,
    // space and name. The digests are taken from the source files, so they also confirm that the
    // files were copied unchanged.
    EXPECT_EQ(readText("out/pkg/.vornik-export"),
              "vornik-written-files 1\n" + Zelk::Core::fileDigest(path("lib/maps/corners.png")).value_or("") +
                  " corners.png\n" + Zelk::Core::fileDigest(path("lib/maps/sky.exr")).value_or("") + " sky.exr\n");
    for (const auto& [written, source] : std::vector<std::pair<std::string, std::string>>{
             {"out/pkg/corners.png", "lib/maps/corners.png"}, {"out/pkg/sky.exr", "lib/maps/sky.exr"},
             {"out/spot.ies", "lib/maps/spot.ies"}, {"out/satin.mbsdf", "lib/maps/satin.mbsdf"}})
        EXPECT_EQ(bytes(written), bytes(source)) << written;
    const std::string text = readText("out/pkg.mdl");
    // The gamma argument has to survive the rewriting of the path, so the texture references are
    // compared up to the closing bracket.
    for (const char* reference : {"texture_2d(\"./pkg/corners.png\", ::tex::gamma_srgb)",
                                  "texture_2d(\"./pkg/sky.exr\", ::tex::gamma_linear)", "light_profile(\"./spot.ies\")",
                                  "bsdf_measurement(\"./satin.mbsdf\")"})
        EXPECT_NE(text.find(reference), std::string::npos) << reference << "\n" << text;

    addSearchPath(path("out"));
    ASSERT_TRUE(load("::pkg")) << ::testing::PrintToString(runtime.log->texts());
    const auto loaded = defaults("mdl::pkg::look");
    // The path inside the element name shows that the default uses the copy below "out" and not
    // the source in lib/maps, which is still on a search path. The ending gives the gamma mode.
    EXPECT_EQ(loaded.at("map"), "MI_default_texture_" + path("out/pkg/corners.png") + "_srgb");
    EXPECT_EQ(loaded.at("sky"), "MI_default_texture_" + path("out/pkg/sky.exr") + "_linear");
    EXPECT_EQ(loaded.at("profile"), "MI_default_lightprofile_" + path("out/spot.ies"));
    EXPECT_EQ(loaded.at("measurement"), "MI_default_bsdf_measurement_" + path("out/satin.mbsdf"));
}

// Light profiles and measured BSDFs lie beside the module, where other modules may keep
// files of the same name: a different file is never replaced, an identical one is shared.
TEST_F(SavedResourcesTest, FilesBesideTheModuleAreNotReplacedByDifferentOnes)
{
    const auto module = generateLook();
    ASSERT_TRUE(module);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("out"))));
    // The two files put there first cover both cases: this one has the name of the light profile
    // but other content, while the BSDF below is an exact copy.
    QFile other(QString::fromStdString(path("out/spot.ies")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another module's profile");
    other.close();
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path("lib/maps/satin.mbsdf")), QString::fromStdString(path("out/satin.mbsdf"))));

    MDLModuleSaver saver(context, false);
    ASSERT_TRUE(saver.save(module, path("out/pkg.mdl"))) << ::testing::PrintToString(runtime.log->texts());
    EXPECT_EQ(bytes("out/spot.ies"), "another module's profile");
    // The name is taken by a different file, so the profile gets a number before its extension,
    // and the text must use that name.
    EXPECT_EQ(bytes("out/spot_1.ies"), bytes("lib/maps/spot.ies"));
    const std::string text = readText("out/pkg.mdl");
    EXPECT_NE(text.find("light_profile(\"./spot_1.ies\")"), std::string::npos) << text;
    // The identical file is used as it stands, without a numbered second copy.
    EXPECT_NE(text.find("bsdf_measurement(\"./satin.mbsdf\")"), std::string::npos) << text;

    // Saved again, the module finds its own files in place.
    ASSERT_TRUE(saver.save(module, path("out/pkg.mdl")));
    // No spot_2.ies: the second save finds spot.ies still different but spot_1.ies equal to its
    // own profile and uses it again, so the text does not change either.
    EXPECT_EQ(entries("out"), (QStringList{"pkg", "pkg.mdl", "satin.mbsdf", "spot.ies", "spot_1.ies"}));
    EXPECT_EQ(readText("out/pkg.mdl"), text);
}

TEST_F(SavedResourcesTest, TextureFolderThatIsALinkIsNotWrittenThrough)
{
    std::shared_ptr<MDLModule> module;
    ASSERT_EQ(generateMDLModule(context, module, {{kit, "look", {{"map", kit, "map", {}, true, {}}}, {}}}), GenerateSucceeded);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("elsewhere"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("out"))));
    // The link stands where the module pkg would have its texture folder, so a save that followed
    // it would put the textures into "elsewhere".
    ASSERT_TRUE(QFile::link(QString::fromStdString(path("elsewhere")), QString::fromStdString(path("out/pkg"))));
    MDLModuleSaver saver(context, false);
    EXPECT_FALSE(saver.save(module, path("out/pkg.mdl")));
    EXPECT_EQ(saver.failure(), "the module cannot be copied there: '" + path("out/pkg") + "': a link stands there");
    // The refusal has to come before any texture is written, as a file placed through the link
    // would show up here.
    EXPECT_TRUE(entries("elsewhere").isEmpty());
    EXPECT_FALSE(entries("out").contains(".temp"));
}

TEST_F(SavedResourcesTest, PresetModuleEncodesCanvasTextures)
{
    attachCanvasTextures(PT_RGB);
    // The helper's own ASSERTs return from the helper only, so the test has to stop here if a
    // texture could not be set.
    ASSERT_FALSE(HasFatalFailure());
    const QString out = QString::fromStdString(path("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    std::string reason;
    ASSERT_TRUE(savePresetsModule(context, {{"", kit->getMaterialInstance()}}, out, "look_preset", 0, reason))
        << reason;

    // The image names become file names: 8-bit pixels as PNG, float ones as EXR.
    EXPECT_EQ(entries("out"), (QStringList{"look_preset", "look_preset.mdl", "satin.mbsdf", "spot.ies"}));
    // The hidden record is written for encoded images as well, not only for copied files.
    EXPECT_EQ(entries("out/look_preset"), (QStringList{".vornik-export", "kit_canvas_map.png", "kit_canvas_sky.exr"}));
    EXPECT_EQ(bytes("out/spot.ies"), bytes("lib/maps/spot.ies"));

    // The preset module stays in the database under its own name: its file is read as a
    // module of the package "out".
    addSearchPath(path(""));
    ASSERT_TRUE(load("::out::look_preset")) << ::testing::PrintToString(runtime.log->texts());
    const auto loaded = defaults("mdl::out::look_preset::look_preset");
    ASSERT_FALSE(loaded.empty());
    // Only the beginning of the name is compared, up to the end of the file name; what follows it
    // is left open.
    EXPECT_EQ(loaded.at("map").rfind("MI_default_texture_" + path("out/look_preset/kit_canvas_map.png"), 0), 0u) << loaded.at("map");
    EXPECT_EQ(loaded.at("sky").rfind("MI_default_texture_" + path("out/look_preset/kit_canvas_sky.exr"), 0), 0u) << loaded.at("sky");
    // Both formats keep the pixels without loss, so the vectors are compared for equality and not
    // within a tolerance.
    EXPECT_EQ(pixels(loaded.at("map")), expectedBytePixels());
    EXPECT_EQ(pixels(loaded.at("sky")), std::vector<float>(floatPixels.begin(), floatPixels.end()));
}

// Follows one material through its container: the members are read with libzip, the container is
// loaded by its path, and the unpacked members are loaded as an ordinary module. The canvas on
// "map" has 16 bits here, so the PNG writer is tested with its other depth.
TEST_F(SavedResourcesTest, MDLEHoldsEveryResourceAndLoadsAgainAlsoWhenExtracted)
{
    attachCanvasTextures(PT_RGBA_16);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("out"))));
    MDLModuleSaver saver(context, false);
    ASSERT_TRUE(saver.exportMDLE(kit, path("out/kit.mdle"))) << ::testing::PrintToString(runtime.log->texts());

    std::map<std::string, QByteArray> members;
    // The map sorts its keys, so the names are also kept in a list, which preserves the order
    // inside the archive for the check below.
    std::vector<std::string> names;
    for (auto& [name, content] : zipMembers(path("out/kit.mdle"))) {
        names.push_back(name);
        members[name] = content;
    }
    // The module text comes first, then the resources: the two textures, the light profile and the
    // measured BSDF.
    EXPECT_EQ(names, (std::vector<std::string>{"main.mdl", "resources/kit_canvas_map.png", "resources/kit_canvas_sky.exr",
                                               "resources/spot.ies", "resources/satin.mbsdf"}));
    EXPECT_EQ(members["resources/spot.ies"], bytes("lib/maps/spot.ies"));
    EXPECT_EQ(members["resources/satin.mbsdf"], bytes("lib/maps/satin.mbsdf"));
    const std::string main = members["main.mdl"].toStdString();
    // The texture references end at the closing quote, so whatever argument follows the path does
    // not matter.
    for (const char* reference : {"texture_2d(\"./resources/kit_canvas_map.png\"", "texture_2d(\"./resources/kit_canvas_sky.exr\"",
                                  "light_profile(\"./resources/spot.ies\")", "bsdf_measurement(\"./resources/satin.mbsdf\")"})
        EXPECT_NE(main.find(reference), std::string::npos) << reference << "\n" << main;

    // Loaded by its path, the resources are the container's members.
    ASSERT_TRUE(load(path("out/kit.mdle"))) << ::testing::PrintToString(runtime.log->texts());
    // The module name of a container is its absolute path with "::" for each slash:
    // "/tmp/x/out/kit.mdle" gives "mdl::tmp::x::out::kit.mdle". The leading slash supplies the
    // separator after "mdl".
    const std::string mdle = "mdl" + QString::fromStdString(path("out/kit.mdle")).replace("/", "::").toStdString();
    const auto packed = defaults(mdle + "::main");
    ASSERT_FALSE(packed.empty());
    // A resource inside the container is named by the path of the container, a colon and the name
    // of the member.
    EXPECT_EQ(packed.at("profile"), "MI_default_lightprofile_" + path("out/kit.mdle") + ":resources/spot.ies");
    EXPECT_EQ(pixels(packed.at("map")), expectedShortPixels()) << "16-bit pixels are written as a 16-bit PNG";

    // Extracted: "main.mdl" and its "resources/" folder form a module of their own.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path("extracted/resources"))));
    // The member names are used as relative paths, so "main.mdl" lands in the new root and the
    // others in "resources", which must exist before they are opened. Each file is closed at the
    // end of its turn, before the module is loaded.
    for (const auto& [name, content] : members) {
        QFile file(QString::fromStdString(path("extracted/" + name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    addSearchPath(path("extracted"));
    // The file name gives the module name, and the material inside is called main too, which makes
    // the full name "mdl::main::main".
    ASSERT_TRUE(load("::main")) << ::testing::PrintToString(runtime.log->texts());
    const auto extracted = defaults("mdl::main::main");
    ASSERT_FALSE(extracted.empty());
    // The same reference "./resources/satin.mbsdf" now leads to a plain file beside the module
    // instead of a member of the container.
    EXPECT_EQ(extracted.at("measurement"), "MI_default_bsdf_measurement_" + path("extracted/resources/satin.mbsdf"));
    EXPECT_EQ(pixels(extracted.at("sky")), std::vector<float>(floatPixels.begin(), floatPixels.end()));
}

} // namespace
