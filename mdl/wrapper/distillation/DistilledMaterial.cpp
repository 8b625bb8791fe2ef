/*
 * Distils a compiled material to a target model and prepares its maps, each as a constant or as a
 * texture baked later. create compiles the instance and hands it to createFromCompiledMaterial,
 * whose Data constructor does the rest: it distils, walks the result for the expression path of
 * each map, and makes a baker for each path. The getters then read what the constructor stored. A
 * map's kind is its index in the target's list of maps, which links the parameter table, the baked
 * and unbaked lists and bakedMapName.
 */
#include "mdl/wrapper/distillation/DistilledMaterial.h"

#include "mdl/wrapper/distillation/CompiledMaterial.h"
#include "mdl/wrapper/distillation/TextureBake.h"
#include "mdl/wrapper/database/Database.h"
#include "mdl/wrapper/context/IRayContext.h"
#include "mdl/wrapper/values/MDLData.h"
#include "mdl/wrapper/types/MDLType.h"
#include "mdl/wrapper/instances/MaterialInstance.h"
#include "mdl/wrapper/images/PixelTypes.h"
#include "mdl/wrapper/database/TransactionGuard.h"
#include "core/progress/ScopedProgressTask.h"

#include <QCoreApplication>

#include <mi/MdlRuntime.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_map>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

using mi::base::Handle;

// Value type codes shared by valueTypeOf, constantTypeName and getPixelTypeName. An entry that
// holds a constant has no path and carries 0 instead, which is never looked up.
constexpr int VALUE_COLOR = 8;
constexpr int VALUE_FLOAT = 9;
constexpr int VALUE_NORMAL = 11;

using BakeParameterTable = std::unordered_map<std::uint64_t, DistilledMaterial::BakeParameter>;

// The direct call an expression stands for, looking through a temporary.
Handle<const nl::IExpression_direct_call> resolveCall(const nl::IExpression* expression,
                                                      const nl::ICompiled_material* material)
{
    if (!expression)
        return {};
    // A direct call is returned as it is. A temporary is an index into the material's table of
    // shared expressions, and one such step is followed. Constants, parameters and temporaries
    // that stand for something else give an empty handle.
    if (expression->get_kind() == nl::IExpression::EK_DIRECT_CALL)
        return Handle<const nl::IExpression_direct_call>(expression->get_interface<nl::IExpression_direct_call>());
    if (expression->get_kind() != nl::IExpression::EK_TEMPORARY || !material)
        return {};
    const Handle<const nl::IExpression_temporary> temporary(expression->get_interface<nl::IExpression_temporary>());
    const Handle<const nl::IExpression> target(temporary ? material->get_temporary(temporary->get_index()) : nullptr);
    return target ? Handle<const nl::IExpression_direct_call>(target->get_interface<nl::IExpression_direct_call>())
                  : Handle<const nl::IExpression_direct_call>();
}

