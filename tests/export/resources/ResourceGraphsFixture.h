#pragma once

// MDL graphs with package resources: a private copy of tests/data/mdl_resources (tests
// change its files), the working folder set to that copy (plain relative paths resolve
// there), the program's image codecs, the MDL runtime over the copy's MDL root and the
// evaluator component with its package canvas provider.

#include "tests/export/EvaluationTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace ResourceGraphsTest {

class ResourceGraphsFixture : public EvaluationTest::EvaluationFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string mdlRoot() const override;

    // Opens a package of the copy ("textured.qlm", "broken.qlm").
    bool open(const QString& package);
    QString path(const QString& relative) const { return QDir(copy.path()).absoluteFilePath(relative); }
    // Replaces a file of the copy by another one of it, as an editor saving over it would.
    bool replaceFile(const QString& relative, const QString& byRelative) const;

    QTemporaryDir copy;
    QString previousFolder;
};

} // namespace ResourceGraphsTest
