#pragma once
// Conversions of module values into the kind of a requested type.

#include "module/Value.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Zelk::Module {

// Turns a value into a new value of the kind of a requested type.
class ValueConverter {
public:
    virtual ~ValueConverter();
    virtual Value convert(const Value& source, const Type& target) const = 0;
};

// A copy of the source, whatever the requested type; empty for an empty source.
Value identityConverter(const Value& source, const Type& target);

// The table of conversions between the base kinds (bool to double4, the colours, enum),
// one slot per (source kind, target kind). Results carry the bare target kind; only the
// conversions into enum read the requested type, for its enum description.
class ValueConverterBaseTypes final : public ValueConverter {
public:
    using Converter = std::function<Value(const Value& source, const Type& target)>;

    ValueConverterBaseTypes();
    ~ValueConverterBaseTypes() override;
    ValueConverterBaseTypes(const ValueConverterBaseTypes&) = delete;
    ValueConverterBaseTypes& operator=(const ValueConverterBaseTypes&) = delete;

    // Makes every registration; the constructor calls it once.
    void constructor();
    void registerConverter(int sourceKind, int targetKind, Converter converter);
    Converter getConverter(int sourceKind, int targetKind) const;
    std::int64_t converterIndex(int sourceKind, int targetKind) const;
    Value convert(const Value& source, const Type& target) const override;

private:
    std::unique_ptr<Converter[]> m_converters;
    std::uint64_t m_converterCount = 0;
    std::uint64_t m_kindCount = 0;
};

} // namespace Zelk::Module