// One argument of a call, as a call; array constructors are also indexed by position.
Handle<const nl::IExpression_direct_call> getArgumentCall(const nl::IExpression_direct_call* call,
                                                          const std::string& name,
                                                          const nl::ICompiled_material* material)
{
    const Handle<const nl::IExpression_list> arguments(call ? call->get_arguments() : nullptr);
    if (!arguments)
        return {};
    // The argument is looked up by name first. Only a name made of digits alone is then tried as a
    // position, so "2" finds the third element of an array constructor.
    Handle<const nl::IExpression> argument(arguments->get_expression(name.c_str()));
    if (!argument && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        argument = Handle<const nl::IExpression>(arguments->get_expression(mi::Size(std::strtoull(name.c_str(), nullptr, 10))));
    return resolveCall(argument.get(), material);
}

// The call at a dotted path: from the material's body, or argument by argument from start.
Handle<const nl::IExpression_direct_call> lookupCall(const std::string& path, const nl::ICompiled_material* material,
                                                     const nl::IExpression_direct_call* start = nullptr)
{
    // Without a start the runtime resolves the whole path itself. With one the path is relative to
    // that call and is walked below.
    if (!start) {
        const Handle<const nl::IExpression> expression(material->lookup_sub_expression(path.c_str()));
        return resolveCall(expression.get(), material);
    }
    // The start is borrowed from the caller, so the handle takes a reference of its own before the
    // loop replaces it.
    Handle<const nl::IExpression_direct_call> current = mi::base::make_handle_dup(start);
    std::size_t begin = 0;
    while (current && begin <= path.size()) {
        // For "a.b" the first pass takes "a" and moves begin to 2, the second takes "b" and moves
        // it to 4, past the size of 3, which ends the loop. An argument that is missing or is no
        // call also ends it, with an empty result.
        const std::size_t end = std::min(path.find('.', begin), path.size());
        current = getArgumentCall(current.get(), path.substr(begin, end - begin), material);
        begin = end + 1;
    }
    return current;
}

mi::Uint32 getSemantic(nl::ITransaction* transaction, const nl::IExpression_direct_call* call)
{
    // A missing call or definition gives 0, so the walk in fillBakeParameters needs no separate
    // test for a failed lookup.
    if (!call)
        return 0;
    const Handle<const nl::IFunction_definition> definition(
        transaction->access<nl::IFunction_definition>(call->get_definition()));
    return definition ? mi::Uint32(definition->get_semantic()) : 0;
}

bool isFree(const BakeParameterTable& table, std::uint64_t kind)
{
    // An entry without a path holds only a constant and still counts as free, so a constant acts
    // as a default that a later field may replace.
    const auto found = table.find(kind);
    return found == table.end() || found->second.path.empty();
}

// The pixel-type code a map of that kind is baked as.
int valueTypeOf(nl::Target_map_kind kind)
{
    // Scalar leaves the switch and shares the float result with any value outside the enumeration.
    switch (kind) {
    case nl::TARGET_MAP_COLOR: return VALUE_COLOR;
    case nl::TARGET_MAP_NORMAL: return VALUE_NORMAL;
    case nl::TARGET_MAP_SCALAR: break;
    }
    return VALUE_FLOAT;
}

DistilledMaterial::MapKind mapKindOf(nl::Target_map_kind kind)
{
    // The public counterpart of valueTypeOf; a kind added to one of the two has to be added to the
    // other.
    switch (kind) {
    case nl::TARGET_MAP_COLOR: return DistilledMaterial::MapKind::Colour;
    case nl::TARGET_MAP_NORMAL: return DistilledMaterial::MapKind::Normal;
    case nl::TARGET_MAP_SCALAR: break;
    }
    return DistilledMaterial::MapKind::Scalar;
}

// Takes the field for its map, the path below `prefix`, unless the map has a path already.
void takeField(BakeParameterTable& table, const nl::Distilling_target& description, const nl::Target_map_field& field,
               const std::string& prefix)
{
    // The first field with a path wins. If a constant 0.5 is entered for a map and a later step
    // offers a path, the path replaces it; a constant offered after that path is ignored.
    if (!isFree(table, field.map))
        return;
    // A field with an empty path stands for a fixed value. Otherwise the prefix makes the path
    // absolute, as the baker looks it up from the material's root and not from the call the walk
    // has reached.
    if (*field.path == '\0')
        table[field.map] = {"", 0, MDLFloat::create(field.value)};
    else
        table[field.map] = {prefix + field.path, valueTypeOf(description.maps[field.map].kind), nullptr};
}

// The runtime's constant as one of our values; empty for a type the maps do not use.
std::shared_ptr<IRay::Data> convertConstant(const mi::IData* value)
{
    // The value is asked for each interface in turn. A colour is passed on with four components,
    // alpha included, and a vector with three.
    if (const Handle<const mi::IColor> color(value->get_interface<mi::IColor>()); color) {
        const mi::Color_struct c = color->get_value();
        return std::make_shared<MDLColor>(MDLTypeColor::create(), std::vector<float>{c.r, c.g, c.b, c.a});
    }
    if (const Handle<const mi::IFloat32> scalar(value->get_interface<mi::IFloat32>()); scalar)
        return MDLFloat::create(scalar->get_value());
    if (const Handle<const mi::IFloat32_3> vector(value->get_interface<mi::IFloat32_3>()); vector) {
        const mi::Float32_3_struct v = vector->get_value();
        return MDLVector::createFloat3(v.x, v.y, v.z);
    }
    return nullptr;
}

const char* constantTypeName(int valueType)
{
    // The names for the factory's create. Each one must yield an interface that convertConstant
    // reads, or the baked constant would be lost.
    switch (valueType) {
    case VALUE_COLOR: return "Color";
    case VALUE_NORMAL: return "Float32<3>";
    case VALUE_FLOAT: return "Float32";
    default: return nullptr;
    }
}

// Fills the distiller's options for the target: "layer_normal" and "top_layer_weight" (which
// only the diffuse target reads).
void fillDistillerOptions(mi::IMap* options, const IRayContext& context, const DistilledMaterial::Target& target)
{
    // Without a factory, or when a value cannot be created, the option is left out of the map and
    // the distiller works without it.
    mi::neuraylib::IFactory* factory = context.getFactory();
    if (!factory)
        return;
    if (const Handle<mi::IBoolean> layerNormal(factory->create<mi::IBoolean>("Boolean")); layerNormal) {
        layerNormal->set_value(target.layerNormal);
        options->insert("layer_normal", layerNormal.get());
    }
    if (const Handle<mi::IFloat32> weight(factory->create<mi::IFloat32>("Float32")); weight) {
        weight->set_value(target.topLayerWeight);
        options->insert("top_layer_weight", weight.get());
    }
}

} // namespace

