#include "platform/mdl_runtime/src/database/ElementDatabase.h"

#include "platform/mdl_runtime/src/database/NameTable.h"

#include "mi/MdlElements.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace mdlrt {

using mi::Sint32;
using mi::Uint32;
using mi::base::Handle;
using mi::base::make_handle_dup;

namespace {

// Where the element mixin sits in objects of one class, from the object's start.
struct ElementPlace {
    const std::type_info* type;
    std::ptrdiff_t offset;
};

// A cast from an interface to the mixin crosses the class tree, which the C++ runtime searches
// comparing class names at each step (the classes are not merged across shared objects), and
// the database casts at every access, edit and store. The mixin's place is fixed in each class,
// so it is found once per class and thread. Only element classes are kept: they are this
// library's own, so their type descriptions stay as long as this code can run. The table has no
// destructor: a caller may release elements after its thread's thread-local objects are gone
// (a runtime stopped from a static object's destructor at exit), and must find it still there.
struct ElementPlaces {
    static constexpr std::size_t capacity = 32;
    ElementPlace places[capacity];
    std::size_t count;
};
static_assert(std::is_trivially_destructible_v<ElementPlaces>);
thread_local ElementPlaces elementPlaces;

} // namespace

DbElement* asElement(mi::base::IInterface* object)
{
    if (!object)
        return nullptr;
    const std::type_info* type = &typeid(*object);
    char* start = static_cast<char*>(dynamic_cast<void*>(object));
    for (std::size_t i = 0; i < elementPlaces.count; ++i)
        if (elementPlaces.places[i].type == type)
            return reinterpret_cast<DbElement*>(start + elementPlaces.places[i].offset);
    DbElement* element = dynamic_cast<DbElement*>(object);
    // Past the table's capacity (more element classes than the runtime has) the cast is made each time.
    if (element && elementPlaces.count < ElementPlaces::capacity)
        elementPlaces.places[elementPlaces.count++] = {type, reinterpret_cast<char*>(element) - start};
    return element;
}

const DbElement* asElement(const mi::base::IInterface* object)
{
    return asElement(const_cast<mi::base::IInterface*>(object));
}

struct ScopeData {
    explicit ScopeData(std::string scopeId) : id(std::move(scopeId)) {}
    ScopeData(const ScopeData&) = delete;
    ScopeData& operator=(const ScopeData&) = delete;
    // The elements go in the order of their addresses, about the order they were made in, so
    // that their releases walk their memory onwards: in the table's order each of a module's
    // 100,000 definitions was a reach into memory of its own.
    ~ScopeData()
    {
        std::vector<InterfaceHandle> held;
        held.reserve(elements.size());
        elements.forEach([&held](auto& entry) { held.push_back(std::move(entry.value)); });
        elements.clear();
        std::sort(held.begin(), held.end(),
                  [](const InterfaceHandle& a, const InterfaceHandle& b) { return std::less<>()(a.get(), b.get()); });
    }
    std::string id;
    Uint32 privacy = 0;
    std::shared_ptr<ScopeData> parent;
    bool temporary = false;
    // Found by name: a package export stores a call per node (hundreds of thousands), whose
    // names share long prefixes that an ordered map compares at every step.
    NameTable<InterfaceHandle> elements;
};

class ElementDatabaseImpl {
public:
    ElementDatabaseImpl() : global(std::make_shared<ScopeData>(std::string(1, '0')))
    {
        scopes[global->id] = global;
    }

    // The committed element of that name visible from `scope`, and the scope holding it.
    std::pair<InterfaceHandle, std::shared_ptr<ScopeData>> lookup(const std::shared_ptr<ScopeData>& scope,
                                                                  const HashedName& name) const
    {
        for (const std::shared_ptr<ScopeData>* s = &scope; *s; s = &(*s)->parent)
            if (const InterfaceHandle* found = (*s)->elements.find(name))
                return {*found, *s};
        return {};
    }

    mutable std::mutex mutex;
    // Commits that changed the scopes' tables so far, counted under `mutex` as they begin: a
    // transaction that sees none since it opened found, at each of its stores, the committed
    // state its commit meets (its look-ups take the mutex after the commits it counted).
    std::atomic<mi::Uint64> commits{0};
    std::shared_ptr<ScopeData> global;
    std::map<std::string, std::shared_ptr<ScopeData>> scopes;
    std::map<std::string, ElementCreator> creators;
    std::atomic<mi::Uint64> nextId{1};
    std::function<void(nl::ITransaction*)> preparation;
    std::once_flag prepared;
};

