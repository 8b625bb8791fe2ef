/*
 * Holds what is known of one parameter and finds parameters by name in an element's table. Name
 * and type are fixed at construction; annotations and metadata are made on first request behind
 * their once flags, and the usage and gamma queries go through the annotations. The texture is
 * kept apart from the argument stored in the database: setting it only swaps the pointer and emits
 * the two signals.
 */
#include "mdl/wrapper/parameters/ElementParameter.h"

#include "mdl/wrapper/annotations/AnnotationsController.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/parameters/ParameterAttachment.h"
#include "mdl/wrapper/resources/Texture.h"

#include <typeinfo>

namespace Zelk::IRay {

// Without an owner there is no controller, so usages come back empty and the gamma type is 3.
ElementParameter::ElementParameter(std::string parameterName, std::shared_ptr<MDLTypeBase> parameterType)
    : name(std::move(parameterName)), type(std::move(parameterType))
{
}

const char* const impliedUsageAnnotation = "::anno::usage(string)";

// The null test has to come before typeid, which throws on a dereferenced null pointer. The
// annotations are asked last, so other types never cause a lookup.
bool takesImpliedUsage(const MDLTypeBase* type, const std::function<bool(const std::string&)>& annotated)
{
    // The class is final: its exact type answers what a cast would, at a small part of the cost
    // a failing cast pays once per parameter of every definition described.
    return type && typeid(*type) == typeid(MDLTypeTextureReference) && !annotated(impliedUsageAnnotation) &&
           !annotated("::zelk::base::annotations::sampler_usage(string,string)");
}

// The owner's name is shared, so the parameters of one element can hold a single string between
// them.
ElementParameter::ElementParameter(std::string parameterName, std::shared_ptr<MDLTypeBase> parameterType, Context* owningContext,
                                   std::shared_ptr<const std::string> ownerDBName)
    : name(std::move(parameterName)), type(std::move(parameterType)), context(owningContext), owner(std::move(ownerDBName))
{
}

std::shared_ptr<AnnotationsController> ElementParameter::getAnnotationsController() const
{
    if (!owner)
        return nullptr;
    // If making the controller throws, the flag stays unset and the next request tries again.
    std::call_once(annotationsMade, [this] {
        annotations = AnnotationsController::createParameterAnnotations(context, *owner, name);
        // Uses the member directly: calling getAnnotationsController here would enter the same
        // once flag again and never return. A texture parameter "diffuse" without usage ends up
        // with the hint "diffuse".
        const auto annotated = [this](const std::string& signature) { return annotations->hasAnnotation(signature); };
        // The annotation was just added: its argument is taken.
        if (takesImpliedUsage(type.get(), annotated) && annotations->addAnnotation(impliedUsageAnnotation))
            (void)annotations->setAnnotationArgument(impliedUsageAnnotation, "hint", MDLString::create(name));
    });
    return annotations;
}

std::shared_ptr<MetadataDict> ElementParameter::getMetadata() const
{
    std::call_once(metadataMade, [this] { metadata = std::make_shared<MetadataDict>(); });
    return metadata;
}

void ElementParameter::setTexture(const std::shared_ptr<Texture>& newTexture)
{
    if (newTexture == texture)
        return;
    // At the first signal getTexture still gives the old texture, at the second the new one.
    emit signalTextureAboutToChanged();
    texture = newTexture;
    emit signalTextureChanged();
}

bool ElementParameter::isTexture() const
{
    return dynamic_cast<const MDLTypeTextureReference*>(type.get()) != nullptr;
}

bool ElementParameter::isUniform() const
{
    return type && (type->getModifier() & MDLTypeBase::Uniform) != 0;
}

// The order matters: a texture parameter qualifies even when uniform, whereas another uniform one
// is turned down before any attachment is searched for.
bool ElementParameter::canAttachTexture(Context* context) const
{
    if (isTexture())
        return true;
    if (isUniform())
        return false;
    const auto attachment = ParameterAttachment::findAttachment(context, type, MDLTypeTextureReference::create(0));
    // Other kinds of attachment may be found for the type; only one that goes through a texture
    // counts.
    return dynamic_cast<const ParameterAttachmentTexture*>(attachment.get()) != nullptr;
}

std::string ElementParameter::getUsage() const
{
    const auto controller = getAnnotationsController();
    return controller ? controller->getUsage().value_or(std::string()) : std::string();
}

std::vector<std::string> ElementParameter::getUsages() const
{
    const auto controller = getAnnotationsController();
    return controller ? controller->getUsages() : std::vector<std::string>();
}

// A missing annotation, an argument that is no enum and an unknown value name all give 3;
// "gamma_srgb" gives 1.
int ElementParameter::getGammaType() const
{
    const auto controller = getAnnotationsController();
    const auto value = controller ? std::dynamic_pointer_cast<MDLEnum>(controller->getAnnotationArgumentByName(
                                        "::zelk::base::annotations::gamma_type(::tex::gamma_mode)", "type"))
                                  : nullptr;
    if (!value)
        return 3;
    const std::string valueName = value->getValueName(nullptr);
    if (valueName == "gamma_srgb")
        return 1;
    if (valueName == "gamma_linear")
        return 2;
    return valueName == "gamma_default" ? 0 : 3;
}

void ParameterTable::add(std::shared_ptr<ElementParameter> parameter)
{
    push_back(std::move(parameter));
}

// The index is tested before the cast, which would turn -1 into a huge position.
std::shared_ptr<ElementParameter> ParameterTable::findByName(const std::string& name) const
{
    const int index = indexOf(name);
    return index < 0 ? nullptr : (*this)[std::size_t(index)];
}

int ParameterTable::indexOf(const std::string& name) const
{
    // Null entries are passed over but still count as positions.
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i] && (*this)[i]->getName() == name)
            return int(i);
    return -1;
}

} // namespace Zelk::IRay