// Does the distilling and baking during construction and then only holds the results. A
// constructor cannot return failure, so a null `distilled` marks it, and
// createFromCompiledMaterial tests for that.
class DistilledMaterial::Data
{
public:
    Data(const CompiledMaterial& compiled, const std::shared_ptr<Target>& target, const BakeRequest& request);
    ~Data();

    void bakeAll(nl::ITransaction* transaction, const BakeRequest& request);
    BakeParameterTable fillBakeParameters(nl::ITransaction* transaction) const;
    // The baker reads the distilled material itself: no transaction is needed here.
    bool bakeMap(std::uint64_t kind, const BakeParameter& parameter, const BakeRequest& request, BakedMap& map) const;

    Context* context;
    // One reference owned by this object and released in the destructor; null until distilling
    // succeeds.
    const nl::ICompiled_material* distilled = nullptr;
    std::shared_ptr<Target> target;
    std::vector<BakedMap> maps;
    std::vector<std::uint64_t> unbaked;

private:
    Handle<nl::IMdl_distiller_api> distiller;
};

DistilledMaterial::Data::Data(const CompiledMaterial& compiled, const std::shared_ptr<Target>& target,
                              const BakeRequest& request)
    : context(compiled.getContext()), target(target)
{
    // Each return below leaves `distilled` null, which the caller takes as failure.
    auto* sdk = dynamic_cast<IRayContext*>(context);
    if (!target || !sdk || !sdk->getNeuray())
        return;
    distiller = Handle<nl::IMdl_distiller_api>(sdk->getNeuray()->get_api_component<nl::IMdl_distiller_api>());
    if (!distiller)
        return;
    // The target must be one the runtime's distiller offers. The search stops at the first name
    // that matches.
    bool offered = false;
    for (mi::Size index = 0; index < distiller->get_target_count() && !offered; ++index) {
        const char* name = distiller->get_target_name(index);
        offered = name && target->name == name;
    }
    if (!offered)
        return;
    const TransactionGuard transaction = context->createTransaction();
    if (!transaction)
        return;
    const Handle<const nl::ICompiled_material> material(
        transaction->access<nl::ICompiled_material>(compiled.getDBName().c_str()));
    if (!material)
        return;
    const Handle<mi::IMap> options(sdk->getFactory() ? sdk->getFactory()->create<mi::IMap>("Map<Interface>") : nullptr);
    if (options)
        fillDistillerOptions(options.get(), *sdk, *target);
    mi::Sint32 error = 0;
    const nl::ICompiled_material* result =
        distiller->distill_material(material.get(), target->name.c_str(), options.get(), &error);
    // A result that comes with an error is released here, because it is not stored in `distilled`
    // and the destructor would not see it.
    if (error != 0) {
        if (result)
            result->release();
        static constexpr std::array<const char*, 3> texts{"Invalid parameters (NULL pointer).",
                                                          "Invalid target model.", "Unspecified failure."};
        // The codes -1 to -3 index the texts as 0 to 2, so -3 logs "Unspecified failure."; other
        // codes are not logged.
        if (error >= -3 && error <= -1)
            context->log(texts[std::size_t(-error - 1)], 2);
        return;
    }
    distilled = result;
    // Baking runs inside the same transaction, which fillBakeParameters needs to read function
    // definitions.
    if (distilled)
        bakeAll(transaction.get(), request);
}

DistilledMaterial::Data::~Data()
{
    // The maps hold texture bakes whose bakers read the distilled material, so they are dropped
    // before its last reference here is released.
    maps.clear();
    if (distilled)
        distilled->release();
}

