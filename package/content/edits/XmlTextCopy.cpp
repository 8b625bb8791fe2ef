#include "package/content/edits/XmlTextCopy.h"

#include "core/components/ComponentsTable.h"
#include "core/log/Log.h"
#include "data/container/ContainerStruct.h"
#include "data/xml/DataFactory.h"
#include "data/xml/XmlDataReader.h"
#include "data/xml/XmlDataWriter.h"

namespace Zelk::QLMData {

namespace {

const Core::Log::ChannelLogger s_xmlCopyLog("QLMData");

} // namespace

void readFromXmlText(const Data::DataPointerBox<Data::BaseObject>& source, Data::ContainerStruct* target)
{
    if (!source || !target)
        return;
    QString text;
    {
        Data::XmlDataWriter writer(&text);
        writer.writeDocument(source.get());
    }
    Data::XmlDataReader reader(text, Core::ComponentsTable::getAll<Data::DataFactory>());
    // Text that this writer made always reads back; a failure means a broken value
    // conversion and leaves the copy incomplete.
    if (reader.read(target) != Data::XmlDataReader::Success)
        s_xmlCopyLog.error(QStringLiteral("Copy of <%1> failed: %2").arg(source->meta().name, reader.errorString()));
}

} // namespace Zelk::QLMData
