// gpu-info [--choose N | --brand-of-vendor HEX | --brand-of-name TEXT | --brand ID | --brands |
//           --iso-date TEXT]
// Drives the GPU utility with a sink bound to its logger that prints every message on its
// own line ("warning: " and "error: " before warnings and errors). Without options it
// reports the machine's adapters; the options choose an adapter ("chosen <number>"), look
// up brands, or convert a driver date. Exit 1 with one line for an unknown option or a
// number that does not parse.
#include "rendering/gpu/GPUAdapters.h"
#include "rendering/gpu/GPUBrands.h"
#include "tools/ToolHelp.h"

#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

using namespace Zelk::GPU;

namespace {

std::optional<uint32_t> parseNumber(const char* text, int base)
{
    bool ok = false;
    const uint32_t value = QString::fromLocal8Bit(text).toUInt(&ok, base);
    return ok ? std::optional<uint32_t>(value) : std::nullopt;
}

int fail(const std::string& message)
{
    std::cerr << "gpu-info: " << message << '\n';
    return 1;
}

constexpr const char* usageText = "usage: gpu-info [--choose N | --brand-of-vendor HEX | --brand-of-name TEXT | --brand ID | "
                                  "--brands | --iso-date TEXT]\n";

} // namespace

int main(int argc, char** argv)
{
    if (VornikTools::answerHelp(argc, argv, usageText))
        return 0;
    logger.setSink([](Zelk::Logger::LogSeverity severity, const std::string&, const std::string& text) {
        const char* prefix = severity == Zelk::Logger::Warning ? "warning: " : severity == Zelk::Logger::Error ? "error: " : "";
        std::cout << prefix << text << '\n';
    });
    if (argc == 1) {
        printAdapters(enumerateAdapters());
        return 0;
    }
    const std::string option = argv[1];
    if (option == "--brands" && argc == 2) {
        const std::vector<int> ids = getBrands();
        for (size_t i = 0; i < ids.size(); ++i)
            std::cout << (i ? " " : "") << ids[i];
        std::cout << '\n';
        return 0;
    }
    if (argc != 3)
        return fail(std::string(usageText, std::strlen(usageText) - 1));
    const char* value = argv[2];
    if (option == "--brand-of-name") {
        std::cout << getBrandFromName(value) << '\n';
    } else if (option == "--iso-date") {
        std::cout << toISODate(value).value_or(std::string()) << '\n';
    } else if (option == "--choose" || option == "--brand" || option == "--brand-of-vendor") {
        const std::optional<uint32_t> number = parseNumber(value, option == "--brand-of-vendor" ? 16 : 10);
        if (!number)
            return fail(std::string("'").append(value).append("' is not a number"));
        if (option == "--choose") {
            const unsigned chosen = chooseAdapter(*number); // logs before the answer
            std::cout << "chosen " << chosen << '\n';
        } else if (option == "--brand-of-vendor") {
            std::cout << getBrandFromVendorId(*number) << '\n';
        } else {
            char vendor[16];
            std::snprintf(vendor, sizeof(vendor), "0x%04x", getBrandVendorId(Brand(*number)));
            std::cout << "name=\"" << getBrandName(Brand(*number)) << "\" vendor=" << vendor << '\n';
        }
    } else {
        return fail("unknown option '" + option + "'");
    }
    return 0;
}