void DistilledMaterial::Data::bakeAll(nl::ITransaction* transaction, const BakeRequest& request)
{
    // A map for which the walk finds no field has no entry, so it appears neither among the baked
    // maps nor among the unbaked kinds. The table is unordered, and the maps follow its order, not
    // that of the target.
    const BakeParameterTable table = fillBakeParameters(transaction);
    maps.reserve(table.size());
    // The baked maps are saved after this step; their texels are baked as they are saved, which
    // leaves the step little but their constants, and the saving the rest of the run.
    Core::ScopedProgressTask task(QCoreApplication::translate("Zelk::IRay::DistilledMaterial", "Baking maps..."),
                                  0.05f);
    for (const auto& [kind, parameter] : table) {
        // Each finished entry is in one of the two lists, so their sizes add up to the work done:
        // before the third of four entries it is 2 / 4 = 0.5. The loop does not run for an empty
        // table, so there is no division by zero.
        task.setProgress(static_cast<float>(maps.size() + unbaked.size()) / static_cast<float>(table.size()));
        BakedMap map;
        if (bakeMap(kind, parameter, request, map))
            maps.push_back(std::move(map));
        else
            unbaked.push_back(kind);
    }
}

// The maps' fields, found by the walk the target's description gives from the scattering down.
BakeParameterTable DistilledMaterial::Data::fillBakeParameters(nl::ITransaction* transaction) const
{
    BakeParameterTable table;
    const nl::Distilling_target* description = nl::find_distilling_target(target->name);
    if (!description)
        return table;
    // The call, its prefix and its semantic describe the same place in the material and have to
    // move together, since takeField builds paths from the prefix while the steps are chosen by
    // the semantic.
    Handle<const nl::IExpression_direct_call> call = lookupCall("surface.scattering", distilled);
    std::string prefix = "surface.scattering.";
    mi::Uint32 semantic = getSemantic(transaction, call.get());
    for (const nl::Target_map_step& step : description->steps) {
        // Steps are tried once, in the order of the description. One that does not match is
        // skipped and the walk stays where it is, so a description can list alternatives for the
        // same level.
        if (semantic != step.semantic)
            continue;
        for (const nl::Target_map_field& field : step.fields)
            takeField(table, *description, field, prefix);
        // An empty descend keeps the walk at the same call, and later steps may still match it.
        // Otherwise it goes down: with descend "layer" the prefix becomes
        // "surface.scattering.layer.".
        if (*step.descend != '\0') {
            call = lookupCall(step.descend, distilled, call.get());
            prefix += std::string(step.descend) + ".";
            semantic = getSemantic(transaction, call.get());
        }
    }
    // These paths start at the material's root, hence the empty prefix. They come after the walk,
    // so a path found there is kept, and a field the material does not have is passed over.
    for (const nl::Target_map_field& field : description->material_fields)
        if (const Handle<const nl::IExpression> expression(distilled->lookup_sub_expression(field.path)); expression)
            takeField(table, *description, field, "");
    return table;
}

bool DistilledMaterial::Data::bakeMap(std::uint64_t kind, const BakeParameter& parameter, const BakeRequest& request,
                                      BakedMap& map) const
{
    if (!distilled)
        return false;
    // An entry without a path is already a constant and needs no baker. This comes before the
    // check of the request, so such maps succeed even with an invalid resource.
    if (parameter.path.empty()) {
        if (!parameter.value)
            return false;
        map = {kind, parameter.value, nullptr};
        return true;
    }
    // Only 0 to 2 are let through to the cast to the runtime's enumeration.
    if (request.resource < 0 || request.resource > 2 || !distiller)
        return false;
    const Handle<const nl::IBaker> baker(distiller->create_baker(
        distilled, parameter.path.c_str(), nl::Baker_resource(request.resource), request.gpuDevice));
    if (!baker)
        return false;
    // A uniform expression has the same value everywhere, so one constant replaces a texture. The
    // size in the request plays no part here and may be 0.
    if (baker->is_uniform()) {
        const char* typeName = constantTypeName(parameter.valueType);
        if (!typeName) {
            context->log("Ignoring unsupported value type '" + std::to_string(parameter.valueType) + "'", 1);
            return false;
        }
        auto* sdk = dynamic_cast<IRayContext*>(context);
        const Handle<mi::IData> value(sdk && sdk->getFactory() ? sdk->getFactory()->create<mi::IData>(typeName)
                                                               : nullptr);
        // The constant is created with the type that fits the map, and the baker writes into it. A
        // result other than 0 means nothing usable was written.
        if (!value || baker->bake_constant(value.get(), 1) != 0)
            return false;
        std::shared_ptr<IRay::Data> converted = convertConstant(value.get());
        if (!converted)
            return false;
        map = {kind, std::move(converted), nullptr};
        return true;
    }
    // Only a texture needs a pixel type and a size, so these are checked after the uniform case.
    if (!getPixelTypeName(parameter.valueType) || request.width == 0 || request.height == 0)
        return false;
    // No texel is computed here. The bake is given the baker and the measures, and its rows are
    // baked when the map is read.
    map = {kind, nullptr,
           std::make_shared<TextureBake>(context, *baker, parameter.valueType, request.width, request.height,
                                         request.samples)};
    return true;
}

