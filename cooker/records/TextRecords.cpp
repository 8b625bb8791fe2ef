// The text record: the characters as a block (or the graph input that supplies them) and
// the font file as a block shared by every text node of the assembly that uses it.
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/records/RecordWriter.h"

#include "cooker/CookContext.h"
#include "cooker/CookerLog.h"
#include "cooker/records/ResourceBytes.h"
#include "cooker/structures/CompNodeStruct.h"
#include "cooker/structures/ParamStruct.h"
#include "cooker/structures/ResourceStruct.h"
#include "cooker/writers/ContentId.h"
#include "core/FontDatabase.h"
#include "control/errors/FontUtils.h"

#include <QCoreApplication>

#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstring>

namespace Zelk::Cooker::Detail {

namespace {

// Option word for the text itself and for the parameters written to the stream, except the
// alignment.
constexpr unsigned TextUsual = 7;
// Used for the alignment alone: its constant comes back in a variable, because writeText packs it
// into the flag word.
constexpr unsigned TextToVariable = 6;

// 4 + 4 x (UTF-8 length) bytes: the count of UTF-16 units, then each unit as a u32.
void fillCharacterBlock(BlockWriter& writer, const std::string& text)
{
    // Units are counted after the conversion to UTF-16, so a character outside the basic plane
    // counts as two. One such character takes 4 bytes in UTF-8: the caller allocates 4 + 16 = 20
    // bytes and 4 + 8 = 12 are written. UTF-16 never needs more units than UTF-8 needs bytes, so
    // the block is always large enough.
    const QString units = QString::fromStdString(text);
    writer.writeUInt32(uint32_t(units.size()));
    for (const QChar unit : units)
        writer.writeUInt32(unit.unicode());
}

} // namespace

// Returns the slot of the block that holds this font file, creating it on first use. The key is
// computed from the bytes and not from a name or URL, so two nodes that reach the same file by
// different routes share one block.
uint32_t RecordWriter::fontBlockFor(const char* data, uint64_t size)
{
    const uint32_t key = murmurHash3x86_32(data, size_t(size), 0);
    const auto known = m_embedded.fontBlocks.find(key);
    if (known != m_embedded.fontBlocks.end())
        return known->second;
    // The 8 extra bytes hold the key and the size, which come before the file; writeText relies on
    // this layout when it takes a stored block apart.
    const DataBlockBuilder::Block block = m_builder.allocateBlock(size + 8);
    BlockWriter writer(block);
    writer.writeUInt32(key);
    writer.writeUInt32(uint32_t(size));
    writer.writeBytes(data, size_t(size));
    m_embedded.fontBlocks.emplace(key, block.slot);
    return block.slot;
}

// Finds the face for a node in one of two ways: a "fontdata" value that holds a resource is loaded
// into the font database, and anything else is read as a font name. On null an error has already
// been added, so the caller need not report it again.
Font::FontHandle RecordWriter::textFont(CompNodeStruct& node)
{
    // The font: a package resource registered in the font database, or a font name.
    Font::FontDatabase* fonts = m_context.fontDatabase.data();
    const auto fontParameter = node.parameters.find("fontdata");
    // The pointer form of boost::get gives null instead of throwing when the parameter holds
    // another type, such as a plain name.
    const std::shared_ptr<ResourceStruct>* resource =
        fontParameter != node.parameters.end() && fontParameter->second
            ? boost::get<std::shared_ptr<ResourceStruct>>(&fontParameter->second->value)
            : nullptr;
    if (!fonts) {
        m_context.errors.add(
            Errors::ErrorLevel, Errors::ResourceCode,
            tr("No font database: the font of node %1 of graph %2 is left out").arg(node.uid).arg(graphName(node)));
        return nullptr;
    }
    if (!resource || !*resource)
        return namedTextFont(node, QString::fromStdString(m_parameters.readParameter<std::string>(node, "fontdata")));
    if ((*resource)->type != "font") {
        refuseResourceKind(node, **resource, "fontdata", "font");
        return nullptr;
    }
    const ResourceBytes bytes = readResourceBytes(**resource, m_context.uvTile);
    // Empty bytes never reach the database; they end in the same error as data it cannot turn into
    // a font.
    const Font::FontHandle font =
        bytes.bytes.isEmpty() ? nullptr : fonts->addFontFromData((*resource)->url, bytes.bytes);
    if (!font)
        m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                             tr("Cannot read the font of resource %1 (node %2 of graph %3)")
                                 .arg((*resource)->name())
                                 .arg(node.uid)
                                 .arg(graphName(node)));
    return font;
}