namespace {

class Scope;

// Live transactions by their unique number, so that the thread's last accessing transaction
// is used only while that very transaction exists and is open.
std::mutex liveTransactionsMutex;
std::map<const nl::ITransaction*, mi::Uint64> liveTransactions;
thread_local std::pair<const nl::ITransaction*, mi::Uint64> lastAccessing{nullptr, 0};

class Transaction final : public mi::base::Interface_implement<nl::ITransaction> {
public:
    Transaction(std::shared_ptr<ElementDatabaseImpl> db, std::shared_ptr<ScopeData> scope)
        : m_db(std::move(db)), m_scope(std::move(scope)), m_number(m_db->nextId++), m_id(std::to_string(m_number))
    {
        m_commitsAtOpen = m_db->commits.load(std::memory_order_acquire);
        std::lock_guard lock(liveTransactionsMutex);
        liveTransactions[this] = m_number;
    }
    ~Transaction() override
    {
        {
            std::lock_guard lock(liveTransactionsMutex);
            liveTransactions.erase(this);
        }
        if (m_open)
            abort();
    }

    Sint32 commit() override
    {
        if (!m_open)
            return -3;
        {
            std::lock_guard lock(m_db->mutex);
            // Each store found its name free; only another commit since can have taken it (a
            // module's load commits 100,000 names, each looked for again here otherwise).
            if (m_db->commits.load(std::memory_order_relaxed) != m_commitsAtOpen) {
                bool taken = false;
                m_changes.forEach([&](const auto& entry) {
                    const Change& change = entry.value;
                    taken = taken || (change.isStore && !change.baseExisted &&
                                      m_db->lookup(m_scope, HashedName(entry.name, entry.hash)).first);
                });
                if (taken) {
                    // Another transaction stored a name meanwhile; keep its element.
                    dropChanges();
                    return -1;
                }
            }
            if (!m_changes.empty())
                m_db->commits.fetch_add(1, std::memory_order_release);
            // The names move into the scopes' tables in the order they were changed: the table
            // then holds a module's definitions in the order they are later read (a description
            // reads each of 100,000 by name). A module's load commits one per definition, into
            // a table sized for them at once rather than as it doubles.
            m_scope->elements.reserve(m_scope->elements.size() + m_changes.size());
            m_changes.drain([this](auto& entry) {
                Change& change = entry.value;
                if (change.element)
                    *change.target->elements.tryEmplace(std::move(entry.name), entry.hash).first = std::move(change.element);
                else if (const HashedName name(entry.name, entry.hash); auto found = m_db->lookup(m_scope, name).second)
                    found->elements.erase(name);
            });
        }
        m_storedHere.clear();
        m_open = false;
        return 0;
    }

    void abort() override
    {
        dropChanges();
    }

    bool is_open() const override { return m_open; }
    nl::IScope* get_scope() const override;
    const char* get_id() const override { return m_id.c_str(); }

    mi::base::IInterface* create(const char* typeName) override
    {
        if (!m_open || !typeName)
            return nullptr;
        ElementCreator creator;
        {
            std::lock_guard lock(m_db->mutex);
            auto it = m_db->creators.find(typeName);
            if (it != m_db->creators.end())
                creator = it->second;
        }
        if (!creator)
            return nullptr;
        InterfaceHandle element = creator();
        if (DbElement* e = asElement(element.get()))
            e->creatorTransaction = m_number;
        return element.extract();
    }

    Sint32 store(mi::base::IInterface* element, const char* name, Uint32 privacy) override
    {
        if (!m_open)
            return -3;
        if (!element || !name || !*name)
            return -2;
        DbElement* e = asElement(element);
        if (!e)
            return -4;
        if (privacy > m_scope->privacy)
            return -5;
        if (e->stored)
            return -6;
        if (e->creatorTransaction != 0 && e->creatorTransaction != m_number)
            return -7;
        const HashedName key(name);
        if (visible(key))
            return -9;
        addStore(key, make_handle_dup(element), privacy);
        return 0;
    }

    const mi::base::IInterface* access(const char* name) override
    {
        if (!m_open || !name)
            return nullptr;
        lastAccessing = {this, m_number};
        return visible(HashedName(name)).extract();
    }

