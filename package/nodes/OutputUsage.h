#pragma once

// The vocabularies of the usage entries of graph outputs: component sets and usage names.

#include <QObject>

#include <string>
#include <vector>

namespace Zelk::QLMData::Desc {

// "RGBA", "RGB" ... "A"; the first is the default.
class OutputComponents
{
public:
    static const OutputComponents& instance();

    const std::vector<std::string>& getEntries() const { return m_entries; }
    const std::string& getDefault() const { return m_entries.front(); }

private:
    OutputComponents();
    std::vector<std::string> m_entries;
};

// The usage names, in their fixed order; the index of a name is part of the interface.
class OutputUsage : public QObject
{
    Q_OBJECT

public:
    // The process-wide list, made on first use; it belongs to the thread that made it.
    static OutputUsage& instance();
    // A list of its own, with the built-in usages; the program uses instance().
    OutputUsage();

    const std::vector<std::string>& getEntries() const { return m_entries; }
    const std::string& getDefault() const { return m_entries.front(); }
    // The caller keeps index below the number of entries.
    const std::string& getEntry(unsigned int index) const { return m_entries[index]; }
    bool contains(const std::string& name) const;
    // The index of the first equal entry; false, index untouched, when none is equal.
    bool indexOf(const std::string& name, int& index) const;
    // Appends name, repeats included, and announces it.
    void addEntry(const std::string& name);
    // The image type a usage carries: 0 for "any", GRAYSCALE for the scalar usages, else COLOR.
    static unsigned int getType(int index);

signals:
    void entryAdded(std::string value);

private:
    std::vector<std::string> m_entries;
};

// The code of a usage index in the usage enumeration of the colour-space rule; 55
// ("UNKNOWN") outside the list.
int getUsageCode(int index);

} // namespace Zelk::QLMData::Desc
