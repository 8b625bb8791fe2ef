#pragma once
// The materials of a scene: the built-in kinds and the user materials of the stage.

#include "module/ValueRecords.h"

#include <QString>

#include <memory>
#include <string>

namespace Zelk::SceneGraph {

// One material of a scene, shared by every holder; the kind (the class) says what it is.
class MaterialDefinition
{
public:
    // (0, 0, 0, 0): a tag colour equal to it, component by component, counts as unset.
    static const Zelk::Module::ColorRGBA unsetTagColor;

    virtual ~MaterialDefinition();
    bool hasTagColor() const { return !(tagColor == unsetTagColor); }

    Zelk::Module::ColorRGBA tagColor = unsetTagColor;
    QString displayText;
};

class BasisMaterialDefinition final : public MaterialDefinition
{
public:
    ~BasisMaterialDefinition() override;
};

class UniformColorMaterialDefinition final : public MaterialDefinition
{
public:
    explicit UniformColorMaterialDefinition(const Zelk::Module::ColorRGBA& color_) : color(color_) {}
    ~UniformColorMaterialDefinition() override;
    Zelk::Module::ColorRGBA color;
};

class VertexColorMaterialDefinition final : public MaterialDefinition
{
public:
    ~VertexColorMaterialDefinition() override;
};

class WireframeMaterialDefinition final : public MaterialDefinition
{
public:
    ~WireframeMaterialDefinition() override;
};

// A material of the scene's stage, named by its material ID.
class UserMaterialDefinition final : public MaterialDefinition
{
public:
    explicit UserMaterialDefinition(std::string materialID_) : materialID(std::move(materialID_)) {}
    ~UserMaterialDefinition() override;
    std::string materialID;
};

// Shared instances, made on first use and kept until the process ends.
const std::shared_ptr<MaterialDefinition>& getBasisMaterialDefinition();
const std::shared_ptr<MaterialDefinition>& getVertexColorMaterialDefinition();
const std::shared_ptr<MaterialDefinition>& getWireframeMaterialDefinition();
const std::shared_ptr<MaterialDefinition>& getBlueMaterialDefinition();
const std::shared_ptr<MaterialDefinition>& getGreenMaterialDefinition();
const std::shared_ptr<MaterialDefinition>& getRedMaterialDefinition();

// The material ID of a user material definition; empty for null and the other kinds.
std::string getMaterialID(const std::shared_ptr<MaterialDefinition>& definition);

} // namespace Zelk::SceneGraph