    mi::base::IInterface* edit(const char* name) override
    {
        if (!m_open || !name)
            return nullptr;
        lastAccessing = {this, m_number};
        const HashedName key(name);
        if (const Change* change = m_changes.find(key))
            return make_handle_dup(change->element.get()).extract();
        auto [committed, scope] = lockedLookup(key);
        const DbElement* e = asElement(committed.get());
        if (!e)
            return nullptr;
        InterfaceHandle copy = e->cloneElement();
        if (!copy)
            return nullptr;
        if (DbElement* c = asElement(copy.get()))
            c->stored = true;
        *m_changes.tryEmplace(key).first = Change{copy, scope, true, false};
        return copy.extract();
    }

    Sint32 remove(const char* name, bool onlyLocalized) override
    {
        if (!m_open)
            return -3;
        if (!name)
            return -2;
        const InterfaceHandle element = visible(HashedName(name)); // kept alive while its owned names go
        // A definition goes with its module: while the module is there it stays readable.
        if (heldByVisibleModule(element.get()))
            return 0;
        const DbElement* e = asElement(element.get());
        const Sint32 result = removeOne(name, onlyLocalized);
        if (result == 0 && e)
            for (const std::string& owned : e->ownedElements())
                removeOne(owned, false);
        return result;
    }

private:
    bool heldByVisibleModule(const mi::base::IInterface* element) const
    {
        const mi::base::Handle<const nl::IDefinition_base> definition(
            element ? element->get_interface<nl::IDefinition_base>() : nullptr);
        const char* module = definition ? definition->get_module() : nullptr;
        return module && *module && visible(HashedName(module)).is_valid_interface();
    }

    Sint32 removeOne(std::string_view text, bool onlyLocalized)
    {
        const HashedName name(text);
        if (Change* change = m_changes.find(name)) {
            if (!change->element)
                return -1;
            if (change->isStore && !change->baseExisted) {
                unmarkStored(change->element);
                m_changes.erase(name);
                return 0;
            }
            change->element.reset();
            change->isStore = false;
            return 0;
        }
        auto [committed, scope] = lockedLookup(name);
        if (!committed || (onlyLocalized && scope != m_scope))
            return -1;
        *m_changes.tryEmplace(name).first = Change{{}, scope, true, false};
        return 0;
    }

public:
    Sint32 copy(const char* source, const char* target, Uint32 privacy) override
    {
        if (!m_open)
            return -3;
        if (!source || !target || !*target)
            return -2;
        InterfaceHandle original = visible(HashedName(source));
        const DbElement* e = asElement(original.get());
        if (!e)
            return -4;
        if (privacy > m_scope->privacy)
            return -5;
        InterfaceHandle clone = e->cloneElement();
        if (!clone)
            return -6;
        const HashedName key(target);
        if (visible(key))
            return -9;
        addStore(key, clone, privacy);
        return 0;
    }

    Sint32 get_element_type(const char* name) override
    {
        const DbElement* e = asElement(InterfaceHandle(const_cast<mi::base::IInterface*>(access(name))).get());
        return e ? e->elementType() : 0;
    }

    const std::shared_ptr<ElementDatabaseImpl>& db() const { return m_db; }
    const std::shared_ptr<ScopeData>& scope() const { return m_scope; }

private:
    struct Change {
        InterfaceHandle element; // empty: removed
        std::shared_ptr<ScopeData> target;
        bool baseExisted = false; // the committed state had the name when the change was made
        bool isStore = false;
    };

    std::pair<InterfaceHandle, std::shared_ptr<ScopeData>> lockedLookup(const HashedName& name) const
    {
        std::lock_guard lock(m_db->mutex);
        return m_db->lookup(m_scope, name);
    }

    // The name is hashed once for the changes and every scope.
    InterfaceHandle visible(const HashedName& name) const
    {
        if (const Change* change = m_changes.find(name))
            return change->element;
        return lockedLookup(name).first;
    }

    // The name is copied once, into the change (a module's load stores one per definition).
    void addStore(const HashedName& name, InterfaceHandle element, Uint32 privacy)
    {
        std::shared_ptr<ScopeData> target = m_scope;
        while (target->parent && target->privacy > privacy)
            target = target->parent;
        asElement(element.get())->stored = true;
        m_storedHere.push_back(element);
        const auto [change, added] = m_changes.tryEmplace(name);
        *change = Change{std::move(element), std::move(target), !added, true};
    }

    static void unmarkStored(const InterfaceHandle& element)
    {
        if (DbElement* e = asElement(element.get()))
            e->stored = false;
    }

    void dropChanges()
    {
        for (const InterfaceHandle& element : m_storedHere)
            unmarkStored(element);
        m_storedHere.clear();
        m_changes.clear();
        m_open = false;
    }

