#pragma once
// Index of the package URLs with a "dependency" item that content holds, URL to holding object.

#include "data/attribute/Attribute.h"
#include "data/object/SecuredObject.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <boost/signals2/signal.hpp>

#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Zelk::Data {
class DataMessage;
}

namespace Zelk::QLMDataControl {

// Index of the references that package content makes through package URLs with a non-zero
// "dependency" item: URL text to the object holding it. Every registration and withdrawal
// is announced.
class DependenciesDictionary : public QObject
{
public:
    using ObjectBox = Data::DataPointerBox<Data::BaseObject>;

    // Base of the retrieval behaviours: they report through the dictionary they are given.
    class RetrieveDependency
    {
    public:
        virtual ~RetrieveDependency() = default;
        void setDictionary(const QSharedPointer<DependenciesDictionary>& dictionary) { this->dictionary = dictionary; }

    protected:
        bool addDependency(const Data::DataPointerBox<Data::Attribute<std::string>>& attribute);
        bool addDependency(const ObjectBox& object, const QString& url);
        void removeDependency(const ObjectBox& object);
        // A watched string changed or went: its old report is withdrawn and, unless the
        // string was deleted, its current value reported, even when it did not change.
        // watchedAt is the string's address, which finds the report of a string already gone.
        void reportValueChange(const Data::DataMessage& message, const Data::BaseObject* watchedAt);

        QSharedPointer<DependenciesDictionary> dictionary;
    };

    DependenciesDictionary() = default;
    ~DependenciesDictionary() override;

    // True when the pair is in the dictionary afterwards.
    bool addDependency(const ObjectBox& object, QString url);
    // Withdraws the first entry (in key order) of the object; an empty box takes a dead entry:
    // the one registered at the address given, else the first dead one in key order.
    void removeDependency(const ObjectBox& object, const Data::BaseObject* deadAt = nullptr);
    // Entries whose object lies strictly below the ancestor, in key order.
    std::vector<std::pair<QString, ObjectBox>> dependenciesUnder(const ObjectBox& ancestor) const;
    std::vector<ObjectBox> objectsDependingOn(const QString& url) const;

    boost::signals2::signal<void(const QString&, const ObjectBox&)> dependencyAdded;
    boost::signals2::signal<void(const QString&, const ObjectBox&)> dependencyRemoved;

private:
    struct Entry
    {
        ObjectBox object;
        const Data::BaseObject* registered; // the object as added, kept when it dies
    };
    using Index = std::multimap<QString, Entry>;
    void forget(Index::iterator entry);
    // The entry registered at that address whose object is now current (null: dead).
    Index::iterator entryOf(const Data::BaseObject* registered, const Data::BaseObject* current);

    Index referenceIndex;
    // Per object as registered, its entries (mostly one): additions find duplicates and
    // withdrawals find their entry without a scan of the index (many instances share one URL).
    std::unordered_multimap<const Data::BaseObject*, Index::iterator> byObject;
};

} // namespace Zelk::QLMDataControl
