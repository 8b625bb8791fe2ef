#pragma once
// The runtime's entry, life cycle, configuration, database and archive interfaces.
// The library exports one function: mi_factory(id) answers INeuray or IVersion by id.

#include "mi/BaseInterface.h"
#include "mi/DataTypes.h"
#include "mi/MdlModel.h"

namespace mi::neuraylib {

class IVersion : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A01, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3001ULL)
    virtual const char* get_product_name() const = 0;
    virtual const char* get_product_version() const = 0;
    // "<product version>, <API version>, <build id>, <platform>"
    virtual const char* get_string() const = 0;
};

class INeuray : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A02, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3002ULL)
    enum Status : Uint32 { PRE_STARTING = 0, STARTING = 1, STARTED = 2, SHUTTINGDOWN = 3, SHUTDOWN = 4, FAILURE = 5 };

    virtual Uint32 get_interface_version() const = 0;
    // Same text as IVersion::get_string.
    virtual const char* get_version() const = 0;
    // 0 started; -1 failure (already started or shut down)
    virtual Sint32 start(bool blocking = true) = 0;
    // 0 shut down; -1 failure (not started)
    virtual Sint32 shutdown(bool blocking = true) = 0;
    virtual Status get_status() const = 0;
    // A component by interface id, one reference for the caller; null when the component
    // is unknown or not available in the current state.
    virtual base::IInterface* get_api_component(const base::Uuid& interfaceId) const = 0;

    template <class T>
    T* get_api_component() const
    {
        return static_cast<T*>(get_api_component(T::IID()));
    }
};

// ---------------------------------------------------------------- configuration

class IMdl_configuration : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x2657EC0B, 0x8A40, 0x46C5, 0xA83F, 0x2BB572A08B9CULL)
    // The logger receives every message of the runtime, from any thread. Null restores the
    // default logger (errors and warnings to standard error).
    virtual void set_logger(base::ILogger* logger) = 0;
    virtual base::ILogger* get_logger() const = 0;

    // 0 added; -1 null path; -2 not an existing folder. Paths are kept in order, without duplicates.
    virtual Sint32 add_mdl_path(const char* path) = 0;
    // 0 removed; -1 null path; -2 not in the list
    virtual Sint32 remove_mdl_path(const char* path) = 0;
    virtual void clear_mdl_paths() = 0;
    virtual Size get_mdl_paths_length() const = 0;
    // One reference for the caller; null out of range.
    virtual const IString* get_mdl_path(Size index) const = 0;

    virtual Sint32 add_resource_path(const char* path) = 0;
    virtual Sint32 remove_resource_path(const char* path) = 0;
    virtual void clear_resource_paths() = 0;
    virtual Size get_resource_paths_length() const = 0;
    virtual const IString* get_resource_path(Size index) const = 0;

    // Names given to "let" temporaries survive compilation (for readable printed modules).
    // Default true. 0 set; -1 the runtime is started.
    virtual Sint32 set_expose_names_of_let_expressions(bool value) = 0;
    virtual bool get_expose_names_of_let_expressions() const = 0;
    // Accept a module that names itself with an MDL version above the one its features need
    // only as a warning instead of an error. Default false. 0 set; -1 the runtime is started.
    virtual Sint32 set_lenient_version_checks(bool value) = 0;
    virtual bool get_lenient_version_checks() const = 0;
};

class IPlugin_configuration : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x11285C46, 0x9791, 0x498D, 0xBDFE, 0x8F51848198D4ULL)
    // 0 loaded; -1 refused (null path, runtime started, file missing, not loadable, or not a
    // plug-in of this runtime); the reason goes to the logger.
    virtual Sint32 load_plugin_library(const char* path) = 0;
    virtual Size get_plugin_length() const = 0;
    // Name of the loaded plug-in at index, null out of range.
    virtual const char* get_plugin_name(Size index) const = 0;
};

// ---------------------------------------------------------------- generic data factory

