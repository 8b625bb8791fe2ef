#pragma once
// The materials of a scene: the built-in kinds and the user materials of the stage.

#include "module/ValueRecords.h"

#include <QString>

#include <memory>
#include <string>

namespace Zelk::SceneGraph {

// One material of a scene, shared by every holder; the kind (the class) says what it is.
class SceneMaterialDefinition
{
public:
    // (0, 0, 0, 0): a tag colour equal to it, component by component, counts as unset.
    static const Zelk::Module::ColorRGBA unsetTagColor;

    virtual ~SceneMaterialDefinition();
    bool hasTagColor() const { return !(tagColor == unsetTagColor); }

    Zelk::Module::ColorRGBA tagColor = unsetTagColor;
    QString displayText;
};

class BasisMaterialDefinition final : public SceneMaterialDefinition
{
public:
    ~BasisMaterialDefinition() override;
};

class UniformColorMaterialDefinition final : public SceneMaterialDefinition
{
public:
    explicit UniformColorMaterialDefinition(const Zelk::Module::ColorRGBA& color_) : color(color_) {}
    ~UniformColorMaterialDefinition() override;
    Zelk::Module::ColorRGBA color;
};

class VertexColorMaterialDefinition final : public SceneMaterialDefinition
{
public:
    ~VertexColorMaterialDefinition() override;
};

class WireframeMaterialDefinition final : public SceneMaterialDefinition
{
public:
    ~WireframeMaterialDefinition() override;
};

// A material of the scene's stage, named by its material ID.
class UserMaterialDefinition final : public SceneMaterialDefinition
{
public:
    explicit UserMaterialDefinition(std::string materialID_) : materialID(std::move(materialID_)) {}
    ~UserMaterialDefinition() override;
    std::string materialID;
};

// Shared instances, made on first use and kept until the process ends.
const std::shared_ptr<SceneMaterialDefinition>& getBasisMaterialDefinition();
const std::shared_ptr<SceneMaterialDefinition>& getVertexColorMaterialDefinition();
const std::shared_ptr<SceneMaterialDefinition>& getWireframeMaterialDefinition();
const std::shared_ptr<SceneMaterialDefinition>& getBlueMaterialDefinition();
const std::shared_ptr<SceneMaterialDefinition>& getGreenMaterialDefinition();
const std::shared_ptr<SceneMaterialDefinition>& getRedMaterialDefinition();

// The material ID of a user material definition; empty for null and the other kinds.
std::string getMaterialID(const std::shared_ptr<SceneMaterialDefinition>& definition);

} // namespace Zelk::SceneGraph
