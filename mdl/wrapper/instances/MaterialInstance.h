#pragma once
// One function call or material instance of the runtime's database, wrapped or made from a definition.

#include "mdl/wrapper/definitions/Definition.h"
#include "mdl/wrapper/parameters/ElementParameter.h"
#include "mdl/wrapper/database/SceneElement.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::IRay {

class AnnotationsController;
struct ArgumentRefusal;
class Context;
class Data;
class Image;
class ParameterAttachment;
struct ParameterAttachmentData;
class ElementParametersController;
class Texture;

// One function call or material instance of the runtime's database: wraps the element of
// a name, or makes it from a definition and stores it under that name. What it made goes
// out of the database with it.
class MaterialInstance
{
public:
    // Arguments match the parameters by position; none, or an empty one, means the
    // definition's defaults. Without a definition, an existing element's is looked up through
    // the definition managers. An existing element is wrapped as it is, the arguments ignored.
    MaterialInstance(Context* context, const std::string& name, const std::shared_ptr<Definition>& definition,
                     const std::vector<std::shared_ptr<Data>>& arguments = {});
    MaterialInstance(const MaterialInstance&) = delete;
    MaterialInstance& operator=(const MaterialInstance&) = delete;

    const std::string& getDBName() const { return element.name; }
    Context* getContext() const { return context; }
    // Empty when none was given and none was found.
    const std::shared_ptr<Definition>& getDefinition() const { return definition; }
    std::string getDefinitionDBName() const { return definition ? definition->getDBName() : std::string(); }
    bool ownsElement() const { return element.isStored(); }
    // The three controllers are empty when the element neither existed nor could be made.
    const std::shared_ptr<ElementParametersController>& getParametersController() const { return parameters; }
    // The definition's own annotations (made at the first request, like the metadata: the
    // calls of an export never ask for them).
    const std::shared_ptr<AnnotationsController>& getAnnotationsController() const;
    const std::shared_ptr<MetadataDict>& getMetadata() const;
    // Read on each call: a call's return type, the material struct for a material instance;
    // empty for anything else.
    Definition::ReturnDesc getReturnDesc() const;

    // A new element of the same definition holding this instance's arguments; attached
    // textures are attached again as copies (same image and gamma) with the FlipU, FlipV and
    // tiling-scale settings. An empty name makes one from this instance's name + "_clone".
    std::shared_ptr<MaterialInstance> clone(const std::string& name = {}) const;

    // Texture attachments: the parameter gets the argument that shows the texture, and the
    // helper calls made for it receive the instance's mapping settings (tiling, FlipU, FlipV).
    [[nodiscard]] bool setTexture(const std::string& parameter, const std::shared_ptr<Texture>& texture,
                    ParameterAttachment* attachment = nullptr);
    // Reuses the texture already attached to the parameter, else makes one for the image.
    [[nodiscard]] bool setImage(const std::string& parameter, const std::shared_ptr<Image>& image,
                  ParameterAttachment* attachment = nullptr);
    std::shared_ptr<Texture> getTexture(const std::string& parameter) const;
    void clearAttachment(const std::string& parameter);
    // Whether the instance holds a texture of its own (attached, or a parameter's copy): its
    // element names it, and the texture's element goes with the instance.
    bool holdsResources() const;

    void setTilingScale(float scale);
    void setTiling(float x, float y, float z);
    void setTilingPerAxis(bool perAxis);
    void setFlipU(bool flip);
    void setFlipV(bool flip);
    float getTilingScale() const { return tilingScale; }
    void getTiling(float& x, float& y, float& z) const;
    bool isTilingPerAxis() const { return tilingPerAxis; }
    bool isFlipU() const { return flipU; }
    bool isFlipV() const { return flipV; }
    // Whether any attachment has a place for mapping setting index (0 tiling, 1 FlipU, 2 FlipV).
    bool hasMappingSlot(int index) const;
    bool canSetTiling() const { return hasMappingSlot(0); }
    bool canSetTilingScale() const { return hasMappingSlot(0); }
    bool canSetFlipU() const { return hasMappingSlot(1); }
    bool canSetFlipV() const { return hasMappingSlot(2); }

    // Drops the parameter's texture attachment first, then sets through the parameters
    // controller (refusal: why it was not set); a refused value puts the parameter back to its
    // default, no value leaves its argument as it is.
    [[nodiscard]] bool setParameterValue(const std::string& parameter, const std::shared_ptr<Data>& value,
                                         ArgumentRefusal* refusal = nullptr);
    // The parameters controller's reset: the definition's default, else the type's default.
    [[nodiscard]] bool resetParameterValue(const std::string& parameter);
    // Drops the attachment, then resets the value; false when the value could not be reset.
    [[nodiscard]] bool resetParameter(const std::string& parameter);
    // Every parameter back to its default, attachments kept; false when one could not be reset.
    [[nodiscard]] bool resetParameterValues();
    // Empty when there is none, as the parameters controller's.
    std::shared_ptr<Data> getParameterValue(const std::string& parameter) const;

private:
    [[nodiscard]] bool create(const std::vector<std::shared_ptr<Data>>& arguments);
    [[nodiscard]] bool attachTexture(const std::shared_ptr<ElementParameter>& parameter, const std::shared_ptr<Texture>& texture,
                       ParameterAttachment* attachment);
    // The copy of a parameter's attached texture, attached to the same parameter here.
    void attachCopyOf(const std::string& parameter, const Texture& texture, const MaterialInstance& source);
    void applyMappingSlot(const ParameterAttachmentData& data, int index) const;
    void applyMappingSlotToAll(int index) const;
    // Sets the argument; a refused value resets the argument.
    [[nodiscard]] bool assign(const std::string& parameter, const std::shared_ptr<Data>& value,
                              ArgumentRefusal* refusal = nullptr);

    Context* context;
    std::shared_ptr<Definition> definition;
    SceneElement<mi::neuraylib::IScene_element> element;
    // The annotation controllers, for an element that existed or was made (as the parameters
    // controller).
    void makeAnnotationControllers() const;

    std::shared_ptr<ElementParametersController> parameters;
    mutable std::once_flag annotationsMade;
    mutable std::shared_ptr<AnnotationsController> annotations;
    mutable std::shared_ptr<AnnotationsController> returnAnnotations;
    mutable std::once_flag metadataMade;
    mutable std::shared_ptr<MetadataDict> metadata;

    float tilingScale = 1.0f;
    float tiling[3] = {1.0f, 1.0f, 1.0f};
    bool tilingPerAxis = false;
    bool flipU = false;
    bool flipV = true;
    std::unordered_map<std::string, std::shared_ptr<ParameterAttachmentData>> attachments;
};

} // namespace Zelk::IRay
