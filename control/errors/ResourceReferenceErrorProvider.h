#pragma once
// The findings of references by package URL, kept in step with what each URL designates.

#include <QPointer>
#include <QSharedPointer>

#include <memory>

namespace Zelk::QLMDataControl {
class DependenciesDictionary;
}

namespace Zelk::QLMDataControl::Errors {

class ErrorMgr;

// Keeps the findings of references by package URL, as the dependencies dictionary reports
// them, in step with what each URL designates: "Referenced by loaded data(s)" on the
// referenced object, and on each referencing object "Referenced resource not found: " while
// the URL designates nothing (retried every second) or the referenced data's warnings or
// errors. One watcher per URL text.
class ResourceReferenceErrorProvider
{
public:
    ResourceReferenceErrorProvider(QPointer<ErrorMgr> manager, QSharedPointer<DependenciesDictionary> dependencies);
    ~ResourceReferenceErrorProvider();
    ResourceReferenceErrorProvider(const ResourceReferenceErrorProvider&) = delete;
    ResourceReferenceErrorProvider& operator=(const ResourceReferenceErrorProvider&) = delete;

    // Whether a watcher waits for its first resolution.
    bool hasUnresolvedWatchers() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace Zelk::QLMDataControl::Errors
