#include "scene/graph/SceneMaterialDefinition.h"

namespace Zelk::SceneGraph {

const Zelk::Module::ColorRGBA SceneMaterialDefinition::unsetTagColor{0.0f, 0.0f, 0.0f, 0.0f};

SceneMaterialDefinition::~SceneMaterialDefinition() = default;
BasisMaterialDefinition::~BasisMaterialDefinition() = default;
UniformColorMaterialDefinition::~UniformColorMaterialDefinition() = default;
VertexColorMaterialDefinition::~VertexColorMaterialDefinition() = default;
WireframeMaterialDefinition::~WireframeMaterialDefinition() = default;
UserMaterialDefinition::~UserMaterialDefinition() = default;

const std::shared_ptr<SceneMaterialDefinition>& getBasisMaterialDefinition()
{
    static const std::shared_ptr<SceneMaterialDefinition> definition = std::make_shared<BasisMaterialDefinition>();
    return definition;
}

const std::shared_ptr<SceneMaterialDefinition>& getVertexColorMaterialDefinition()
{
    static const std::shared_ptr<SceneMaterialDefinition> definition = std::make_shared<VertexColorMaterialDefinition>();
    return definition;
}

const std::shared_ptr<SceneMaterialDefinition>& getWireframeMaterialDefinition()
{
    static const std::shared_ptr<SceneMaterialDefinition> definition = std::make_shared<WireframeMaterialDefinition>();
    return definition;
}

const std::shared_ptr<SceneMaterialDefinition>& getBlueMaterialDefinition()
{
    static const std::shared_ptr<SceneMaterialDefinition> definition =
        std::make_shared<UniformColorMaterialDefinition>(Zelk::Module::ColorRGBA(0, 0, 1, 1));
    return definition;
}

const std::shared_ptr<SceneMaterialDefinition>& getGreenMaterialDefinition()
{
    static const std::shared_ptr<SceneMaterialDefinition> definition =
        std::make_shared<UniformColorMaterialDefinition>(Zelk::Module::ColorRGBA(0, 1, 0, 1));
    return definition;
}

const std::shared_ptr<SceneMaterialDefinition>& getRedMaterialDefinition()
{
    static const std::shared_ptr<SceneMaterialDefinition> definition =
        std::make_shared<UniformColorMaterialDefinition>(Zelk::Module::ColorRGBA(1, 0, 0, 1));
    return definition;
}

std::string getMaterialID(const std::shared_ptr<SceneMaterialDefinition>& definition)
{
    const auto* user = dynamic_cast<const UserMaterialDefinition*>(definition.get());
    return user ? user->materialID : std::string();
}

} // namespace Zelk::SceneGraph
