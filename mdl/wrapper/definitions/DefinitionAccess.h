#pragma once
// Scoped read access to one function or material definition inside the caller's transaction.

#include <mi/MdlRuntime.h>

#include <string>

namespace Zelk::IRay {

// Reads one function or material definition of the database inside the caller's
// transaction; a scoped object. Other elements and missing names give an invalid accessor
// whose queries answer null or 0.
class DefinitionAccess
{
public:
    DefinitionAccess(mi::neuraylib::ITransaction* transaction, const char* name,
                     mi::neuraylib::IMdl_factory* factory = nullptr);
    ~DefinitionAccess();
    DefinitionAccess(const DefinitionAccess&) = delete;
    DefinitionAccess& operator=(const DefinitionAccess&) = delete;

    bool isValid() const;
    mi::Sint32 getElementType() const { return elementType; }
    const char* getModuleName() const;
    mi::Size getParameterCount() const;
    // One reference for the caller, or null.
    const mi::neuraylib::IType_list* getParameterTypes() const;
    const mi::neuraylib::IType* getReturnType() const;

private:
    // The definition face of the element, or null for other elements.
    mi::base::Handle<const mi::neuraylib::IDefinition_base> definition() const;

    mi::base::Handle<mi::neuraylib::ITransaction> transaction;
    mi::base::Handle<const mi::neuraylib::IScene_element> element;
    mi::base::Handle<mi::neuraylib::IMdl_factory> factory;
    mi::Sint32 elementType = 0;
    std::string name;
};

} // namespace Zelk::IRay
