#pragma once
// The fixture of the wrapper's export tests: the runtime with the ::studio module and a folder to
// write in.

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Zelk::IRay {
class Context;
class DefinitionInstance;
class Definition;
} // namespace Zelk::IRay

// The runtime with the export fixture module ::studio and the program's ::zelk modules
// loaded, and an empty folder for what the tests write.
class StudioExportFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    std::shared_ptr<Zelk::IRay::Definition> definition(const std::string& dbName);
    std::shared_ptr<Zelk::IRay::DefinitionInstance> instance(const std::string& dbName);
    // Loads a module of the MDL search paths (or an MDLE by its path); true when loaded.
    bool load(const std::string& module);
    void addSearchPath(const std::string& folder);
    std::string path(const std::string& relative) const { return folder.filePath(QString::fromStdString(relative)).toStdString(); }
    std::string readText(const std::string& relative) const;
    bool logged(const std::string& text) const;

    VornikTest::StartedWrapperRuntime runtime;
    Zelk::IRay::Context* context = nullptr;
    QTemporaryDir folder;
};