DistilledMaterial::DistilledMaterial(Data* data) : data(data) {}

DistilledMaterial::~DistilledMaterial()
{
    delete data;
}

std::shared_ptr<DistilledMaterial> DistilledMaterial::create(const MaterialInstance& instance,
                                                             const std::shared_ptr<Target>& target,
                                                             const BakeRequest& request, std::string* compileFailure)
{
    Context* context = instance.getContext();
    // The database supplies an unused name for the compiled material, so compiling one instance
    // repeatedly does not collide.
    const std::shared_ptr<Database> database = context ? context->getDatabase() : nullptr;
    if (!database)
        return nullptr;
    std::shared_ptr<CompiledMaterial> compiled;
    {
        // Between the render and the bake: the compile reads every texture into linear floats.
        Core::ScopedProgressTask task(QCoreApplication::translate("Zelk::IRay::DistilledMaterial", "Compiling material..."), 0.5f);
        // Mode 0 compiles the instance and not its class, with one metre per scene unit and
        // wavelengths from 380 to 780. The scope ends the progress task before distilling starts a
        // task of its own.
        compiled = CompiledMaterial::create(instance, database->generateUniqueName(instance.getDBName() + "_compiled"), 0,
                                            1.0f, 380.0f, 780.0f, compileFailure, &task);
    }
    // The compiled material is needed only while the constructor distils it; it leaves the
    // database when this function returns.
    return compiled ? createFromCompiledMaterial(*compiled, target, request) : nullptr;
}

std::shared_ptr<DistilledMaterial> DistilledMaterial::createFromCompiledMaterial(
    const CompiledMaterial& compiled, const std::shared_ptr<Target>& target, const BakeRequest& request)
{
    auto* data = new Data(compiled, target, request);
    // The data is deleted here because no wrapper owns it yet.
    if (!data->distilled) {
        delete data;
        return nullptr;
    }
    return std::shared_ptr<DistilledMaterial>(new DistilledMaterial(data));
}

const std::shared_ptr<DistilledMaterial::Target>& DistilledMaterial::getTarget() const
{
    return data->target;
}

const std::vector<DistilledMaterial::BakedMap>& DistilledMaterial::getMaps() const
{
    return data->maps;
}

const std::vector<std::uint64_t>& DistilledMaterial::getUnbakedKinds() const
{
    return data->unbaked;
}

const std::vector<DistilledMaterial::Target>& DistilledMaterial::targets()
{
    // Built once, on the first call, and kept for the life of the program, so references into it
    // stay valid. Maps are added in the order of the description, which keeps a map's position
    // equal to its kind.
    static const std::vector<Target> described = [] {
        std::vector<Target> targets;
        for (const nl::Distilling_target& description : nl::distilling_target_list) {
            Target target{description.name, {}};
            for (const nl::Target_map& map : description.maps)
                target.maps.push_back({map.name, mapKindOf(map.kind)});
            targets.push_back(std::move(target));
        }
        return targets;
    }();
    return described;
}

std::shared_ptr<DistilledMaterial::Target> DistilledMaterial::target(const std::string& name)
{
    // The caller gets a copy, so options set on it do not reach the shared list. An unknown name
    // gives an empty pointer.
    for (const Target& target : targets())
        if (target.name == name)
            return std::make_shared<Target>(target);
    return nullptr;
}

std::string bakedMapName(const DistilledMaterial::Target* target, std::uint64_t kind, std::size_t position)
{
    // A kind beyond the target's maps, or a missing target, falls back to the position the caller
    // passes: position 2 gives "unknown_2".
    if (target && kind < target->maps.size())
        return target->maps[std::size_t(kind)].name;
    return "unknown_" + std::to_string(position);
}

bool isNormalMapName(const std::string& name)
{
    // The name is searched in the maps of all targets, since callers know only the name. It is
    // enough that one target lists it as a normal map.
    for (const DistilledMaterial::Target& target : DistilledMaterial::targets())
        for (const DistilledMaterial::Map& map : target.maps)
            if (map.name == name && map.kind == DistilledMaterial::MapKind::Normal)
                return true;
    return false;
}

} // namespace Zelk::IRay
