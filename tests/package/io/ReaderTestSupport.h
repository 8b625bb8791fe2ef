#pragma once
// The fixture of the package reader's tests: a fresh registry, the program's updaters and a folder.

#include "tests/support/TestPaths.h"

#include "core/components/ComponentsTable.h"
#include "core/messages/Msg.h"
#include "package/content/Package.h"
#include "package/io/PackageReader.h"
#include "control/updaters/Updaters.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <memory>

namespace VornikTest {

// The 16-byte head of a compiled assembly: its magic and, at byte 12, its content id.
inline QByteArray assemblyHead(uint32_t contentId, const char* magic = "QLAM")
{
    QByteArray bytes(16, '\0');
    std::memcpy(bytes.data(), magic, 4);
    std::memcpy(bytes.data() + 12, &contentId, 4);
    return bytes;
}

// Every test starts from an empty component registry, the program's updaters and a fresh folder.
class ReaderTest : public ::testing::Test
{
protected:
    struct Result
    {
        std::unique_ptr<Zelk::QLMData::Content::Package> package;
        QSharedPointer<Zelk::Core::Msg> root = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("root"));
        bool updated = false;
        bool causeNamed = false;

        // The texts below the root, depth first.
        QStringList lines() const
        {
            QList<QSharedPointer<Zelk::Core::Msg>> all;
            root->getAllChildren(all);
            QStringList texts;
            for (const auto& message : all)
                texts << message->text;
            return texts;
        }
        QString last() const { return root->children.isEmpty() ? QString() : root->children.last()->text; }
    };

    void SetUp() override
    {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        // The updaters of the program, as its start-up installs them.
        Zelk::QLMDataControl::installUpdaters();
        Zelk::Core::ComponentsTable::instance()->clear();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { Zelk::Core::ComponentsTable::instance()->clear(); }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static QByteArray fixture(const char* name)
    {
        QFile file(QString::fromStdString(dataDir()) + QStringLiteral("/qlm/io/") + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    }

    static QByteArray minimal() { return fixture("minimal.qlm"); }

    Result read(const QUrl& url, int flags = Zelk::QLMDataControl::PackageReader::NoBackup,
                const Zelk::QLMDataControl::PackageReader::ConfirmUpdates& confirm = {},
                const Zelk::QLMDataControl::PackageReader::Converters* converters = nullptr) const
    {
        Result result;
        auto reader = Zelk::QLMDataControl::PackageReader::create();
        result.package =
            reader->read(url, result.root, nullptr, confirm, converters, &result.updated, flags, &result.causeNamed);
        return result;
    }
    Result readFile(const QString& filePath, int flags = Zelk::QLMDataControl::PackageReader::NoBackup) const
    {
        return read(QUrl::fromLocalFile(filePath), flags);
    }

private:
    QTemporaryDir m_dir;
};

} // namespace VornikTest
