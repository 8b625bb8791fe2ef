#pragma once
// Function and material definitions of the runtime's database, read by their database names.

#include <memory>
#include <mutex>
#include <string>

namespace mi::neuraylib {
class IFunction_definition;
} // namespace mi::neuraylib

namespace Zelk::IRay {

class AnnotationsController;
class Context;
class ElementParametersController;
class MDLTypeBase;

// A function or material definition of the runtime's database, by its database name. Made by
// its module wrapper, which tells it when the element went with the module; the definition
// never calls its module (moduleOf in MDLModuleMgr.h finds a definition's module). Holds no
// runtime handle between calls: each read opens a transaction of its own. Its end marks the
// element for removal, which the database carries out once nothing refers to it (a definition
// of a loaded module stays readable).
class Definition
{
public:
    struct ReturnDesc
    {
        // Empty when the runtime's return type was not read.
        std::shared_ptr<MDLTypeBase> type;
        // The controller of the return value's annotations.
        std::shared_ptr<AnnotationsController> annotations;
    };

    virtual ~Definition();
    Definition(const Definition&) = delete;
    Definition& operator=(const Definition&) = delete;

    virtual const std::string& getDBName() const;
    virtual std::string getModuleDBName() const = 0;
    // The context it reads through, or null once that is gone (a wrapper kept past the
    // runtime's end).
    Context* getContext() const;
    virtual const std::shared_ptr<ElementParametersController>& getParametersController() const;
    virtual const std::shared_ptr<AnnotationsController>& getAnnotationsController() const;
    virtual const ReturnDesc& getReturnDesc() const;
    virtual bool isExported() const = 0;
    // The element went with its module (its removal, or the end of the runtime's database, takes
    // its definitions along): the end of this wrapper has nothing left to remove.
    void elementRemovedWithModule();

protected:
    // The identity both kinds keep, in the wrapper itself: a module of 100,000 definitions is
    // loaded by their names alone, one allocation each.
    struct Record
    {
        Record(Context* owner, std::string name);
        // Null once the context is gone.
        Context* liveContext() const { return lifetime.expired() ? nullptr : context; }

        Context* context;
        std::weak_ptr<const void> lifetime;
        std::string dbName;
    };
    // The controllers and the return type; the kinds fill in the return type.
    struct Outline;

    Definition(Context* context, std::string dbName);
    // The outline, made at the first question that needs it.
    Outline& outline() const;
    // Fills in the return type and what the kind reads with it; called once, by outline().
    virtual void readOutline(Outline& outline) const = 0;
    // The element goes out of the database when it is still of this kind (a definition of a
    // loaded module stays, as the database keeps what another element refers to).
    void removeElement(int kind) const;

    Record record;

private:
    mutable std::unique_ptr<Outline> outlineRecord;
    mutable std::once_flag outlined;
    // Last, with the flag and a kind's own flags in what would be padding.
    bool removed = false;
};

class FunctionDefinition : public Definition
{
public:
    FunctionDefinition(Context* const& context, std::string dbName);
    ~FunctionDefinition() override;

    // The module the runtime names for the element; empty when it is missing.
    std::string getModuleDBName() const override;
    // Read once at construction.
    bool isExported() const override;

    // The runtime's semantics of the function; false for a missing element.
    bool isArrayConstructor() const;
    bool isCastOperator() const;
    bool isArrayIndexOperator() const;
    bool isTernaryOperator() const;
    bool isFieldAccess() const;
    bool isArrayLengthOperator() const;
    // Cast, ternary, array constructor, index or length: types follow the operands.
    bool hasDynamicParameterTypes() const;
    // A "$<version>" after the simple name ("width$1.6").
    bool hasVersionSuffix() const;

protected:
    void readOutline(Outline& outline) const override;

private:
    bool hasSemantic(int semantic) const;

    mutable bool exported = false;
};

// Its return description is the material struct, whose annotations controller reports none.
class MaterialDefinition : public Definition
{
public:
    MaterialDefinition(Context* const& context, std::string dbName);
    ~MaterialDefinition() override;

    // The module scope of the name.
    std::string getModuleDBName() const override;
    // Read on every call.
    bool isExported() const override;

protected:
    void readOutline(Outline& outline) const override;
};

// Whether the runtime names the definition as the array constructor ("T[](...)").
bool isArrayConstructorName(const mi::neuraylib::IFunction_definition* definition);

} // namespace Zelk::IRay
