#pragma once
// Loads the engine's core service modules into the process-wide component manager for one
// test and unloads them afterwards, in reverse order, as the static loader does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "krx/services/BinaryEncoder.h"
#include "krx/services/CommandLineParser.h"
#include "krx/ComponentManager.h"
#include "krx/services/DataSource.h"
#include "krx/services/FileSystemUtils.h"
#include "krx/services/Hasher.h"
#include "krx/services/Logger.h"
#include "krx/services/Memory.h"
#include "krx/services/SpinLock.h"
#include "krx/services/ThreadUtils.h"
#include "krx/services/VersionModule.h"

class KrxServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (KRXModuleEntry entry : entries)
            entry(manager, 0);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &memory);
        krxRequest(manager, "IKRXLogger", sizeof(IKRXLogger), &logger);
    }
    void TearDown() override
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            (*it)(manager, 1);
    }

    const IKRXComponentManager* manager = KRXGetComponentManager();
    IKRXMemory* memory = nullptr;
    IKRXLogger* logger = nullptr;
    // In the order of the static module table.
    std::vector<KRXModuleEntry> entries = {
        krxCommandLineParserModuleEntry, krxEncodeBinaryModuleEntry, krxHasherModuleEntry,
        krxMemoryModuleEntry,            krxSpinLockModuleEntry,     krxVersionModuleEntry,
        krxParallelModuleEntry,          krxFileSystemUtilsModuleEntry, krxThreadUtilsModuleEntry,
        krxLoggerModuleEntry,            krxDataSourceModuleEntry};
};

// A sink that keeps every message it receives.
struct KrxRecordingSink {
    struct Message {
        uint32_t level;
        std::string category;
        std::string text;
    };
    static void receive(void* self, uint32_t level, const char* category, const char* text)
    {
        auto* sink = static_cast<KrxRecordingSink*>(self);
        sink->messages.push_back({level, category, text});
        if (sink->order)
            sink->order->push_back(sink);
    }
    KRXLogSink sink{receive, this};
    std::vector<Message> messages;
    std::vector<const KrxRecordingSink*>* order = nullptr; // shared call order of several sinks
};

// Bytes of address space the process maps now, for limits set on top of it.
inline uint64_t krxAddressSpaceInUse()
{
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return pages * 4096ull;
}

// AddressSanitizer maps terabytes of shadow memory: address-space limits cannot be tested.
#if defined(__SANITIZE_ADDRESS__)
#define KRX_SKIP_WITH_ADDRESS_SANITIZER() GTEST_SKIP() << "address-space limits do not work with AddressSanitizer"
#else
#define KRX_SKIP_WITH_ADDRESS_SANITIZER() (void)0
#endif