class IFactory : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x8AFAD838, 0xE597, 0x4A81, 0x9234, 0x51FEA4FF0431ULL)
    // A new value of that type name ("String", "Manifest_field[]", "Material_data[3]",
    // "Map<Interface>", ...); null for an unknown name.
    virtual base::IInterface* create(const char* typeName) const = 0;

    template <class T>
    T* create(const char* typeName) const
    {
        base::Handle<base::IInterface> object(create(typeName));
        return object ? object->get_interface<T>() : nullptr;
    }
};

// ---------------------------------------------------------------- database

enum Element_type : Sint32 {
    ELEMENT_TYPE_FUNCTION_DEFINITION = 30,
    ELEMENT_TYPE_FUNCTION_CALL = 31,
    ELEMENT_TYPE_MATERIAL_DEFINITION = 32,
    ELEMENT_TYPE_MATERIAL_INSTANCE = 33,
    ELEMENT_TYPE_MODULE = 40,
    ELEMENT_TYPE_COMPILED_MATERIAL = 41,
    ELEMENT_TYPE_TEXTURE = 42,
    ELEMENT_TYPE_IMAGE = 43,
    ELEMENT_TYPE_LIGHTPROFILE = 44,
    ELEMENT_TYPE_BSDF_MEASUREMENT = 45
};

class IScene_element : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A10, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3010ULL)
    virtual Element_type get_element_type() const = 0;
};

// Element "Texture": refers to an image element by DB name, with a gamma (0 default).
class ITexture : public IScene_element {
public:
    MI_INTERFACE_ID(IScene_element, 0x7C5E2A11, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3011ULL)
    // 0 set; -1 null name
    virtual Sint32 set_image(const char* name) = 0;
    virtual const char* get_image() const = 0;
    virtual void set_gamma(Float32 gamma) = 0;
    virtual Float32 get_gamma() const = 0;
};

class IScope;

class ITransaction : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A12, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3012ULL)
    // 0 committed; -1 a name this transaction stored was stored meanwhile by another committed
    // transaction (nothing of this one is kept); -3 not open
    virtual Sint32 commit() = 0;
    // Drops every change of the transaction.
    virtual void abort() = 0;
    virtual bool is_open() const = 0;
    virtual IScope* get_scope() const = 0;
    virtual const char* get_id() const = 0;

    // A new element of a registered class name ("Texture", ...), not yet stored.
    virtual base::IInterface* create(const char* typeName) = 0;
    // 0 stored; -2 null argument; -3 not open; -4 not an element of this database;
    // -5 invalid privacy level; -6 already stored; -7 created in another transaction;
    // -9 the name is taken (stored names are never overwritten)
    virtual Sint32 store(base::IInterface* element, const char* name, Uint32 privacy = 0) = 0;
    // Read access; null when no element of that name is visible.
    virtual const base::IInterface* access(const char* name) = 0;
    // Write access to a private copy that replaces the element at commit.
    virtual base::IInterface* edit(const char* name) = 0;
    // 0 removed; -1 no such element visible; -2 null name; -3 not open
    virtual Sint32 remove(const char* name, bool onlyLocalized = false) = 0;
    // 0 copied; -2 null argument; -3 not open; -4 no such source; -5 invalid privacy level;
    // -6 elements of this type cannot be copied; -9 the target name is taken
    virtual Sint32 copy(const char* source, const char* target, Uint32 privacy = 0) = 0;
    // The element's type, or 0 when no element of that name is visible.
    virtual Sint32 get_element_type(const char* name) = 0;

    template <class T>
    const T* access(const char* name)
    {
        base::Handle<const base::IInterface> element(access(name));
        return element ? element->get_interface<T>() : nullptr;
    }
    template <class T>
    T* edit(const char* name)
    {
        base::Handle<base::IInterface> element(edit(name));
        return element ? element->get_interface<T>() : nullptr;
    }
    template <class T>
    T* create(const char* typeName)
    {
        base::Handle<base::IInterface> element(create(typeName));
        return element ? element->get_interface<T>() : nullptr;
    }
};

