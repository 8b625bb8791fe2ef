#pragma once
// What the format updaters' tests share: a fixed clock and the fixtures of tests/data/qlm/updaters.

#include "tests/support/TestPaths.h"

#include "core/messages/Msg.h"
#include "core/progress/ProgressCB.h"
#include "package/io/UpdaterRegistrations.h"
#include "control/updaters/Updaters.h"

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace VornikTest {

// A clock for the updaters' time stamps that always reads the same second.
inline std::int64_t fixedClock()
{
    return 1000;
}

inline QByteArray updaterFixture(const QString& name)
{
    QFile file(QString::fromStdString(dataDir()) + QStringLiteral("/qlm/updaters/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

inline const Zelk::QLMDataControl::UpdaterRecord& updaterRecord(const char* className)
{
    const auto& records = Zelk::QLMDataControl::updaterRecords();
    const auto it = std::find_if(records.begin(), records.end(), [&](const auto& record) {
        return std::strcmp(record.className, className) == 0;
    });
    EXPECT_NE(it, records.end()) << className;
    return *it;
}

// A new format updater of the registered record of that class.
inline std::unique_ptr<Zelk::Core::Extensions::IDataFormatUpdater> makeFormatUpdater(const char* className)
{
    QObject* object = Zelk::QLMDataControl::createUpdaterObject(updaterRecord(className));
    EXPECT_TRUE(object) << className;
    return std::unique_ptr<Zelk::Core::Extensions::IDataFormatUpdater>(
        dynamic_cast<Zelk::Core::Extensions::IDataFormatUpdater*>(object));
}

// One line per element, depth first: its path of tag names and its attributes sorted by
// name; so two documents compare element by element whatever the attribute order.
inline QStringList elementLines(const QByteArray& text)
{
    QDomDocument document;
    QString error;
    EXPECT_TRUE(document.setContent(text, false, &error)) << error.toStdString();
    QStringList lines;
    struct Frame
    {
        QDomElement element;
        QString path;
    };
    std::vector<Frame> pending{{document.documentElement(), QString()}};
    while (!pending.empty()) {
        Frame frame = pending.back();
        pending.pop_back();
        const QString path = frame.path + '/' + frame.element.tagName();
        QStringList attributes;
        const QDomNamedNodeMap map = frame.element.attributes();
        for (int i = 0; i < map.count(); ++i)
            attributes << map.item(i).nodeName() + "=\"" + map.item(i).nodeValue() + '"';
        attributes.sort();
        lines << path + ' ' + attributes.join(' ');
        for (QDomElement child = frame.element.lastChildElement(); !child.isNull(); child = child.previousSiblingElement())
            pending.push_back({child, path});
    }
    return lines;
}

class RecordingProgress : public Zelk::Core::ProgressCB
{
public:
    void setProgress(float fraction) override { values.push_back(fraction); }
    std::vector<float> values;
};

// The texts below a message, depth first, with their types ("text|type").
inline QStringList messageLines(const Zelk::Core::Msg& root)
{
    QList<QSharedPointer<Zelk::Core::Msg>> all;
    root.getAllChildren(all);
    QStringList lines;
    for (const auto& message : all)
        lines << message->text + '|' + QString::number(message->type);
    return lines;
}

// Runs a format updater on text in a read-write buffer, as the reader does.
struct FormatRun
{
    bool result = false;
    QByteArray text;
    QSharedPointer<Zelk::Core::Msg> message = QSharedPointer<Zelk::Core::Msg>::create(QStringLiteral("heading"));
    RecordingProgress progress;
    QIODevice::OpenMode modeAfter;

    FormatRun(const Zelk::Core::Extensions::IDataFormatUpdater& updater, const QByteArray& input, QBuffer* device = nullptr)
    {
        QBuffer own;
        QBuffer& buffer = device ? *device : own;
        buffer.setData(input);
        EXPECT_TRUE(buffer.open(QIODevice::ReadWrite));
        result = updater.update(&buffer, message, &progress);
        modeAfter = buffer.openMode() & ~QIODevice::Unbuffered;
        text = buffer.data();
    }
    QStringList lines() const { return messageLines(*message); }
};

} // namespace VornikTest
