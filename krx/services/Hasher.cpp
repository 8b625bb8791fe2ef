#include "krx/services/Hasher.h"

#include <cstring>

#include <xxhash.h>

namespace {

uint64_t krxHash64(const void* data, uint64_t size)
{
    return XXH3_64bits(data, size);
}

uint64_t krxHashString64(const char* text)
{
    return text ? XXH3_64bits(text, std::strlen(text)) : 0;
}

KRXHash128 krxHash128(const void* data, uint64_t size)
{
    const XXH128_hash_t hash = XXH3_128bits(data, size);
    return {hash.low64, hash.high64};
}

KRXHash128 krxHashString128(const char* text)
{
    return text ? krxHash128(text, std::strlen(text)) : KRXHash128{0, 0};
}

constexpr IKRXHasher krxHasherTable = {krxHashString64, krxHash64, krxHashString128, krxHash128};

} // namespace

void krxHasherModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0)
        manager->registerInterface("IKRXHasher", sizeof(IKRXHasher), &krxHasherTable);
    else if (phase == 1)
        manager->unregisterInterface("IKRXHasher", sizeof(IKRXHasher));
}
