/*
 * Turns a resource named by a module into a database element and hands back that element's name.
 * The entry point at the end picks the path by resource kind: textures may first get their image
 * stored, while light profiles and measured BSDFs share one template that takes the read step as a
 * callable. On each path the name is built from the file and looked up in the transaction first,
 * so the database itself is the cache and no state is held here. A failed read stores nothing
 * under the name, so a later call reads the file again.
 */
#include "platform/mdl_runtime/lang/ModuleResources.h"
#include "platform/mdl_runtime/lang/Semantic.h"

#include "platform/mdl_runtime/src/ExecutionContext.h"

#include "mi/Images.h"

namespace mdlrt::lang {
namespace {

namespace nl = mi::neuraylib;
using mi::base::Handle;

// The first error message of the context, for warnings that explain a failed read.
std::string firstError(const ExecutionContext& context)
{
    if (context.get_error_messages_count() == 0)
        return {};
    // The handle takes over the message's reference and lives until the end of the statement, so
    // the text is copied into the returned string before the message is released.
    return Handle<const nl::IMessage>(context.get_error_message(0))->get_string();
}

// "MI_default_image_<file>", decoded and stored unless it is there already; false with the
// reason when the file does not decode.
bool storeImage(nl::ITransaction& transaction, const std::string& file, std::string& warning)
{
    // The key holds the file alone, so textures that differ only in gamma or selector share one
    // decoded image.
    const std::string name = "MI_default_image_" + file;
    if (transaction.get_element_type(name.c_str()) == nl::ELEMENT_TYPE_IMAGE)
        return true;
    const Handle<nl::IImage> image(transaction.create<nl::IImage>("Image"));
    if (!image)
        return false;
    const Handle<ExecutionContext> context(new ExecutionContext());
    if (image->reset_file(file.c_str(), nullptr, context.get()) != 0) {
        warning = firstError(*context);
        return false;
    }
    return transaction.store(image.get(), name.c_str()) == 0;
}

std::string textureElement(nl::ITransaction& transaction, const ModuleResource& resource, const ImageCodecs* codecs,
                           std::string& warning)
{
    static const char* const gammaNames[] = {"default", "linear", "srgb"};
    // A gamma outside 0 to 2 counts as 0, which also keeps the array index in range. For file
    // "/t/a.png", gamma 2 and selector "R" the name becomes "MI_default_texture_/t/a.png_srgb_R";
    // gamma 7 without a selector gives "MI_default_texture_/t/a.png_default".
    const int gamma = resource.gamma >= 0 && resource.gamma <= 2 ? resource.gamma : 0;
    const std::string name = "MI_default_texture_" + resource.file + "_" + gammaNames[gamma]
                             + (resource.selector.empty() ? std::string() : "_" + resource.selector);
    if (transaction.get_element_type(name.c_str()) == nl::ELEMENT_TYPE_TEXTURE)
        return name;
    // Comes before the texture is created, so that an image that fails to decode leaves no texture
    // stored under the name.
    if (resource.decodeImage && codecs && !codecs->empty() && !storeImage(transaction, resource.file, warning))
        return {};
    const Handle<nl::ITexture> texture(transaction.create<nl::ITexture>("Texture"));
    if (!texture)
        return {};
    texture->set_image(("MI_default_image_" + resource.file).c_str());
    // 0.0 stands for the default gamma, so index 0 forces no value on the image.
    texture->set_gamma(gamma == 1 ? 1.0f : gamma == 2 ? 2.2f : 0.0f);
    return transaction.store(texture.get(), name.c_str()) == 0 ? name : std::string();
}

// Light profiles and measured BSDFs: read by their element, stored once per file.
template <class Element, class Read>
std::string fileElement(nl::ITransaction& transaction, const char* className, const std::string& name,
                        nl::Element_type type, const std::string& file, Read read, std::string& warning, bool& damaged)
{
    if (transaction.get_element_type(name.c_str()) == type)
        return name;
    const Handle<Element> element(transaction.create<Element>(className));
    if (!element)
        return {};
    if (const mi::Sint32 result = read(*element); result != 0) {
        const std::string kind = type == nl::ELEMENT_TYPE_LIGHTPROFILE ? "light profile" : "measured BSDF";
        // Result -5 alone clears the flag; every other nonzero result leaves the file reported as
        // damaged.
        damaged = result != -5;
        warning = result == -4   ? "'" + file + "' is not a valid " + kind + " file (the reason is in the log)"
                  : result == -5 ? "'" + file + "' is a valid " + kind + " of type A or B photometry, which this runtime does not read (only type C)"
                                 : "'" + file + "' cannot be read as a " + kind + " (error " + std::to_string(result) + ")";
        return {};
    }
    return transaction.store(element.get(), name.c_str()) == 0 ? name : std::string();
}

} // namespace

std::string moduleResourceElement(nl::ITransaction& transaction, const ModuleResource& resource, const ImageCodecs* codecs,
                                  std::string& warning, bool& damaged)
{
    // Preset for the paths that never write the flag, textures among them. It stays true on
    // success too, so it has meaning only when the returned name is empty.
    damaged = true;
    switch (resource.kind) {
    case TypeKind::Texture: return textureElement(transaction, resource, codecs, warning);
    case TypeKind::LightProfile:
        return fileElement<nl::ILightprofile>(
            transaction, "Lightprofile", "MI_default_lightprofile_" + resource.file, nl::ELEMENT_TYPE_LIGHTPROFILE,
            resource.file,
            [&](nl::ILightprofile& p) {
                return p.reset_file(resource.file.c_str(), 0, 0, nl::LIGHTPROFILE_HERMITE_BASE_1,
                                    nl::LIGHTPROFILE_COUNTER_CLOCKWISE);
            },
            warning, damaged);
    case TypeKind::BsdfMeasurement:
        return fileElement<nl::IBsdf_measurement>(
            transaction, "Bsdf_measurement", "MI_default_bsdf_measurement_" + resource.file,
            nl::ELEMENT_TYPE_BSDF_MEASUREMENT, resource.file,
            [&](nl::IBsdf_measurement& m) { return m.reset_file(resource.file.c_str()); }, warning, damaged);
    // Other kinds have no element, and yield an empty name without touching the warning.
    default: return {};
    }
}

} // namespace mdlrt::lang