class IScope : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A13, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3013ULL)
    virtual ITransaction* create_transaction() = 0;
    virtual const char* get_id() const = 0;
    virtual Uint32 get_privacy_level() const = 0;
    virtual IScope* get_parent() const = 0;
};

class IDatabase : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x814AE637, 0xDE35, 0x4870, 0x8E5B, 0x7E289D30FB82ULL)
    virtual IScope* get_global_scope() const = 0;
    // Privacy level must be above the parent's; null otherwise.
    virtual IScope* create_scope(IScope* parent, Uint32 privacyLevel = 1, bool temporary = false) = 0;
    // 0 removed; -1 no such scope (or the global scope)
    virtual Sint32 remove_scope(const char* id) = 0;
    virtual IScope* get_scope(const char* id) const = 0;
};

// ---------------------------------------------------------------- messages and MDL factory

class IMessage : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A20, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3020ULL)
    enum Kind : Uint32 {
        MSG_COMPILER_CORE = 0, MSG_COMPILER_BACKEND = 1, MSG_COMPILER_DAG = 2, MSG_COMPILER_ARCHIVE_TOOL = 3,
        MSG_IMP_EXP = 4, MSG_INTEGRATION = 5, MSG_UNCATEGORIZED = 6
    };
    virtual Kind get_kind() const = 0;
    virtual base::Message_severity get_severity() const = 0;
    // "file(line,col): text" when the message has a position.
    virtual const char* get_string() const = 0;
    virtual Sint32 get_code() const = 0;
};

// The code of the module-load warning about a resource file that is there but cannot be used
// (damaged or refused); a missing resource is reported with code 0.
constexpr Sint32 MESSAGE_CODE_UNREADABLE_RESOURCE = 4;

// Hears how far a call that writes files is, as the execution context's option
// "progress_callback": export_module and export_mdle with "bundle_resources" report the part of
// the images they encode that is done as the rows of each are encoded, by the bytes of their
// pixels, and 1 when every file is written; create_compiled_material the part of the textures
// it reads into linear floats as their rows are read (each texture an equal part), and 1 at
// its end. Called on the calling thread; the part rises.
class IProgress_callback : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A22, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3022ULL)
    virtual void progress(Float32 done) = 0;
};

class IMdl_execution_context : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A21, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3021ULL)
    virtual Size get_messages_count() const = 0;
    virtual Size get_error_messages_count() const = 0;
    virtual const IMessage* get_message(Size index) const = 0;
    virtual const IMessage* get_error_message(Size index) const = 0;
    virtual void clear_messages() = 0;

    // Options: bool "bundle_resources", "keep_missing_resources", "decode_resource_images"; float "mdl_meters_per_scene_unit", "mdl_wavelength_min",
    // "mdl_wavelength_max". 0 set; -1 unknown option; -2 wrong value type
    virtual Sint32 set_option(const char* name, bool value) = 0;
    virtual Sint32 set_option(const char* name, Float32 value) = 0;
    virtual Sint32 set_option(const char* name, const char* value) = 0;
    // Interface options: "progress_callback" (an IProgress_callback; null removes it).
    virtual Sint32 set_option(const char* name, const base::IInterface* value) = 0;
    // 0 read; -1 unknown option; -2 wrong value type
    virtual Sint32 get_option(const char* name, bool& value) const = 0;
    virtual Sint32 get_option(const char* name, Float32& value) const = 0;
};

// A module of materials made one material at a time: each "Material_data" is printed when it
// is added, so that from then on its prototype and the calls it refers to may go (their
// resources stay until the module is stored); create_module compiles the text and stores the
// module. The module is the one create_materials makes of the same materials in the same
// order. Each step may run in a transaction of its own. Results and messages as
// create_materials; after a failure (a step given no open transaction too) or create_module
// every step answers that result again.
class IMdl_materials_draft : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A23, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3023ULL)
    virtual Sint32 add_material(ITransaction* transaction, const IStructure* materialData,
                                IMdl_execution_context* context = nullptr) = 0;
    virtual Sint32 create_module(ITransaction* transaction, IMdl_execution_context* context = nullptr) = 0;
};