// Tries the name as given, then the default face, then an installed family. The first success ends
// the search, and a substitute for a name that was asked for is always reported.
Font::FontHandle RecordWriter::namedTextFont(const CompNodeStruct& node, const QString& name)
{
    const QSharedPointer<Font::FontDatabase>& fonts = m_context.fontDatabase;
    QString family;
    QString style;
    QLMDataControl::FontUtils::splitFontName(name, family, style);
    if (const Font::FontHandle font = QLMDataControl::FontUtils::findFont(fonts, name)) {
        // A family found in another style draws, said once; a name without a style asks for the
        // family's regular face, whatever its style is called.
        const std::optional<Font::FontNames> used = Font::readFontNames(font);
        // A style counts as named when the name carries one of the two separators, "|" or the
        // control character 0x1F. "Sans|Bold" drawn in Regular is therefore reported, while plain
        // "Sans" is not.
        const bool styleNamed = name.contains(QLatin1Char('|')) || name.contains(QChar(0x1F));
        if (styleNamed && used && fonts->families().contains(family) && used->style != style)
            m_context.errors.add(Errors::WarningLevel, Errors::ResourceCode,
                                 tr("Font \"%1\" of node %2 of graph %3 has no style \"%4\": the text is drawn in %5")
                                     .arg(name)
                                     .arg(node.uid)
                                     .arg(graphName(node), style, used->family + QLatin1Char(' ') + used->style));
        return font;
    }
    // A resource URL that found no font is an error and gets no substitute, so this test must stay
    // ahead of the default face.
    if (name.startsWith(QLatin1String("pkg://"))) {
        m_context.errors.add(Errors::ErrorLevel, Errors::ResourceCode,
                             tr("The font resource %1 of node %2 of graph %3 does not exist")
                                 .arg(name)
                                 .arg(node.uid)
                                 .arg(graphName(node)));
        return nullptr;
    }
    // A text without a font, or with one the machine lacks, draws in the default face, else in
    // the first installed family.
    const QString defaultName = QLMDataControl::FontUtils::defaultFontName();
    Font::FontHandle font = QLMDataControl::FontUtils::findFont(fonts, defaultName);
    if (!font) {
        const QStringList families = fonts->families();
        // Taking the smallest name makes the choice independent of the order in which the database
        // lists its families.
        const auto first = std::min_element(families.begin(), families.end());
        if (first != families.end())
            font = fonts->findFont(*first, QStringLiteral("Regular"));
    }
    const std::optional<Font::FontNames> used = Font::readFontNames(font);
    if (!font || !used) {
        m_context.errors.add(
            Errors::ErrorLevel, Errors::ResourceCode,
            tr("No font is installed to draw the text of node %1 of graph %2").arg(node.uid).arg(graphName(node)));
        return nullptr;
    }
    const QString usedName = used->family + QLatin1Char(' ') + used->style;
    // An empty name that ends in the default face itself stays silent, since nothing was replaced.
    if (!name.isEmpty())
        m_context.errors.add(Errors::WarningLevel, Errors::ResourceCode,
                             tr("Font \"%1\" of node %2 of graph %3 is not installed: the text is drawn in %4")
                                 .arg(name)
                                 .arg(node.uid)
                                 .arg(graphName(node), usedName));
    else if (QLMDataControl::FontUtils::joinFontName(used->family, used->style) != defaultName)
        m_context.errors.add(Errors::WarningLevel, Errors::ResourceCode,
                             tr("The default font \"%1\" of node %2 of graph %3 is not installed: the text is drawn "
                                "in %4")
                                 .arg(defaultName)
                                 .arg(node.uid)
                                 .arg(graphName(node), usedName));
    return font;
}

