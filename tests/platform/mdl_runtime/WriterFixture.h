#pragma once
// A started runtime with the MDL test corpus on its search path, one open transaction and
// helpers to build, write and read back modules.

#include "tests/platform/mdl_runtime/RuntimeFixture.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mdlrt::test {

namespace nl = mi::neuraylib;
using mi::base::Handle;

// One started runtime (several may live side by side in the test process).
struct StartedRuntime {
    Handle<nl::INeuray> neuray;
    Handle<nl::IDatabase> database;
    Handle<nl::IMdl_factory> mdl;
    Handle<nl::IMdl_impexp_api> impexp;
    Handle<nl::IFactory> data;
    Handle<nl::ITransaction> transaction;
    Handle<nl::IMdl_execution_context> context;

    bool start(nl::Mi_factory_function factory, const std::vector<std::string>& roots,
               const std::vector<std::string>& plugins = {})
    {
        neuray = Handle<nl::INeuray>(static_cast<nl::INeuray*>(factory(nl::INeuray::IID())));
        Handle<nl::IMdl_configuration> configuration(neuray->get_api_component<nl::IMdl_configuration>());
        for (const std::string& root : roots)
            if (configuration->add_mdl_path(root.c_str()) != 0)
                return false;
        Handle<nl::IPlugin_configuration> pluginConfiguration(neuray->get_api_component<nl::IPlugin_configuration>());
        for (const std::string& plugin : plugins)
            pluginConfiguration->load_plugin_library(plugin.c_str());
        if (neuray->start() != 0)
            return false;
        database = Handle<nl::IDatabase>(neuray->get_api_component<nl::IDatabase>());
        mdl = Handle<nl::IMdl_factory>(neuray->get_api_component<nl::IMdl_factory>());
        impexp = Handle<nl::IMdl_impexp_api>(neuray->get_api_component<nl::IMdl_impexp_api>());
        data = Handle<nl::IFactory>(neuray->get_api_component<nl::IFactory>());
        transaction = Handle<nl::ITransaction>(Handle<nl::IScope>(database->get_global_scope())->create_transaction());
        context = Handle<nl::IMdl_execution_context>(mdl->create_execution_context());
        return true;
    }
    void stop()
    {
        if (transaction && transaction->is_open())
            transaction->commit();
        transaction.reset();
        context.reset();
        data.reset();
        impexp.reset();
        mdl.reset();
        database.reset();
        if (neuray && neuray->get_status() == nl::INeuray::STARTED)
            neuray->shutdown();
        neuray.reset();
    }
    std::string messages() const
    {
        std::string out;
        for (mi::Size i = 0; i < context->get_messages_count(); ++i)
            out += std::string(Handle<const nl::IMessage>(context->get_message(i))->get_string()) + "\n";
        return out;
    }
    bool load(const std::string& module)
    {
        return impexp->load_module(transaction.get(), module.c_str(), context.get()) >= 0;
    }
};

// A definition as text, the same in any runtime: parameters with types, modifiers, defaults
// and annotations; resources by file name.
class Describer {
public:
    explicit Describer(nl::ITransaction* transaction) : m_tx(transaction) {}

    std::vector<std::string> definition(const std::string& dbName)
    {
        std::vector<std::string> out;
        Handle<const nl::IDefinition_base> def(m_tx->access<nl::IDefinition_base>(dbName.c_str()));
        if (!def)
            return {"missing " + dbName};
        Handle<const nl::IType_list> types(def->get_parameter_types());
        Handle<const nl::IExpression_list> defaults(def->get_defaults());
        Handle<const nl::IAnnotation_list> annotations(def->get_parameter_annotations());
        for (mi::Size i = 0; i < def->get_parameter_count(); ++i) {
            const char* name = def->get_parameter_name(i);
            Handle<const nl::IType> type(types->get_type(i));
            Handle<const nl::IExpression> value(defaults->get_expression(name));
            Handle<const nl::IAnnotation_block> block(annotations->get_annotation_block(name));
            out.push_back(std::string(name) + ": " + typeText(type.get()) + " = " + (value ? expression(value.get()) : "-")
                          + annotationText(block.get()));
        }
        Handle<const nl::IAnnotation_block> block(def->get_annotations());
        out.push_back("annotations" + annotationText(block.get()));
        return out;
    }

