#pragma once
// The diagnostics of one cooking run: records by level and category, logged on "Cooker".

#include "data/object/BaseObject.h"

#include <QString>

#include <functional>
#include <list>
#include <memory>

namespace boost::signals2 {
class connection;
}

namespace Zelk::Cooker {

// The diagnostics of one cooking run. Every stage adds a record for each problem it meets
// in a graph and goes on; each record is logged on the "Cooker" channel as it arrives.
class Errors
{
public:
    // Levels and categories of the records.
    enum Level : int { WarningLevel = 1, ErrorLevel = 2 };
    enum Code : int {
        UrlCode = 2,      // package URL resolution
        GraphCode = 3,    // graph structure and loading
        FunctionCode = 4, // function graphs and variables
        ResourceCode = 7, // node resources, sizes, parameters, limits of the assembly
        MetadataCode = 8, // metadata of the assembly description
    };

    struct Error
    {
        Error(int level, int code, QString message, Data::BaseObject* object = nullptr);

        int level;
        int code;
        QString message;
        // The content object concerned; empty by itself once the object is gone.
        Data::DataPointerBox<Data::BaseObject> object;
    };

    Errors();
    Errors(const Errors&) = delete;
    Errors& operator=(const Errors&) = delete;
    virtual ~Errors();

    // Appends a copy, logs "<message> [<level>]" as a warning on "Cooker", raises the
    // highest level and tells the listeners.
    void add(const Error& record);
    void add(int level, int code, const QString& message, Data::BaseObject* object = nullptr);

    const std::list<Error>& errors() const { return m_errors; }
    // The highest level added; 0 when there is none.
    int highestLevel() const { return m_highestLevel; }
    // Forgets the records and the highest level.
    void clear();

    // Called after each added record.
    boost::signals2::connection connectChanged(std::function<void()> listener);

private:
    struct Signal;

    std::list<Error> m_errors;
    int m_highestLevel = 0;
    std::unique_ptr<Signal> m_changed;
};

} // namespace Zelk::Cooker
