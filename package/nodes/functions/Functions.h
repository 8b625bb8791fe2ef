#pragma once
// The library of function node descriptions, by identifier and by kind.

#include "package/content/descriptions/DescFunction.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Zelk::QLMData::Desc {

// The library of function node descriptions, found by identifier (exact, case-sensitive)
// and by kind.
class Functions
{
public:
    // Registers the 87 built-in kinds.
    Functions();
    // An empty library, for descriptions that the caller registers.
    struct Empty
    {
    };
    explicit Functions(Empty);

    // A key already present keeps its first description; the list takes every one.
    void add(const std::shared_ptr<Function>& function);

    // Empty when not registered.
    std::shared_ptr<Function> getFunction(FunctionsEnum id) const;
    std::shared_ptr<Function> getFunctionByIdentifier(const std::string& identifier) const;

    // Every registered description, in registration order.
    const std::vector<std::shared_ptr<Function>>& functionList() const { return m_functionList; }

private:
    std::vector<std::shared_ptr<Function>> m_functionList;
    std::unordered_map<std::string, std::shared_ptr<Function>> m_functionsByIdentifier;
    std::unordered_map<FunctionsEnum, std::shared_ptr<Function>> m_functionsByEnum;
};

} // namespace Zelk::QLMData::Desc