// Builds the text record in two streams: parameter values go to the parameter part as they are
// evaluated, and the static part is written last, because its first word gathers the codes those
// writes return. Without a font the record is still completed, with zeros in its font fields; only
// a dynamic text that reads no input makes it return false.
bool RecordWriter::writeText(CompNodeStruct& node, NodeRecordContext& record)
{
    raiseVersion(5);
    fillNodeSizeContext(node, record, 34);
    BinaryStream& params = record.parameterPart;

    std::string text;
    ParameterEvaluator::Program program;
    // No stream is passed, so nothing reaches the parameter part here: a constant lands in text
    // and a function in program.
    const int textCode = m_parameters.evaluateParameter(node, TextUsual, "text", text, &program);
    uint32_t textMode = 0;
    std::optional<uint32_t> characters;
    uint32_t textInput = 0;
    if (textCode == ParameterEvaluator::ConstantValue) {
        const DataBlockBuilder::Block block = m_builder.allocateBlock(4 + 4 * uint64_t(text.size()));
        BlockWriter writer(block);
        fillCharacterBlock(writer, text);
        characters = block.slot;
    } else if (textCode == ParameterEvaluator::DynamicValue) {
        // The engine reads a dynamic text from one graph input; a function that reads none
        // has nothing to point the record at.
        if (!program || program->inputs.empty())
            return fail(node, tr("its text is a function that reads no graph input"));
        textMode = 2;
        textInput = program->inputs.front();
        // The uid stored in the record is also added to the node's own list.
        node.uidList.push_back(textInput);
    }

    // A node without text draws nothing and needs no font.
    const bool drawsText = textCode == ParameterEvaluator::DynamicValue || !text.empty();
    const Font::FontHandle font = drawsText ? textFont(node) : nullptr;
    uint32_t fontIndex = 0;
    std::optional<uint32_t> fontBlock;
    if (font) {
        fontIndex = uint32_t(Font::fontFaceIndex(font));
        fontBlock = fontBlockFor(Font::fontFileData(font), uint64_t(Font::fontFileSize(font)));
    } else if (node.dataBlob && node.dataBlobSize >= 8) {
        // A text node rebuilt from a compiled assembly carries its font block (key, size, bytes).
        fontIndex = node.importValue;
        // The stored key and size are skipped because fontBlockFor writes them anew: a blob of
        // 1000 bytes gives 992 bytes of font and again a block of 1000.
        fontBlock = fontBlockFor(reinterpret_cast<const char*>(node.dataBlob) + 8, node.dataBlobSize - 8);
    }

    const bool grayscale = node.type == 2;
    // A connected input takes precedence over the parameter of the same name, and code 3 tells the
    // two apart in the flag word.
    const auto colourOrInput = [&](const char* identifier) -> uint32_t {
        if (writeConnectedOrderIndex(node, identifier, params))
            return 3;
        return uint32_t(grayscale ? m_parameters.writeGrayscaleParameter(node, node, TextUsual, identifier, params)
                                  : m_parameters.writeColorParameter(node, node, TextUsual, identifier, params));
    };
    // From here on the order of the calls is the order of the values in the parameter part:
    // background, front colour, matrix, position, font size, alignment. The flag word packs its
    // codes in a different order, so neither can be derived from the other.
    const uint32_t background = colourOrInput("background");
    const uint32_t frontColour = uint32_t(grayscale ? m_parameters.writeGrayscaleParameter(node, node, TextUsual, "frontcolor", params)
                                                    : m_parameters.writeColorParameter(node, node, TextUsual, "frontcolor", params));
    const int matrix = m_parameters.writeParameter<Data::Vec<float, 4>>(node, node, TextUsual, "matrix22", params);
    const int position = m_parameters.writeParameter<Data::Vec<float, 2>>(node, node, TextUsual, "position", params);
    const int fontSize = m_parameters.writeParameter<float>(node, node, TextUsual, "fontsize", params);
    int alignmentValue = 1;
    uint32_t alignment = 1;
    // Code 3 stands for an alignment computed at run time, which is why constants are accepted
    // from 0 to 2 only; a constant of 5 leaves the initial 1 in place.
    if (m_parameters.writeParameter<int>(node, node, TextToVariable, "alignment", params, &alignmentValue) == 2)
        alignment = 3;
    else if (alignmentValue >= 0 && alignmentValue <= 2)
        alignment = uint32_t(alignmentValue);

    // Two bits per code, from the lowest: text mode, background, front colour, position, font
    // size, matrix, then the alignment from bit 12. A constant text over a connected background
    // with alignment 1 and all other codes 0 gives 3 << 2 | 1 << 12 = 4108.
    record.staticPart.writeUInt32(textMode | (background & 3) << 2 | (frontColour & 3) << 4 | uint32_t(position & 3) << 6 |
                                  uint32_t(fontSize & 3) << 8 | uint32_t(matrix & 3) << 10 | alignment << 12);
    record.staticPart.writeUInt32(fontIndex);
    // This field is read according to the text mode: a fix-up to the character block for mode 0,
    // the uid of the graph input for mode 2. A text that is neither constant nor dynamic leaves 0
    // here.
    if (characters)
        record.staticPart.writeFixup(*characters);
    else
        record.staticPart.writeUInt32(textInput);
    if (fontBlock)
        record.staticPart.writeFixup(*fontBlock);
    else
        record.staticPart.writeUInt32(0);
    return true;
}

} // namespace Zelk::Cooker::Detail