    std::shared_ptr<ElementDatabaseImpl> m_db;
    std::shared_ptr<ScopeData> m_scope;
    mi::Uint64 m_number;
    std::string m_id;
    mi::Uint64 m_commitsAtOpen = 0;
    bool m_open = true;
    // Found by name, walked in the order they were made to commit them: a module's load
    // stores a definition per name, whose names share the module's long prefix.
    NameTable<Change> m_changes;
    std::vector<InterfaceHandle> m_storedHere;
};

// Every transaction begins here: the database's preparation runs before the first one.
nl::ITransaction* openTransaction(const std::shared_ptr<ElementDatabaseImpl>& db, const std::shared_ptr<ScopeData>& scope)
{
    std::call_once(db->prepared, [&db] {
        if (db->preparation)
            db->preparation(Handle<nl::ITransaction>(new Transaction(db, db->global)).get());
    });
    return new Transaction(db, scope);
}

class Scope final : public mi::base::Interface_implement<nl::IScope> {
public:
    Scope(std::shared_ptr<ElementDatabaseImpl> db, std::shared_ptr<ScopeData> data) : m_db(std::move(db)), m_data(std::move(data)) {}
    nl::ITransaction* create_transaction() override { return openTransaction(m_db, m_data); }
    const char* get_id() const override { return m_data->id.c_str(); }
    Uint32 get_privacy_level() const override { return m_data->privacy; }
    nl::IScope* get_parent() const override
    {
        return m_data->parent ? new Scope(m_db, m_data->parent) : nullptr;
    }
    const std::shared_ptr<ScopeData>& data() const { return m_data; }

private:
    std::shared_ptr<ElementDatabaseImpl> m_db;
    std::shared_ptr<ScopeData> m_data;
};

nl::IScope* Transaction::get_scope() const { return new Scope(m_db, m_scope); }

} // namespace

nl::ITransaction* accessingTransaction()
{
    std::lock_guard lock(liveTransactionsMutex);
    const auto live = liveTransactions.find(lastAccessing.first);
    if (live == liveTransactions.end() || live->second != lastAccessing.second || !live->first->is_open())
        return nullptr;
    return const_cast<nl::ITransaction*>(live->first);
}

ElementDatabase::ElementDatabase() : m_impl(std::make_shared<ElementDatabaseImpl>()) {}
ElementDatabase::~ElementDatabase() = default;

nl::IScope* ElementDatabase::get_global_scope() const { return new Scope(m_impl, m_impl->global); }

nl::IScope* ElementDatabase::create_scope(nl::IScope* parent, Uint32 privacyLevel, bool temporary)
{
    std::shared_ptr<ScopeData> parentData = m_impl->global;
    if (parent) {
        auto* ours = dynamic_cast<Scope*>(parent);
        if (!ours)
            return nullptr;
        parentData = ours->data();
    }
    if (privacyLevel <= parentData->privacy)
        return nullptr;
    auto data = std::make_shared<ScopeData>(std::to_string(m_impl->nextId++));
    data->privacy = privacyLevel;
    data->parent = parentData;
    data->temporary = temporary;
    std::lock_guard lock(m_impl->mutex);
    m_impl->scopes[data->id] = data;
    return new Scope(m_impl, data);
}

Sint32 ElementDatabase::remove_scope(const char* id)
{
    if (!id)
        return -1;
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->scopes.find(id);
    if (it == m_impl->scopes.end() || it->second == m_impl->global)
        return -1;
    const std::shared_ptr<ScopeData> removed = it->second;
    // Child scopes go with their parent.
    for (auto s = m_impl->scopes.begin(); s != m_impl->scopes.end();) {
        bool below = false;
        for (auto p = s->second; p && !below; p = p->parent)
            below = p == removed;
        s = below ? m_impl->scopes.erase(s) : std::next(s);
    }
    removed->elements.clear();
    return 0;
}

nl::IScope* ElementDatabase::get_scope(const char* id) const
{
    if (!id)
        return nullptr;
    std::lock_guard lock(m_impl->mutex);
    auto it = m_impl->scopes.find(id);
    return it == m_impl->scopes.end() ? nullptr : new Scope(m_impl, it->second);
}

void ElementDatabase::registerClass(const std::string& className, ElementCreator creator)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->creators[className] = creator;
}

Handle<nl::ITransaction> ElementDatabase::createTransaction()
{
    return Handle<nl::ITransaction>(openTransaction(m_impl, m_impl->global));
}

void ElementDatabase::setPreparation(std::function<void(nl::ITransaction*)> preparation)
{
    m_impl->preparation = std::move(preparation);
}

} // namespace mdlrt