class IMdl_factory : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0xBA936279, 0x4B71, 0x42A4, 0x9537, 0x986997B34772ULL)
    virtual IMdl_execution_context* create_execution_context() = 0;
    // Factories bound to the transaction (struct and enum lookup, calls by DB name).
    virtual IType_factory* create_type_factory(ITransaction* transaction) = 0;
    virtual IValue_factory* create_value_factory(ITransaction* transaction) = 0;
    virtual IExpression_factory* create_expression_factory(ITransaction* transaction) = 0;

    // A new module "::a::b" of materials, one per "Material_data" {material_name,
    // prototype_name (material instance or function call returning material), parameters
    // ("Parameter_data[]" {path, name, enforce_uniform, annotations}), annotations}.
    // 0 created; -1 invalid module name; -2 the module does not compile; -3 a DB name in use;
    // -4 an imported module failed; -5 invalid parameters; -8 unspecified; -9 a wrong
    // annotation argument; -10 an unknown annotation. Messages in the context name the
    // culprit; a failed call leaves nothing in the transaction.
    virtual Sint32 create_materials(ITransaction* transaction, const char* moduleName, const IArray* materialData,
                                    IMdl_execution_context* context = nullptr) = 0;
    // A new module of variants, one per "Variant_data" {variant_name, prototype_name (material
    // definition or function definition returning material), defaults, annotations}.
    // 0 created; 1 the module exists already (nothing changed); -6 a default for a parameter
    // that does not exist; -7 a default of the wrong type; other codes as create_materials.
    virtual Sint32 create_variants(ITransaction* transaction, const char* moduleName, const IArray* variantData,
                                   IMdl_execution_context* context = nullptr) = 0;
    // A draft of the module `moduleName` of materials (IMdl_materials_draft): `materialNames`
    // are the `count` simple names the module will declare, the added materials' among them.
    virtual IMdl_materials_draft* create_materials_draft(const char* moduleName, const char* const* materialNames,
                                                         Size count) = 0;
};

// ---------------------------------------------------------------- archives

class IManifest : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A30, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3030ULL)
    virtual Size get_number_of_fields() const = 0;
    virtual const char* get_key(Size index) const = 0;
    virtual const char* get_value(Size index) const = 0;
    // Fields of one key (keys may repeat), in order.
    virtual Size get_number_of_fields(const char* key) const = 0;
    virtual const char* get_value(const char* key, Size index) const = 0;
};

class IMdl_archive_api : public base::IInterface {
public:
    MI_INTERFACE_ID(base::IInterface, 0x7C5E2A31, 0x1B63, 0x4D2F, 0x9A32, 0x7F6E5D4C3031ULL)
    // Packs the folder `directory` as the package named after the archive file.
    // `fields`: null or an array of "Manifest_field" added to the manifest.
    // 0 created; -1 invalid parameters; -2 invalid archive file extension; -3 invalid manifest
    // field; -4 archive creation failed (reason logged)
    virtual Sint32 create_archive(const char* directory, const char* archive, const IArray* fields) = 0;
    // 0 extracted; -1 invalid parameters; -2 unsafe member (absolute name, ".." component, link);
    // -3 cannot write into the folder; -4 not a readable MDL archive
    virtual Sint32 extract_archive(const char* archive, const char* directory) = 0;
    // Null when the file is not a readable MDL archive.
    virtual const IManifest* get_manifest(const char* archive) = 0;
};

} // namespace mi::neuraylib

extern "C" {
// The one export of the runtime library.
mi::base::IInterface* mi_factory(const mi::base::Uuid& interfaceId);
}

namespace mi::neuraylib {
using Mi_factory_function = base::IInterface* (*)(const base::Uuid&);
}
