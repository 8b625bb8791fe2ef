#pragma once
// The graphics-card brand table, the adapter report and the video drivers' information.

#include "rendering/gpu/GPUAdapters.h"

#include <optional>
#include <string>
#include <vector>

// The graphics-card brand table, the adapter report and the video drivers' information.
namespace Zelk::GPU {

using Brand = int; // 0: no brand

struct BrandEntry
{
    Brand id;
    uint32_t vendorId;
    std::string name; // lower case
};

class BrandTable
{
public:
    static const BrandTable& instance();

    std::vector<int> getBrands() const;
    // The first entry's id, else 0 (0x1002 gives "amd", never "ati").
    Brand getBrandFromVendorId(uint32_t vendorId) const;
    // The first entry whose name equals the text in lower case, else 0.
    Brand getBrandFromName(const std::string& name) const;
    const std::string& getBrandName(Brand id) const; // empty for unknown ids
    uint32_t getBrandVendorId(Brand id) const;       // 0 for unknown ids

    std::vector<BrandEntry> entries;
    std::string emptyName;

private:
    BrandTable();
};

std::vector<int> getBrands();
Brand getBrandFromVendorId(uint32_t vendorId);
Brand getBrandFromName(const std::string& name);
const std::string& getBrandName(Brand id);
uint32_t getBrandVendorId(Brand id);

// Logs "GPU adapters: " and, per adapter, its description, ids and memory sizes.
void printAdapters(const std::vector<AdapterInfo>& adapters);

struct VideoDriverInfo
{
    Brand brand = 0;
    std::string driverDate; // ISO 8601, or empty
    std::string driverDescription;
    std::string driverVersion;
    std::string releaseVersion;
};

// The drivers' records come from the Windows registry: on this platform there is no source
// and the list is empty.
std::vector<VideoDriverInfo> getVideoDriverInfos();

// "M-d-yyyy" to "yyyy-MM-dd"; none for an empty or non-matching text.
[[nodiscard]] std::optional<std::string> toISODate(const std::string& date);
void toLower(std::string& text);
bool contains(const std::string& text, const std::string& part);

} // namespace Zelk::GPU
