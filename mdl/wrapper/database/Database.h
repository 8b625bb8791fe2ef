#pragma once
// Names for new elements of the runtime's database.

#include <cstdint>
#include <string>

namespace Zelk::IRay {

class Context;

// Names for new database elements.
class Database
{
public:
    explicit Database(Context* context);

    // prefix + "_" + seconds since 1970 + "_" + a counter, the first candidate under which
    // the database holds no element.
    std::string generateUniqueName(const std::string& prefix);
    // The name itself, else name + "_1", "_2", ...: the first under which the database holds
    // no element. Equal requests in equal order give equal names in every run.
    std::string firstFreeName(const std::string& name);

    std::uint64_t getCounter() const { return counter; }

private:
    Context* context;
    std::uint64_t counter = 0;
};

} // namespace Zelk::IRay
