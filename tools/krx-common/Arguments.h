#pragma once
// Command-line arguments of the render-engine tools: options of the form --name value (an option
// may repeat), the positional arguments, and the numbers they carry.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace KrxTools {

struct Arguments {
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> positional;
    // The first value given for `name`, or null.
    const std::string* option(const char* name) const;
    // Every value given for `name`, in order.
    std::vector<std::string> all(const char* name) const;
};

// False after one line for an unknown or incomplete option. Options in `flags` take no value
// (their value is stored as "1").
bool parse(const std::vector<std::string>& arguments, std::initializer_list<const char*> names, Arguments* out,
           std::initializer_list<const char*> flags = {});
bool parseCount(const std::string& text, uint32_t* out);
bool parseSize(const std::string& text, uint32_t* width, uint32_t* height); // WxH, at most 16384 each

} // namespace KrxTools