    std::string typeText(const nl::IType* type)
    {
        const mi::Uint32 modifiers = type->get_all_type_modifiers();
        Handle<const nl::IType> plain(type->skip_all_type_aliases());
        std::string text = (modifiers & nl::IType::MK_UNIFORM) ? "uniform " : "";
        if (plain->get_kind() == nl::IType::TK_STRUCT)
            return text + Handle<const nl::IType_struct>(plain->get_interface<nl::IType_struct>())->get_symbol();
        if (plain->get_kind() == nl::IType::TK_ENUM)
            return text + Handle<const nl::IType_enum>(plain->get_interface<nl::IType_enum>())->get_symbol();
        return text + "kind" + std::to_string(plain->get_kind());
    }

    std::string expression(const nl::IExpression* e)
    {
        switch (e->get_kind()) {
        case nl::IExpression::EK_CONSTANT:
            return value(Handle<const nl::IValue>(static_cast<const nl::IExpression_constant*>(e)->get_value()).get());
        case nl::IExpression::EK_PARAMETER:
            return "param" + std::to_string(static_cast<const nl::IExpression_parameter*>(e)->get_index());
        case nl::IExpression::EK_DIRECT_CALL: {
            const auto* call = static_cast<const nl::IExpression_direct_call*>(e);
            Handle<const nl::IExpression_list> args(call->get_arguments());
            return std::string(call->get_definition()) + list(args.get());
        }
        case nl::IExpression::EK_CALL: {
            Handle<const nl::IFunction_call> call(
                m_tx->access<nl::IFunction_call>(static_cast<const nl::IExpression_call*>(e)->get_call()));
            if (!call)
                return "call?";
            Handle<const nl::IExpression_list> args(call->get_arguments());
            return std::string(call->get_function_definition()) + list(args.get());
        }
        default: return "?";
        }
    }

private:
    std::string list(const nl::IExpression_list* args)
    {
        std::string out = "(";
        for (mi::Size i = 0; i < args->get_size(); ++i)
            out += std::string(i ? ", " : "") + args->get_name(i) + ": "
                   + expression(Handle<const nl::IExpression>(args->get_expression(i)).get());
        return out + ")";
    }
    std::string annotationText(const nl::IAnnotation_block* block)
    {
        std::string out;
        for (mi::Size i = 0; block && i < block->get_size(); ++i) {
            Handle<const nl::IAnnotation> a(block->get_annotation(i));
            Handle<const nl::IExpression_list> args(a->get_arguments());
            out += std::string(" [") + a->get_name() + list(args.get()) + "]";
        }
        return out;
    }
    std::string fileOf(const char* element)
    {
        std::string image = element ? element : "";
        if (Handle<const nl::ITexture> texture{m_tx->access<nl::ITexture>(image.c_str())})
            image = texture->get_image() ? texture->get_image() : "";
        Handle<const nl::IImage> i(m_tx->access<nl::IImage>(image.c_str()));
        const char* file = i ? i->get_filename(0, 0) : nullptr;
        if (!file)
            return image.empty() ? "invalid" : "canvas";
        return std::filesystem::path(file).filename().string();
    }
    std::string value(const nl::IValue* v)
    {
        char buffer[64];
        switch (v->get_kind()) {
        case nl::IValue::VK_BOOL: return static_cast<const nl::IValue_bool*>(v)->get_value() ? "true" : "false";
        case nl::IValue::VK_INT: return std::to_string(static_cast<const nl::IValue_int*>(v)->get_value());
        case nl::IValue::VK_FLOAT: {
            auto r = std::to_chars(buffer, buffer + 64, static_cast<const nl::IValue_float*>(v)->get_value());
            return std::string(buffer, r.ptr) + "f";
        }
        case nl::IValue::VK_DOUBLE: {
            auto r = std::to_chars(buffer, buffer + 64, static_cast<const nl::IValue_double*>(v)->get_value());
            return std::string(buffer, r.ptr) + "d";
        }
        case nl::IValue::VK_STRING: {
            const char* text = static_cast<const nl::IValue_string*>(v)->get_value();
            return "\"" + std::string(text ? text : "") + "\"";
        }
        case nl::IValue::VK_ENUM: return static_cast<const nl::IValue_enum*>(v)->get_name();
        case nl::IValue::VK_TEXTURE:
            return "texture(" + fileOf(static_cast<const nl::IValue_resource*>(v)->get_value()) + ", "
                   + std::to_string(static_cast<const nl::IValue_texture*>(v)->get_gamma()) + ")";
        case nl::IValue::VK_LIGHT_PROFILE:
        case nl::IValue::VK_BSDF_MEASUREMENT: {
            const char* file = static_cast<const nl::IValue_resource*>(v)->get_file_path();
            return std::string("resource(") + (file ? std::filesystem::path(file).filename().string() : "") + ")";
        }
        case nl::IValue::VK_INVALID_DF: return "invalid_df";
        default: {
            const auto* compound = static_cast<const nl::IValue_compound*>(v);
            std::string out = "{";
            for (mi::Size i = 0; i < compound->get_size(); ++i)
                out += (i ? ", " : "") + value(Handle<const nl::IValue>(compound->get_value(i)).get());
            return out + "}";
        }
        }
    }
    nl::ITransaction* m_tx;
};

