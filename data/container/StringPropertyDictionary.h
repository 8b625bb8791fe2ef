#pragma once
// Text keys to QString values: the GUI properties of a parameter description.

#include <QString>

#include <map>
#include <string>

namespace Zelk::Data {

// Text keys (ordered byte-wise, case counts) to QString values: the GUI properties of a
// parameter description ("editorID", "valueInterpretation", "label0" ...). A value type.
class StringPropertyDictionary : public std::map<std::string, QString>
{
public:
    using std::map<std::string, QString>::map;
    StringPropertyDictionary() = default;
    // Any map of the same entries is a dictionary.
    StringPropertyDictionary(std::map<std::string, QString> entries)
        : std::map<std::string, QString>(std::move(entries))
    {
    }

    // Stores the value for a new key, or over an existing one when overwrite is true; false
    // when the key was there and is kept.
    bool setValue(const std::string& key, const QString& value, bool overwrite)
    {
        const auto [position, inserted] = try_emplace(key, value);
        if (!inserted && !overwrite)
            return false;
        if (!inserted)
            position->second = value;
        return true;
    }
};

} // namespace Zelk::Data
