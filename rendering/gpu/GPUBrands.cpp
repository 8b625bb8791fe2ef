/*
 * Keeps a fixed table of graphics-card brands, which the lookups scan from front to back; the free
 * functions forward to one shared instance of it. The first match wins, so the order of the
 * entries settles ties. Beside the table stand the adapter report, written through the GPU log,
 * and small text helpers, of which toLower also serves the lookup by name.
 */
#include "rendering/gpu/GPUBrands.h"

#include <QDate>
#include <QString>

#include <cctype>

namespace Zelk::GPU {

// The "ati" entry stands last because it shares 0x1002 with "amd": placed ahead of it, it would
// turn the answer for that vendor id from 3 into 5. New names must be in lower case, since the
// lookup lowers only the text it is given, and id 0 must stay free as the mark for no brand.
BrandTable::BrandTable()
    : entries{{1, 0x1025, "acer"},    {2, 0x106B, "apple"},
              {3, 0x1002, "amd"},     {4, 0x1043, "asustek"},
              {6, 0x196D, "club3d"},  {7, 0x1028, "dell"},
              {8, 0x1092, "diamondmultimedia"}, {9, 0x107B, "gateway"},
              {10, 0x18BC, "gecube"}, {11, 0x1458, "gigabyte"},
              {12, 0x17AF, "his"},    {13, 0x103C, "hp"},
              {14, 0x8086, "intel"},  {15, 0x16F3, "jetway"},
              {16, 0x17AA, "lenovo"}, {17, 0x1462, "msi"},
              {18, 0x10DE, "nvidia"}, {19, 0x148C, "powercolor"},
              {20, 0x1DA2, "sapphire"}, {21, 0x104D, "sony"},
              {23, 0x1179, "toshiba"}, {22, 0x1545, "visiontek"},
              {24, 0x1682, "xfx"},    {5, 0x1002, "ati"}}
{
}

const BrandTable& BrandTable::instance()
{
    // Built on the first call, once even if several threads arrive together, and constant from
    // then on, so the name references handed out stay valid while the program runs.
    static const BrandTable table;
    return table;
}

std::vector<int> BrandTable::getBrands() const
{
    std::vector<int> ids;
    for (const BrandEntry& entry : entries)
        ids.push_back(entry.id);
    // The ids come in table order, not sorted: the list ends 21, 23, 22, 24, 5.
    return ids;
}

Brand BrandTable::getBrandFromVendorId(uint32_t vendorId) const
{
    for (const BrandEntry& entry : entries) {
        if (entry.vendorId == vendorId)
            return entry.id;
    }
    return 0;
}

Brand BrandTable::getBrandFromName(const std::string& name) const
{
    // toLower works in place, hence the copy. "NVIDIA" gives 18, but "NVIDIA Corporation" gives 0,
    // as the whole name must match.
    std::string lower = name;
    toLower(lower);
    for (const BrandEntry& entry : entries) {
        if (entry.name == lower)
            return entry.id;
    }
    return 0;
}

const std::string& BrandTable::getBrandName(Brand id) const
{
    for (const BrandEntry& entry : entries) {
        if (entry.id == id)
            return entry.name;
    }
    // A member, not a temporary, because the caller receives a reference.
    return emptyName;
}

uint32_t BrandTable::getBrandVendorId(Brand id) const
{
    for (const BrandEntry& entry : entries) {
        if (entry.id == id)
            return entry.vendorId;
    }
    // Ids 3 and 5 both give 0x1002, so going from id 5 to the vendor id and back ends at 3.
    return 0;
}

std::vector<int> getBrands() { return BrandTable::instance().getBrands(); }
Brand getBrandFromVendorId(uint32_t vendorId) { return BrandTable::instance().getBrandFromVendorId(vendorId); }
Brand getBrandFromName(const std::string& name) { return BrandTable::instance().getBrandFromName(name); }
const std::string& getBrandName(Brand id) { return BrandTable::instance().getBrandName(id); }
uint32_t getBrandVendorId(Brand id) { return BrandTable::instance().getBrandVendorId(id); }

void printAdapters(const std::vector<AdapterInfo>& adapters)
{
    logger.info("") << "GPU adapters: ";
    for (size_t i = 0; i < adapters.size(); ++i) {
        const AdapterInfo& a = adapters[i];
        logger.info("") << "   GPU " << i << ": " << a.description;
        logger.info("") << "      VendorId: " << a.vendorId;
        logger.info("") << "      DeviceId: " << a.deviceId;
        logger.info("") << "      SubsystemId: " << a.subsystemId;
        logger.info("") << "      RevisionId: " << a.revisionId;
        logger.info("") << "      DedicatedVideoMemory: " << a.dedicatedVideoMemory;
        logger.info("") << "      DedicatedSystemMemory: " << a.dedicatedSystemMemory;
        logger.info("") << "      SharedSystemMemory: " << a.sharedSystemMemory;
        if (a.displays.empty())
            continue;
        logger.info("") << "      Attached Displays:";
        // The adapter's number, not a count of displays.
        for (const AdapterDisplay& display : a.displays)
            logger.info("") << "      Display " << i << ": " << display.name;
    }
}

std::vector<VideoDriverInfo> getVideoDriverInfos()
{
    return {};
}

std::optional<std::string> toISODate(const std::string& date)
{
    if (date.empty())
        return std::nullopt;
    // Month comes first: "3-7-2021" becomes "2021-03-07", while "13-1-2021" has no such month and
    // gives nothing.
    const QDate parsed = QDate::fromString(QString::fromStdString(date), QStringLiteral("M-d-yyyy"));
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toString(Qt::ISODate).toStdString();
}

void toLower(std::string& text)
{
    // The cast matters because std::tolower is undefined for negative values, which a signed char
    // holds for bytes above 127.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
}

bool contains(const std::string& text, const std::string& part)
{
    // Case counts here, and an empty part is found in every text, even an empty one.
    return text.find(part) != std::string::npos;
}

} // namespace Zelk::GPU
