/*
 * Turns the result codes of the runtime's store and remove calls into the texts that SceneElement
 * logs as warnings. Each call has its own table because a number can differ in meaning: -1 is an
 * unspecified failure of a store but a missing element for a remove.
 */
#include "mdl/wrapper/database/SceneElement.h"

namespace Zelk::IRay {

// Meant for nonzero results: 0 has no case here and would read as an unknown error. The texts are
// literals, so the pointer stays valid and nobody frees it.
const char* sceneElementStoreText(mi::Sint32 result)
{
    switch (result) {
    case -1:
        return "Unspecified failure.";
    case -2:
        return "Invalid parameters (NULL pointer)";
    case -3:
        return "The transaction is not open.";
    case -4:
        return "db_element is not a DB element.";
    case -5:
        return "Invalid privacy level.";
    case -6:
        return "db_element has already been stored previously.";
    case -7:
        return "The element is to be stored in a transaction different from the one that was used to create it";
    case -8:
        return "The element is a user-defined class that has not been registered \nifnot IRAY_API (see "
               "#mi::neuraylib::IDice_configuration::register_serializable_class()) \nelse (see "
               "#mi::neuraylib::IExtension_api::register_class()) \nendif.";
    case -9:
        return "There is already an element of name 'name' and overwriting elements of that type is not supported. \nif "
               "IRAY_API This applies to elements of type #mi::neuraylib::IMdl_module, "
               "#mi::neuraylib::IMdl_material_definition, and #mi::neuraylib::IMdl_function_definition. \nendif";
    default:
        return "Unknown Error";
    }
}

const char* sceneElementRemoveText(mi::Sint32 result)
{
    switch (result) {
    case -1:
        return "There is no DB element named 'name' visible in this transaction ('only_localize' is false) or there is no DB "
               "element named 'name' in the scope of this transaction ('only_localized' is 'true').";
    case -2:
        return "Invalid parameters (NULL pointer)";
    case -3:
        return "The transaction is not open.";
    // A code without a case still gives a text, so the caller can log the result without a null
    // check.
    default:
        return "Unknown Error";
    }
}

} // namespace Zelk::IRay
