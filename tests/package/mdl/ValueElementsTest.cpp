// The value elements examples/NODES.md teaches are those the reader takes and the writer writes:
// each row's parameter element and instance value element reads, as the type of its code, and
// is written back under its name.

#include "data/xml/XmlDataReader.h"
#include "data/xml/XmlDataWriter.h"
#include "package/content/values/ConstantValueTypes.h"
#include "package/content/values/Parameter.h"
#include "package/mdl/MDLParameter.h"
#include "tests/support/TestPaths.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

struct Row
{
    unsigned int code;
    QString element;  // in a paramValue
    QString example;  // its value text
    QString instance; // in an instance's value
};

// The rows of the value table of examples/NODES.md.
std::vector<Row> valueTable()
{
    QFile file(QString::fromStdString(VornikTest::dataDir()) + QStringLiteral("/../../examples/NODES.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression row(
        QStringLiteral(R"re(^\| \w+ \| (\d+) \| `(\w+)` \| [^|]+ \| `<\w+ v="([^"]*)"/>` \| `(\w+)` \|$)re"));
    std::vector<Row> rows;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (const auto match = row.match(line); match.hasMatch())
            rows.push_back({match.captured(1).toUInt(), match.captured(2), match.captured(3), match.captured(4)});
    return rows;
}

// Reads text into object; the skipped elements, or "failed" when the read fails.
QStringList read(const QString& text, Zelk::Data::ContainerStruct& object)
{
    Zelk::Data::XmlDataReader reader(text);
    if (reader.read(&object) != Zelk::Data::XmlDataReader::Success)
        return {QStringLiteral("failed: ") + reader.errorString()};
    QStringList skipped;
    for (const auto& element : reader.skippedElements())
        skipped << element.name;
    return skipped;
}

QString written(const Zelk::Data::BaseObject& object)
{
    QString text;
    Zelk::Data::XmlDataWriter(&text).write(&object);
    return text;
}

// Whether value is an attribute of the type the code's constants hold.
bool holdsTypeOf(unsigned int code, const Zelk::Data::BaseObject* value)
{
    return Zelk::QLMData::visitConstantType<bool>(code, [value](auto zero) {
        return dynamic_cast<const Zelk::Data::Attribute<decltype(zero)>*>(value) != nullptr;
    });
}

// The value element, given the example, read into a Holder through form (where %1 stands for
// it) holds the code's type in the member value, and is written back under its name.
template <class Holder, class Value>
void expectValueElement(const char* form, Value Holder::*value, unsigned int code, const QString& element,
                        const QString& example)
{
    Holder holder;
    EXPECT_EQ(read(QString::fromLatin1(form).arg(QStringLiteral("<%1 v=\"%2\"/>").arg(element, example)), holder),
              QStringList());
    EXPECT_TRUE(holdsTypeOf(code, (holder.*value).value()));
    const QString text = written(holder);
    EXPECT_TRUE(text.contains(u'<' + element + QStringLiteral(" v=\""))) << text.toStdString();
}

} // namespace

TEST(ValueElements, theReferenceTableIsWhatTheReaderAndWriterUse)
{
    const std::vector<Row> rows = valueTable();
    ASSERT_EQ(rows.size(), 11u) << "the value table of examples/NODES.md";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.element.toStdString() + " / " + row.instance.toStdString());
        expectValueElement("<parameter><name v=\"p\"/><paramValue>%1</paramValue></parameter>",
                           &Zelk::QLMData::Content::Parameter::paramValue, row.code, row.element, row.example);
        expectValueElement("<parameter><name v=\"p\"/><value>%1</value></parameter>",
                           &Dyx::MDLData::Content::MDLParameter::value, row.code, row.instance, row.example);
    }
}