class WriterFixture : public RuntimeFixture {
protected:
    void SetUp() override
    {
        RuntimeFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        scratch = std::filesystem::temp_directory_path()
                  / ("mdlrt_writer_" + std::to_string(::getpid()) + "_"
                     + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(scratch);
        std::filesystem::create_directories(scratch);
        ASSERT_TRUE(rt.start(factory, corpusRoots(), plugins()));
    }
    void TearDown() override
    {
        rt.stop();
        RuntimeFixture::TearDown();
        std::filesystem::remove_all(scratch);
    }

    static std::string corpus() { return VornikTest::dataDir() + "/mdl"; }
    static std::vector<std::string> corpusRoots()
    {
        return {corpus() + "/root", corpus() + "/instances", corpus() + "/packages", corpus() + "/writer"};
    }
    // The image plug-in, when it is built.
    static std::vector<std::string> plugins()
    {
        const std::string path = binDir() + "/plugins/mdl/nv_freeimage.so";
        return std::filesystem::exists(path) ? std::vector<std::string>{path} : std::vector<std::string>{};
    }

    nl::ITransaction* tx() { return rt.transaction.get(); }

    // Stores a call or instance of `definition` (defaults, or `args`) as `name`.
    std::string instance(const std::string& definition, const std::string& name, nl::IExpression_list* args = nullptr)
    {
        Handle<const nl::IFunction_definition> function(tx()->access<nl::IFunction_definition>(definition.c_str()));
        Handle<const nl::IMaterial_definition> material(tx()->access<nl::IMaterial_definition>(definition.c_str()));
        mi::Sint32 errors = 0;
        Handle<mi::base::IInterface> call(
            function ? static_cast<mi::base::IInterface*>(function->create_function_call(args, &errors))
            : material ? static_cast<mi::base::IInterface*>(material->create_material_instance(args, &errors))
                       : nullptr);
        EXPECT_TRUE(call) << definition << " " << errors;
        if (!call || tx()->store(call.get(), name.c_str()) != 0)
            return {};
        return name;
    }
    // A new "String" (structure members keep the object they are given).
    Handle<mi::IString> str(const std::string& text)
    {
        Handle<mi::IString> s(rt.data->create<mi::IString>("String"));
        s->set_c_str(text.c_str());
        return s;
    }
    Handle<nl::IExpression_factory> expressions()
    {
        return Handle<nl::IExpression_factory>(rt.mdl->create_expression_factory(tx()));
    }
    Handle<nl::IValue_factory> values() { return Handle<nl::IValue_factory>(rt.mdl->create_value_factory(tx())); }

    struct ParameterSpec {
        std::string path;
        std::string name;
        bool uniform = false;
        Handle<nl::IAnnotation_block> annotations = {};
    };
    struct MaterialSpec {
        std::string name;
        std::string prototype;
        std::vector<ParameterSpec> parameters = {};
        Handle<nl::IAnnotation_block> annotations = {};
    };
    Handle<mi::IArray> materialData(const std::vector<MaterialSpec>& specs)
    {
        Handle<mi::IArray> array(rt.data->create<mi::IArray>(("Material_data[" + std::to_string(specs.size()) + "]").c_str()));
        for (std::size_t i = 0; i < specs.size(); ++i) {
            Handle<mi::IStructure> m(array->get_element<mi::IStructure>(i));
            m->set_value("material_name", str(specs[i].name).get());
            m->set_value("prototype_name", str(specs[i].prototype).get());
            const auto& ps = specs[i].parameters;
            Handle<mi::IArray> params(rt.data->create<mi::IArray>(("Parameter_data[" + std::to_string(ps.size()) + "]").c_str()));
            for (std::size_t j = 0; j < ps.size(); ++j) {
                Handle<mi::IStructure> p(params->get_element<mi::IStructure>(j));
                p->set_value("path", str(ps[j].path).get());
                p->set_value("name", str(ps[j].name).get());
                Handle<mi::IBoolean> uniform(rt.data->create<mi::IBoolean>("Boolean"));
                uniform->set_value(ps[j].uniform);
                p->set_value("enforce_uniform", uniform.get());
                if (ps[j].annotations)
                    p->set_value("annotations", ps[j].annotations.get());
            }
            m->set_value("parameters", params.get());
            if (specs[i].annotations)
                m->set_value("annotations", specs[i].annotations.get());
        }
        return array;
    }
    struct VariantSpec {
        std::string name;
        std::string prototype;
        Handle<nl::IExpression_list> defaults = {};
        Handle<nl::IAnnotation_block> annotations = {};
    };
    Handle<mi::IArray> variantData(const std::vector<VariantSpec>& specs)
    {
        Handle<mi::IArray> array(rt.data->create<mi::IArray>(("Variant_data[" + std::to_string(specs.size()) + "]").c_str()));
        for (std::size_t i = 0; i < specs.size(); ++i) {
            Handle<mi::IStructure> v(array->get_element<mi::IStructure>(i));
            v->set_value("variant_name", str(specs[i].name).get());
            v->set_value("prototype_name", str(specs[i].prototype).get());
            if (specs[i].defaults)
                v->set_value("defaults", specs[i].defaults.get());
            if (specs[i].annotations)
                v->set_value("annotations", specs[i].annotations.get());
        }
        return array;
    }
    // An annotation block of string annotations ("::anno::description(string)", text).
    Handle<nl::IAnnotation_block> annotations(const std::vector<std::pair<std::string, std::string>>& list)
    {
        Handle<nl::IExpression_factory> ef = expressions();
        Handle<nl::IAnnotation_block> block(ef->create_annotation_block());
        for (const auto& [name, text] : list) {
            Handle<nl::IExpression_list> args(ef->create_expression_list());
            Handle<nl::IValue> v(values()->create_string(text.c_str()));
            args->add_expression(name.find("display_name") != std::string::npos ? "name" : "description",
                                 Handle<nl::IExpression>(ef->create_constant(v.get())).get());
            block->add_annotation(Handle<nl::IAnnotation>(ef->create_annotation(name.c_str(), args.get())).get());
        }
        return block;
    }

    mi::Sint32 exportModule(const std::string& module, const std::filesystem::path& file, bool bundle)
    {
        std::filesystem::create_directories(file.parent_path());
        rt.context->set_option("bundle_resources", bundle);
        return rt.impexp->export_module(tx(), module.c_str(), file.c_str(), rt.context.get());
    }

    static std::string readText(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path scratch;
    StartedRuntime rt;
};

} // namespace mdlrt::test
