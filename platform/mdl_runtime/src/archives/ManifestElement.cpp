/*
 * Wraps an ordered list of key/value fields as a manifest object that is read by position or by
 * key. The fields are moved in once and no method changes them, so the strings handed out stay
 * valid as long as the object lives.
 */
#include "platform/mdl_runtime/src/archives/ManifestElement.h"

#include <algorithm>
#include <utility>

namespace mdlrt {
namespace {

namespace nl = mi::neuraylib;
using mi::Size;

class Manifest final : public mi::base::Interface_implement<nl::IManifest> {
public:
    explicit Manifest(ManifestFields fields) : m_fields(std::move(fields)) {}
    Size get_number_of_fields() const override { return m_fields.size(); }
    const char* get_key(Size index) const override
    {
        return index < m_fields.size() ? m_fields[index].first.c_str() : nullptr;
    }
    const char* get_value(Size index) const override
    {
        return index < m_fields.size() ? m_fields[index].second.c_str() : nullptr;
    }
    Size get_number_of_fields(const char* key) const override
    {
        return key ? std::count_if(m_fields.begin(), m_fields.end(), [&](const auto& f) { return f.first == key; }) : 0;
    }
    const char* get_value(const char* key, Size index) const override
    {
        // The index counts only fields with this key: in a, b, a, key a with index 1 passes the
        // first a and gives the third field's value.
        for (const auto& field : m_fields)
            if (key && field.first == key && index-- == 0)
                return field.second.c_str();
        return nullptr;
    }

private:
    ManifestFields m_fields;
};

} // namespace

const nl::IManifest* makeManifest(ManifestFields fields) { return new Manifest(std::move(fields)); }

} // namespace mdlrt
