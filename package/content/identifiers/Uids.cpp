/*
 * Draws uids from the clock plus a shared counter and lets a predicate turn down those in use.
 * Only the global generator remembers what it returned; the package generator searches the content
 * as it stands, so a uid counts once its element is in there.
 */
#include "package/content/identifiers/Uids.h"

#include "package/content/Package.h"

#include <cstdint>
#include <ctime>
#include <set>

namespace Zelk::QLMData {

namespace {

// Shared by every generator of the process; never reset, wraps at 2^32.
unsigned int s_drawCounter = 0xF39AC68Fu;
UidClock s_clock = nullptr;

bool contentUsesUid(const Content::Content& content, unsigned int uid)
{
    for (Data::BaseObject* item : content) {
        const auto* element = static_cast<const Content::ContentObjectBase*>(item);
        if (element->uid.value() == uid)
            return true;
        // The folder's own uid was tested above; its content is searched depth first.
        if (const auto* group = dynamic_cast<const Content::Group*>(element); group && contentUsesUid(group->content, uid))
            return true;
    }
    return false;
}

} // namespace

unsigned int drawUidStep()
{
    const std::int64_t seconds = s_clock ? s_clock() : static_cast<std::int64_t>(std::time(nullptr));
    const unsigned int counter = s_drawCounter++;
    // Added in 64 bits, then cut to 32: 1000 seconds plus counter 0xFFFFFFFF gives 999.
    return static_cast<unsigned int>(static_cast<std::uint64_t>(seconds) + counter);
}

void setUidClock(UidClock clock)
{
    s_clock = clock;
}

unsigned int uidDrawCounter()
{
    return s_drawCounter;
}

unsigned int generateUid(const std::function<bool(unsigned int)>& isUsed)
{
    unsigned int candidate = drawUidStep();
    // Zero is neither returned nor passed to isUsed. If the sum 500 is in use, the next sum within
    // the same second, 501, adds 501 & 0xFF = 245, and 745 is tried.
    while (candidate == 0 || isUsed(candidate))
        candidate += drawUidStep() & 0xFFu;
    return candidate;
}

bool isPackageUidUsed(const Content::Package& package, unsigned int uid)
{
    return contentUsesUid(package.content, uid);
}

unsigned int generatePackageUid(const Data::BaseObject* object)
{
    const Content::Package* package = Data::findAncestor<Content::Package>(object);
    // Without a package the first nonzero draw is accepted.
    return generateUid([package](unsigned int uid) { return package && isPackageUidUsed(*package, uid); });
}

unsigned int generateGlobalUid()
{
    static std::set<unsigned int> handedOut;
    const unsigned int uid = generateUid([](unsigned int candidate) { return handedOut.count(candidate) != 0; });
    handedOut.insert(uid);
    return uid;
}

} // namespace Zelk::QLMData
