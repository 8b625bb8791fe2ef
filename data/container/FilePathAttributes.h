#pragma once
// Collects the text attributes of a branch that hold file paths.

#include <string>
#include <vector>

namespace Zelk::Data {

class BaseObject;
template <class T>
class Attribute;

// The text attributes whose name record marks a file path (FilePathConversion): the values
// a package's reading turns into absolute paths and aliases.
using FilePathAttributes = std::vector<Attribute<std::string>*>;

// Walks branches for those attributes, adding them to one list; its stack serves every walk,
// for a caller that walks many small branches.
class FilePathCollector
{
public:
    explicit FilePathCollector(FilePathAttributes& attributes) : m_attributes(attributes) {}

    // Adds every such attribute of the branch at root, root included, in tree order.
    void collect(BaseObject* root);

private:
    FilePathAttributes& m_attributes;
    std::vector<BaseObject*> m_pending;
};

// Adds every such attribute of the branch at root, root included, in tree order.
void collectFilePathAttributes(BaseObject* root, FilePathAttributes& attributes);

} // namespace Zelk::Data
