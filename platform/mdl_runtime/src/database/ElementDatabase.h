#pragma once
// The runtime's database: scopes holding named elements, and transactions that see the
// committed state plus their own changes. A transaction's changes are private until commit;
// abort (or releasing an open transaction) drops them all. Stored names are never
// overwritten: a name can be stored again only after its element was removed.

#include "mi/Runtime.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mdlrt {

namespace nl = mi::neuraylib;
using InterfaceHandle = mi::base::Handle<mi::base::IInterface>;

// Mixin of every element the database can hold. Elements are refcounted interfaces; a
// committed element is shared by every reader and must not change any more (edit() works
// on a copy).
class DbElement {
public:
    virtual ~DbElement() = default;
    virtual nl::Element_type elementType() const = 0;
    // A deep copy for edit() and copy(); empty when elements of this kind cannot be copied.
    virtual InterfaceHandle cloneElement() const = 0;
    // Declared struct/enum types by MDL symbol (modules answer theirs).
    virtual mi::base::Handle<const nl::IType> declaredType(const std::string& /*symbol*/) const { return {}; }
    // Elements that go when this one is removed (a module's definitions).
    virtual std::vector<std::string> ownedElements() const { return {}; }
    // The result type of a function call or material instance element, empty for others.
    virtual mi::base::Handle<const nl::IType> callResultType() const { return {}; }

    // Bookkeeping of the database.
    mi::Uint64 creatorTransaction = 0; // 0: made outside any transaction
    bool stored = false;
};

// An element implementing interface I (which derives from IScene_element).
template <class I>
class Element : public mi::base::Interface_implement<I>, public DbElement {
public:
    nl::Element_type get_element_type() const override { return elementType(); }
};

// The DbElement behind an interface of ours, or null.
const DbElement* asElement(const mi::base::IInterface* object);
DbElement* asElement(mi::base::IInterface* object);

// The open transaction through which the calling thread last accessed or edited an element,
// or null (it was released or closed since). Interfaces without a transaction parameter that
// need the database (compiling a material instance) work in it; the caller still holds it.
nl::ITransaction* accessingTransaction();

class ElementDatabase;

// Makes new elements by class name for ITransaction::create.
using ElementCreator = std::function<InterfaceHandle()>;

class ElementDatabaseImpl;

// The database component (IDatabase) and its internal access.
class ElementDatabase final : public mi::base::Interface_implement<nl::IDatabase> {
public:
    ElementDatabase();
    ~ElementDatabase() override;

    nl::IScope* get_global_scope() const override;
    nl::IScope* create_scope(nl::IScope* parent, mi::Uint32 privacyLevel, bool temporary) override;
    mi::Sint32 remove_scope(const char* id) override;
    nl::IScope* get_scope(const char* id) const override;

    // Registers a class name for ITransaction::create ("Texture", ...).
    void registerClass(const std::string& className, ElementCreator creator);
    // A transaction of the global scope (internal users: module loading, tests).
    mi::base::Handle<nl::ITransaction> createTransaction();
    // Work whose result every transaction must see (the built-in module), run once in a
    // transaction of the global scope before the first transaction is handed out, so that a
    // run that never opens one never pays for it. Set before the database is shared.
    void setPreparation(std::function<void(nl::ITransaction*)> preparation);

private:
    std::shared_ptr<ElementDatabaseImpl> m_impl;
};

} // namespace mdlrt
