#pragma once

// The one rule by which every uid is drawn: the current time in whole seconds plus a
// process-wide draw counter (which advances at every step), then, while the candidate is 0
// or in use, further steps of (time + counter) & 0xFF. Generators differ only in what
// counts as in use.

#include "package/content/ContentLookups.h"
#include "package/content/identifiers/Dictionary.h"

#include <cstdint>
#include <functional>

namespace Zelk::QLMData {

namespace Content {
struct Package;
}

// One step: (time in seconds + counter) truncated to 32 bits; the counter then advances.
// Output uids of new nodes take one step without any check.
unsigned int drawUidStep();

// The clock of the draws, seconds since 1970-01-01 UTC; null restores the system clock.
// Tests fix it so that drawn uids can be compared exactly.
using UidClock = std::int64_t (*)();
void setUidClock(UidClock clock);
// The counter value the next step adds.
unsigned int uidDrawCounter();

unsigned int generateUid(const std::function<bool(unsigned int)>& isUsed);

// Whether an element of the package's content (folders included, at any depth) carries
// the uid.
bool isPackageUidUsed(const Content::Package& package, unsigned int uid);
// A uid unused in the package that object is or lies in; with no package, any fresh draw.
unsigned int generatePackageUid(const Data::BaseObject* object);

template <class T>
unsigned int generateDictionaryUid(const Dictionary<T>& index)
{
    return generateUid([&](unsigned int uid) { return index.contains(uid); });
}

// Against the uids that the items of a node list carry now.
template <class T>
unsigned int generateDictionaryUid(const Data::ContainerList<T>& nodes)
{
    return generateUid([&](unsigned int uid) { return findByUid(nodes, uid) != nullptr; });
}

// A fresh uid for a new item of list, drawn against the list's uid index. The index
// learns of insertions when a modification delivers its messages, so items added earlier
// in a modification that is still open do not count yet.
template <class T>
unsigned int generateLocalUid(const T& list)
{
    return generateDictionaryUid(*Dictionary<T>::get(list));
}

// A uid never returned before by this function in this process.
unsigned int generateGlobalUid();

} // namespace Zelk::QLMData
