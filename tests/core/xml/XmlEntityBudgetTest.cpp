#include "core/xml/XmlEntityBudget.h"

#include <QBuffer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using Zelk::Core::checkEntityExpansion;

namespace {

// The document's verdict as a stream reader at its DTD token gives it: from the bytes, or from
// a device read again from its start (parts of 1 MiB), whose position is kept.
struct Verdict
{
    bool withinBytes;
    bool withinDevice;
    QString reason;
    bool positionKept;
};

Verdict judge(const QByteArray& document)
{
    Verdict verdict{};
    QXmlStreamReader fromBytes(document);
    while (!fromBytes.atEnd() && fromBytes.readNext() != QXmlStreamReader::DTD) {
    }
    verdict.withinBytes = checkEntityExpansion(fromBytes, document);
    verdict.reason = fromBytes.errorString();

    QByteArray copy = document;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader fromDevice(&device);
    while (!fromDevice.atEnd() && fromDevice.readNext() != QXmlStreamReader::DTD) {
    }
    const qint64 position = device.pos();
    verdict.withinDevice = checkEntityExpansion(fromDevice);
    verdict.positionKept = device.pos() == position;
    return verdict;
}

} // namespace

// References are counted by what their entity expands to, those cut by the boundary of the
// device's parts too; the two bounds refuse with the reason, before the reader expands anything.
TEST(XmlEntityBudget, CountsReferencesByTheirExpansion)
{
    const QByteArray head = "<!DOCTYPE d [<!ENTITY e \"" + QByteArray(1000, 'x') + "\"><!ENTITY n \"\">]>\n<d a=\"";
    // 1,048 references of 1,000 characters are within 1 MiB (Zelk::Core::XmlEntityBudget), 1,049
    // are not; padding puts
    // references across the first 1 MiB part's end.
    const auto document = [&](int references, qsizetype padding) {
        return head + QByteArray(padding, ' ') + QByteArray("&e;").repeated(references) + "\"/>";
    };
    QByteArray laughs = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">";
    for (char name = 'b'; name <= 'd'; ++name)
        laughs += QByteArray("<!ENTITY ") + name + " \"" + (QByteArray("&") + char(name - 1) + ";").repeated(10) + "\">";
    // The same entities declared the other way round: each names one declared after it.
    QByteArray backwards = "<!DOCTYPE d [";
    for (char name = 'd'; name >= 'b'; --name)
        backwards += QByteArray("<!ENTITY ") + name + " \"" + (QByteArray("&") + char(name - 1) + ";").repeated(10) + "\">";
    backwards += "<!ENTITY a \"aaaaaaaaaa\">";
    // A chain of 300 entities, each naming the next: tiny, but nested past 256 levels.
    QByteArray chain = "<!DOCTYPE d [";
    for (int link = 0; link < 300; ++link)
        chain += "<!ENTITY n" + QByteArray::number(1000 + link) + " \"&n" + QByteArray::number(1001 + link) + ";\">";
    chain += "<!ENTITY n1300 \"x\">]><d a=\"&n1000;\"/>";
    const struct
    {
        const char* name;
        QByteArray document;
        const char* reason; // null: within the bounds
    } cases[] = {
        {"no entity", "<!DOCTYPE d>\n<d a=\"&amp;&e;\"/>", nullptr},
        {"within the document's bound", document(1048, 0), nullptr},
        {"one reference past it", document(1049, 0), "entity references expand beyond 1048576 characters"},
        {"across the parts' boundary, within", document(1048, (1 << 20) - 2000), nullptr},
        {"across the parts' boundary, past", document(1049, (1 << 20) - 2000), "entity references expand beyond 1048576 characters"},
        // An empty entity costs nothing however often it stands; undeclared names are no references.
        {"empty entity", head + QByteArray("&n;").repeated(400000) + "&undeclared;\"/>", nullptr},
        {"an entity of entities past its bound", laughs + "]><d a=\"&d;\"/>", "entity 'd' expands beyond 4096 characters"},
        {"just within its bound", laughs.left(laughs.lastIndexOf("<!ENTITY d")) + "]><d a=\"&c;&c;&c;&c;\"/>", nullptr},
        {"an entity of entities declared after it, past its bound", backwards + "]><d a=\"&d;\"/>",
         "entity 'd' expands beyond 4096 characters"},
        {"entities nested past their bound", chain, "entity references nest deeper than 256 levels"},
    };
    for (const auto& c : cases) {
        const Verdict verdict = judge(c.document);
        EXPECT_EQ(verdict.withinBytes, c.reason == nullptr) << c.name;
        EXPECT_EQ(verdict.withinDevice, c.reason == nullptr) << c.name;
        EXPECT_TRUE(verdict.positionKept) << c.name;
        if (c.reason) {
            EXPECT_EQ(verdict.reason, QLatin1String(c.reason)) << c.name;
        }
    }
}

namespace {

// A device the references cannot be counted in twice: read once, or not to be put back.
class ReadOnce : public QBuffer
{
public:
    using QBuffer::QBuffer;
    bool isSequential() const override { return true; }
};

class NoSeekBack : public QBuffer
{
public:
    using QBuffer::QBuffer;
    bool seek(qint64 position) override { return position == 0 && QBuffer::seek(0); }
};

} // namespace

// A device whose references cannot be counted from its start, or which cannot be put back
// where the reader left it, refuses the document rather than letting it expand unmeasured.
TEST(XmlEntityBudget, RefusesADeviceItCannotReadAgain)
{
    QByteArray document = "<!DOCTYPE d [<!ENTITY e \"x\">]>\n<d a=\"&e;\"/>";
    ReadOnce readOnce(&document);
    NoSeekBack noSeekBack(&document);
    const struct
    {
        QBuffer* device;
        const char* reason;
    } cases[] = {
        {&readOnce, "entity references cannot be counted in a stream read once"},
        {&noSeekBack, "the document cannot be read again after its entities were counted"},
    };
    for (const auto& c : cases) {
        c.device->open(QIODevice::ReadOnly);
        QXmlStreamReader reader(c.device);
        while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::DTD) {
        }
        EXPECT_FALSE(checkEntityExpansion(reader)) << c.reason;
        EXPECT_EQ(reader.errorString(), QLatin1String(c.reason));
    }
}
