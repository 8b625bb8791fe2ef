/*
 * Wraps a texture element of the runtime database together with the Image it shows. Texture
 * forwards its calls to a Data object, which does the database work in transactions and emits the
 * signals that Texture passes on. The create functions build the wrapper first and then let
 * createOrAdopt connect it to the database, and clone copies the element before wrapping it the
 * same way.
 */
#include "mdl/wrapper/resources/Texture.h"

#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/images/Image.h"
#include "mdl/wrapper/resources/TextureData.h"

namespace Zelk::IRay {

using mi::neuraylib::ITexture;

// Called for nonzero results only; a code not listed, such as -7, gives "Unknown Error".
const char* textureCopyText(mi::Sint32 result)
{
    switch (result) {
    case -2: return "Invalid parameters(NULL pointer).";
    case -3: return "The transaction is not open.";
    case -4: return "There is no DB element named 'source' visible in this transaction.";
    case -5: return "Invalid privacy level.";
    case -6: return "DB elements of this type cannot be copied.";
    case -9:
        return "There is already an element of name 'name' and overwriting elementsof that type is not supported. "
               "/if IRAY_API This applies to elementsof type #mi::neuraylib::IMdl_module,"
               "#mi::neuraylib::IMdl_material_definition, and#mi::neuraylib::IMdl_function_definition. /endif";
    default: return "Unknown Error";
    }
}

void Texture::Data::createOrAdopt()
{
    // Copied into a string because the pointer from get_image belongs to the element, which is
    // released at the end of the block.
    std::string imageName;
    {
        const TransactionGuard lookup = TransactionGuard::ofCurrentScope(context);
        if (const auto existing = element.access(lookup.get()))
            if (const char* name = existing->get_image())
                imageName = name;
    }
    if (!imageName.empty()) {
        // This is a new wrapper around the existing image, so it differs by pointer from other
        // wrappers of the same image.
        image = std::make_shared<Image>(context, imageName);
        return;
    }
    TransactionGuard transaction = context->createTransaction();
    if (!transaction)
        return;
    const bool created = element.create(transaction.get(), [&transaction] {
        return mi::base::Handle<ITexture>(transaction->create<ITexture>("Texture"));
    });
    // Aborting keeps a half-made element out of the database.
    if (!created || !element.store(transaction.get()))
        transaction.abort = true;
}

// Returns nothing on success, else the reason; the image member changes only after the runtime has
// accepted the new one.
std::optional<std::string> Texture::Data::setImage(const std::shared_ptr<Image>& newImage)
{
    if (!newImage)
        return "no image was given";
    // Compares wrappers, not database names: the same object again opens no transaction and emits
    // no signal.
    if (newImage == image)
        return std::nullopt;
    emit signalImageAboutToChanged();
    TransactionGuard transaction = context->createTransaction();
    if (!transaction)
        return "the runtime gave no transaction";
    mi::base::Handle<ITexture> texture(transaction->edit<ITexture>(element.name.c_str()));
    if (!texture) {
        transaction.abort = true;
        return "the texture '" + element.name + "' cannot be edited";
    }
    if (const mi::Sint32 code = texture->set_image(newImage->getDBName().c_str())) {
        transaction.abort = true;
        return "the runtime refused the image '" + newImage->getDBName() + "' (code " + std::to_string(code) + ")";
    }
    // The runtime wants handles released before their transaction ends, so the edit handle goes
    // first and the empty guard then replaces the open one.
    texture.reset();
    transaction = TransactionGuard();
    image = newImage;
    // Emitted after the transaction and the member assignment, so that receivers calling getImage
    // see the new image.
    emit signalImageChanged();
    return std::nullopt;
}

float Texture::Data::getGamma() const
{
    const TransactionGuard transaction = TransactionGuard::ofCurrentScope(context);
    const auto texture = element.access(transaction.get());
    return texture ? texture->get_gamma() : 0.0f;
}

bool Texture::Data::setGamma(float gamma)
{
    // An unchanged gamma needs no edit transaction.
    if (getGamma() == gamma)
        return true;
    TransactionGuard transaction = context->createTransaction();
    // Declared after the guard and therefore destroyed before it, which releases the handle while
    // the transaction still exists.
    mi::base::Handle<ITexture> texture(transaction ? transaction->edit<ITexture>(element.name.c_str()) : nullptr);
    if (!texture) {
        transaction.abort = true;
        return false;
    }
    texture->set_gamma(gamma);
    return true;
}

// The copy gets its own transaction, whose block ends before Texture::create looks the new element
// up under the target name.
std::shared_ptr<Texture> Texture::Data::copyTo(const std::string& target) const
{
    {
        TransactionGuard transaction = context->createTransaction();
        // Without a transaction the code -3 is used, so the log says that the transaction is not
        // open.
        const mi::Sint32 result = transaction ? transaction->copy(element.name.c_str(), target.c_str(), 0) : -3;
        if (result != 0) {
            context->log(textureCopyText(result), 1);
            return {};
        }
    }
    auto copy = Texture::create(context, target);
    // The copy is given the source's own Image object, so both textures share one wrapper in place
    // of the one made on adoption.
    if (image && copy->setImage(image).has_value())
        return {};
    return copy;
}

Texture::Texture(Context* context, const std::string& name) : data(new Data(context, name))
{
    connect(data, &Data::signalImageAboutToChanged, this, &Texture::signalImageAboutToChanged);
    connect(data, &Data::signalImageChanged, this, &Texture::signalImageChanged);
}

Texture::~Texture()
{
    delete data;
}

// The result is not null even when the element could not be created; the wrapper then has no
// element behind it.
std::shared_ptr<Texture> Texture::create(Context* context, const std::string& name)
{
    std::shared_ptr<Texture> texture(new Texture(context, name));
    texture->data->createOrAdopt();
    return texture;
}

std::shared_ptr<Texture> Texture::create(Context* context)
{
    const auto database = context ? context->getDatabase() : nullptr;
    return database ? create(context, database->generateUniqueName("texture")) : nullptr;
}

// An image named "image_3" leads to a unique name built from "texture_image_3". A refused image
// gives null, not a texture without an image.
std::shared_ptr<Texture> Texture::create(Context* context, const std::shared_ptr<Image>& image)
{
    const auto database = context ? context->getDatabase() : nullptr;
    if (!image || !database)
        return nullptr;
    auto texture = create(context, database->generateUniqueName("texture_" + image->getDBName()));
    return texture->setImage(image).has_value() ? nullptr : texture;
}

const std::string& Texture::getDBName() const
{
    return data->element.name;
}

std::shared_ptr<Image> Texture::getImage() const
{
    return data->image;
}

std::optional<std::string> Texture::setImage(const std::shared_ptr<Image>& image)
{
    return data->setImage(image);
}

float Texture::getGamma() const
{
    return data->getGamma();
}

bool Texture::setGamma(float gamma)
{
    return data->setGamma(gamma);
}

// Maps the mode to a gamma value, for example GAMMA_SRGB to 2.2; an unknown mode returns false and
// leaves the gamma alone.
bool Texture::setGammaMode(int mode)
{
    switch (mode) {
    case GAMMA_DEFAULT: return setGamma(0.0f);
    case GAMMA_SRGB: return setGamma(2.2f);
    case GAMMA_LINEAR: return setGamma(1.0f);
    default: return false;
    }
}

// The new unique name is generated from this texture's own database name.
std::shared_ptr<Texture> Texture::clone() const
{
    const auto database = data->context->getDatabase();
    return database ? data->copyTo(database->generateUniqueName(getDBName())) : nullptr;
}

} // namespace Zelk::IRay
