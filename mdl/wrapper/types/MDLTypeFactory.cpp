#include "mdl/wrapper/types/MDLTypeFactory.h"

#include "mdl/wrapper/context/Context.h"
#include "mdl/wrapper/types/TypeMgr.h"

#include <mi/MdlRuntime.h>

namespace Zelk::IRay {

namespace nl = mi::neuraylib;

namespace {

int keptModifiers(mi::Uint32 modifiers)
{
    return int(modifiers & (nl::IType::MK_UNIFORM | nl::IType::MK_VARYING));
}

std::int32_t enumPredefinedId(nl::IType_enum::Predefined_id id)
{
    switch (id) {
    case nl::IType_enum::EID_USER:
        return MDLTypeEnum::UserDefined;
    case nl::IType_enum::EID_TEX_GAMMA_MODE:
        return MDLTypeEnum::TexGammaMode;
    case nl::IType_enum::EID_INTENSITY_MODE:
        return MDLTypeEnum::IntensityMode;
    default:
        return MDLTypeEnum::OtherPredefined;
    }
}

std::int32_t structPredefinedId(nl::IType_struct::Predefined_id id)
{
    const std::int32_t code = std::int32_t(id);
    if (code < -1 || code > 4)
        return MDLTypeStruct::OtherPredefined;
    // The runtime counts from -1 (user), ours from 0.
    return code + 1;
}

// The "::anno::display_name(string)" text of an enum value; its name when it has none.
std::string enumeratorDisplayName(const nl::IType_enum& enumType, mi::Size index, const std::string& name)
{
    const mi::base::Handle<const nl::IAnnotation_block> block(enumType.get_value_annotations(index));
    if (!block)
        return name;
    const nl::Annotation_wrapper annotations(block.get());
    const mi::Sint32 found = annotations.get_annotation_index("::anno::display_name(string)");
    const char* text = nullptr;
    if (found < 0 || annotations.get_annotation_param_value(mi::Size(found), 0, text) != 0 || !text || !*text)
        return name;
    return text;
}

// The element type of a vector, matrix (its column) or array; empty for another kind.
template <typename Compound>
mi::base::Handle<const nl::IType> elementOf(const nl::IType* type)
{
    const mi::base::Handle<const Compound> compound(type->get_interface<Compound>());
    return compound ? mi::base::Handle<const nl::IType>(compound->get_element_type()) : mi::base::Handle<const nl::IType>();
}

} // namespace

std::shared_ptr<MDLTypeBase> ConvertedTypes::find(const nl::IType* type) const
{
    const std::lock_guard lock(mutex);
    const auto found = types.find(type);
    return found == types.end() ? nullptr : found->second.second;
}

void ConvertedTypes::add(const nl::IType* type, std::shared_ptr<MDLTypeBase> converted)
{
    const std::lock_guard lock(mutex);
    types.emplace(type, std::pair(mi::base::make_handle_dup(type), std::move(converted)));
}

void ConvertedTypes::clear()
{
    const std::lock_guard lock(mutex);
    types.clear();
}

std::shared_ptr<MDLTypeBase> MDLTypeFactory::fromSDKType(const nl::IType* type) const
{
    if (!type)
        return nullptr;
    if (!converted) {
        if (const std::shared_ptr<TypeMgr> types = context ? context->getTypeMgr() : nullptr)
            return MDLTypeFactory(context, &types->convertedTypes()).fromSDKType(type);
        ConvertedTypes local;
        return MDLTypeFactory(context, &local).fromSDKType(type);
    }
    if (std::shared_ptr<MDLTypeBase> known = converted->find(type))
        return known;
    convertParts(type);
    std::shared_ptr<MDLTypeBase> made = convert(type);
    if (made)
        converted->add(type, made);
    return made;
}

void MDLTypeFactory::convertParts(const nl::IType* type) const
{
    // Deepest first, with a stack of its own: a struct holding a struct declared before it nests
    // as deep as that chain of declarations. A type is converted once its parts are, so that
    // converting it finds them all.
    struct Pending
    {
        mi::base::Handle<const nl::IType> type;
        bool partsPushed;
    };
    std::vector<Pending> pending;
    const auto pushParts = [&](const nl::IType* whole) {
        const auto push = [&](const nl::IType* part) {
            if (part && !converted->find(part))
                pending.push_back({mi::base::make_handle_dup(part), false});
        };
        switch (whole->get_kind()) {
        case nl::IType::TK_ALIAS:
            push(mi::base::Handle<const nl::IType>(whole->skip_all_type_aliases()).get());
            break;
        case nl::IType::TK_VECTOR:
            push(elementOf<nl::IType_vector>(whole).get());
            break;
        case nl::IType::TK_MATRIX:
            push(elementOf<nl::IType_matrix>(whole).get());
            break;
        case nl::IType::TK_ARRAY:
            push(elementOf<nl::IType_array>(whole).get());
            break;
        case nl::IType::TK_STRUCT: {
            // Fields in a row of one type (the runtime shares a type among its uses) are looked up once.
            const mi::base::Handle<const nl::IType_struct> structType(whole->get_interface<nl::IType_struct>());
            const nl::IType* previous = nullptr;
            for (mi::Size i = structType ? structType->get_size() : 0; i-- > 0;) {
                const mi::base::Handle<const nl::IType> field(structType->get_field_type(i));
                if (field.get() != previous)
                    push(field.get());
                previous = field.get();
            }
            break;
        }
        default:
            break;
        }
    };
    pushParts(type);
    while (!pending.empty()) {
        Pending& top = pending.back();
        if (converted->find(top.type.get())) {
            pending.pop_back();
            continue;
        }
        if (!top.partsPushed) {
            top.partsPushed = true;
            const mi::base::Handle<const nl::IType> whole = top.type; // `top` goes with the first push
            pushParts(whole.get());
            continue;
        }
        const mi::base::Handle<const nl::IType> part = std::move(top.type);
        pending.pop_back();
        if (std::shared_ptr<MDLTypeBase> made = convert(part.get()))
            converted->add(part.get(), std::move(made));
    }
}

std::shared_ptr<MDLTypeBase> MDLTypeFactory::convert(const nl::IType* type) const
{
    if (!type)
        return nullptr;
    const int modifier = keptModifiers(type->get_all_type_modifiers());
    switch (type->get_kind()) {
    case nl::IType::TK_ALIAS: {
        const mi::base::Handle<const nl::IType> aliased(type->skip_all_type_aliases());
        const std::shared_ptr<MDLTypeBase> base = fromSDKType(aliased.get());
        return base ? base->cloneWithModifier(context, modifier) : nullptr;
    }
    case nl::IType::TK_BOOL:
        return MDLTypeBoolean::create(modifier);
    case nl::IType::TK_INT:
        return MDLTypeInteger::create(modifier);
    case nl::IType::TK_FLOAT:
        return MDLTypeFloat::create(modifier);
    case nl::IType::TK_DOUBLE:
        return MDLTypeDouble::create(modifier);
    case nl::IType::TK_STRING:
        return MDLTypeString::create(modifier);
    case nl::IType::TK_COLOR:
        return MDLTypeColor::create(modifier);
    case nl::IType::TK_LIGHT_PROFILE:
        return MDLTypeLightProfileReference::create(modifier);
    case nl::IType::TK_BSDF_MEASUREMENT:
        return MDLTypeBSDFMeasurementReference::create(modifier);
    case nl::IType::TK_BSDF:
        return MDLTypeBSDF::create(modifier);
    case nl::IType::TK_HAIR_BSDF:
        return MDLTypeHairBSDF::create(modifier);
    case nl::IType::TK_EDF:
        return MDLTypeEDF::create(modifier);
    case nl::IType::TK_VDF:
        return MDLTypeVDF::create(modifier);
    case nl::IType::TK_ENUM: {
        const mi::base::Handle<const nl::IType_enum> enumType(type->get_interface<nl::IType_enum>());
        if (!enumType)
            return nullptr;
        std::vector<MDLTypeEnum::Enumerator> enumerators;
        for (mi::Size i = 0; i < enumType->get_size(); ++i) {
            const char* name = enumType->get_value_name(i);
            MDLTypeEnum::Enumerator enumerator;
            enumerator.name = name ? name : "";
            enumerator.displayName = enumeratorDisplayName(*enumType, i, enumerator.name);
            enumerator.value = enumType->get_value_code(i);
            enumerator.index = std::int32_t(i);
            enumerators.push_back(std::move(enumerator));
        }
        const char* symbol = enumType->get_symbol();
        return std::make_shared<MDLTypeEnum>(symbol ? symbol : "", std::move(enumerators),
                                             enumPredefinedId(enumType->get_predefined_id()), modifier);
    }
    case nl::IType::TK_VECTOR: {
        const mi::base::Handle<const nl::IType_vector> vector(type->get_interface<nl::IType_vector>());
        if (!vector)
            return nullptr;
        const mi::base::Handle<const nl::IType_atomic> element(vector->get_element_type());
        return MDLTypeVector::create(fromSDKType(element.get()), vector->get_size(), modifier);
    }
    case nl::IType::TK_MATRIX: {
        const mi::base::Handle<const nl::IType_matrix> matrix(type->get_interface<nl::IType_matrix>());
        if (!matrix)
            return nullptr;
        const mi::base::Handle<const nl::IType_vector> column(matrix->get_element_type());
        if (!column)
            return nullptr;
        return MDLTypeMatrix::create(fromSDKType(column.get()), matrix->get_size(), column->get_size(), modifier);
    }
    case nl::IType::TK_ARRAY: {
        const mi::base::Handle<const nl::IType_array> array(type->get_interface<nl::IType_array>());
        if (!array)
            return nullptr;
        const mi::base::Handle<const nl::IType> element(array->get_element_type());
        std::shared_ptr<MDLTypeBase> elementType = fromSDKType(element.get());
        if (array->is_immediate_sized())
            return MDLTypeArray::create(std::move(elementType), std::int32_t(array->get_size()), modifier);
        const char* symbol = array->get_deferred_size();
        return std::make_shared<MDLTypeArray>(std::move(elementType), symbol ? symbol : "", modifier);
    }
    case nl::IType::TK_STRUCT: {
        const mi::base::Handle<const nl::IType_struct> structType(type->get_interface<nl::IType_struct>());
        if (!structType)
            return nullptr;
        std::vector<MDLTypeStruct::Field> fields;
        fields.reserve(structType->get_size());
        mi::base::Handle<const nl::IType> previous;
        std::shared_ptr<MDLTypeBase> previousConverted;
        for (mi::Size i = 0; i < structType->get_size(); ++i) {
            mi::base::Handle<const nl::IType> fieldType(structType->get_field_type(i));
            if (fieldType.get() != previous.get()) {
                previousConverted = fromSDKType(fieldType.get());
                previous = std::move(fieldType);
            }
            const char* name = structType->get_field_name(i);
            fields.push_back({previousConverted, name ? name : ""});
        }
        const char* symbol = structType->get_symbol();
        return std::make_shared<MDLTypeStruct>(symbol ? symbol : "", std::move(fields),
                                               structPredefinedId(structType->get_predefined_id()), modifier);
    }
    case nl::IType::TK_TEXTURE: {
        const mi::base::Handle<const nl::IType_texture> texture(type->get_interface<nl::IType_texture>());
        if (!texture || texture->get_shape() > nl::IType_texture::TS_PTEX)
            return nullptr;
        return MDLTypeTextureReference::create(std::int32_t(texture->get_shape()), modifier);
    }
    }
    return nullptr;
}

} // namespace Zelk::IRay
