/*
 * Builds a root graph in memory, writes it to bytes with the assembly writer and parses those
 * bytes again for inspection. A test adds nodes, connections, parameters and outputs, calls
 * write(), then looks either at a node's own record stream or at the definition that readBack()
 * returns. The add functions return references to heap objects, so a node stays valid while the
 * graph grows. The format level and the list of referenced inputs are shared by the parameter
 * evaluator and the writer, so a test that writes several graphs has to clear the level between
 * them.
 */
#pragma once

// Small cooked graphs built by hand for the back-end tests, written with the real writer and
// read back with the engine-side reader.

#include "cooker/CookContext.h"
#include "cooker/parameters/ParameterEvaluator.h"
#include "cooker/structures/Structures.h"
#include "cooker/writers/AssemblyWriter.h"
#include "cooker/writers/DataBlockBuilder.h"
#include "package/nodes/DataDescAccessor.h"
#include "package/nodes/Filters.h"
#include "package/io/assembly/AssemblyReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace WriterTest {

// The cooker's names the graphs here are built of.
using Zelk::Cooker::CookContext;
using Zelk::Cooker::Errors;
using Zelk::Cooker::Detail::AssemblyWriter;
using Zelk::Cooker::Detail::CompNodeStruct;
using Zelk::Cooker::Detail::Connection;
using Zelk::Cooker::Detail::DataBlockBuilder;
using Zelk::Cooker::Detail::GraphOutputStruct;
using Zelk::Cooker::Detail::GraphStruct;
using Zelk::Cooker::Detail::InheritedParamValue;
using Zelk::Cooker::Detail::InheritedValueMap;
using Zelk::Cooker::Detail::OutputNodeEntry;
using Zelk::Cooker::Detail::ParameterEvaluator;
using Zelk::Cooker::Detail::ParamInputStruct;
using Zelk::Cooker::Detail::ParamStruct;
using Zelk::Data::Vec;

class AssemblyWriterFixture : public ::testing::Test
{
protected:
    static constexpr uint32_t Color = 1;
    static constexpr uint32_t Grayscale = 2;

    // Declared first because the members below are initialised from it, in declaration order.
    Zelk::QLMDataControl::DataDescAccessor* descriptions = Zelk::QLMDataControl::DataDescAccessor::instance();
    CookContext context{CookContext::OptionDeterministic, descriptions, {}};
    std::unique_ptr<GraphStruct> root = std::make_unique<GraphStruct>(descriptions->getBaseParameters().get());
    std::vector<uint32_t> referencedInputs;
    std::optional<DataBlockBuilder> builder;
    // Empty until something raises it. The evaluator is built with this same object that write()
    // hands to the writer, so it must be declared before the evaluator.
    std::optional<uint32_t> formatVersion;
    ParameterEvaluator evaluator{context, descriptions->getBaseParameters().get(), nullptr, referencedInputs,
                                 formatVersion};
    std::string bytes;
    uint32_t contentId = 0;

    AssemblyWriterFixture() { root->url = QStringLiteral("pkg:///test/graph"); }

    // A filter node of the root graph with resolved inherited values (tiling 3, stretch pixels).
    CompNodeStruct& addFilter(Zelk::QLMData::Desc::FiltersEnum kind, uint32_t uid, uint32_t type,
                              Vec<int, 2> sizeLog2 = {{8, 8}}, unsigned format = 0)
    {
        auto node = boost::intrusive_ptr<CompNodeStruct>(new CompNodeStruct(root->commonParameters));
        node->uid = uid;
        node->kind = CompNodeStruct::FilterNode;
        node->type = type;
        node->graph = root.get();
        node->filter = descriptions->getFilters().getFilter(kind).get();
        // Taken before the push, so it equals the node's position in root->nodes: the first node
        // gets 0. Tests address written nodes by this creation order.
        node->orderIndex = uint32_t(root->nodes.size());
        node->cachedValues = std::make_shared<InheritedValueMap>();
        (*node->cachedValues)["outputsize"].value = sizeLog2;
        (*node->cachedValues)["format"].value = format;
        (*node->cachedValues)["tiling"].value = 3u;
        (*node->cachedValues)["pixelratio"].value = 0u;
        (*node->cachedValues)["randomseed"].value = 0u;
        (*node->cachedValues)["pixelsize"].value = Vec<float, 2>{{1.0f, 1.0f}};
        // A plain pointer for lookup by uid; the counted pointer pushed next is what keeps the
        // node alive.
        root->nodeByUid[uid] = node.get();
        root->nodes.push_back(node);
        return *node;
    }

    // Call it after addFilter, whose preset it replaces; a name that is not preset gets a new
    // entry.
    void setCached(CompNodeStruct& node, const char* name, InheritedParamValue value)
    {
        (*node.cachedValues)[name].value = value;
    }

    // The type code and T are given separately and must agree: the tests here pair 16 with
    // unsigned, 256 with float and 512 with a vector of two floats. Setting the same identifier
    // again replaces the earlier parameter.
    template <class T>
    void setParameter(CompNodeStruct& node, const char* identifier, uint32_t type, T value)
    {
        auto parameter = boost::intrusive_ptr<ParamStruct>(new ParamStruct);
        parameter->owner = &node;
        parameter->desc = node.findParameterDesc(identifier);
        parameter->type = type;
        parameter->value = value;
        node.parameters[identifier] = parameter;
    }

    // The source is recorded both by uid and by pointer, so it has to exist before the node that
    // reads it is connected.
    void connect(CompNodeStruct& node, const char* input, CompNodeStruct& source)
    {
        node.inputs.push_back(Connection{input, source.uid, 0, &source});
    }

    // After connection resolution an output entry names its producer directly.
    OutputNodeEntry& addOutput(CompNodeStruct& node, uint32_t uid, GraphOutputStruct* description = nullptr)
    {
        root->outputNodes.push_back(OutputNodeEntry{&node, int(uid), description});
        return root->outputNodes.back();
    }

    ParamInputStruct& addInput(uint32_t uid, uint32_t engineType, const char* identifier = "input")
    {
        auto input = boost::intrusive_ptr<ParamInputStruct>(new ParamInputStruct);
        input->graph = root.get();
        input->uid = uid;
        input->identifier = identifier;
        input->engineType = engineType;
        root->inputs[uid] = input;
        return *input;
    }

    // The default carries just a type code and a value; unlike a parameter made by setParameter,
    // it gets no owner and no description.
    template <class T>
    void setDefault(ParamInputStruct& input, uint32_t type, T value)
    {
        input.defaultValue = new ParamStruct;
        input.defaultValue->type = type;
        input.defaultValue->value = value;
    }

    // An input bridge standing for the image input `uid`; its record refers to the input.
    CompNodeStruct& addInputBridge(uint32_t uid, uint32_t type)
    {
        // The node takes uid + 1 so that it differs from the input it stands for. That number must
        // be free among the other nodes: a bridge for input 10 occupies node uid 11.
        CompNodeStruct& node = addFilter(Zelk::QLMData::Desc::BITMAP, uid + 1, type);
        node.kind = CompNodeStruct::InputBridge;
        node.bridgeUid = uid;
        return node;
    }

    // Each call makes a new writer, but the format level keeps what an earlier call left in it.
    bool write() { return AssemblyWriter(context, *root, evaluator, referencedInputs, builder, formatVersion).write(bytes, contentId); }

    // The caller keeps offset + 4 within bytes. Copying avoids a misaligned read, since offset
    // need not be a multiple of 4.
    uint32_t wordAt(size_t offset) const
    {
        uint32_t value;
        std::memcpy(&value, bytes.data() + offset, 4);
        return value;
    }

    // The assembly read back; fails the test when the reader refuses it.
    const Dyx::Vuv::LoadedDefinition& readBack()
    {
        // Replacing the list destroys the previous one, so references and block pointers from an
        // earlier readBack() end here. Copy the words out before calling again.
        m_read = std::make_unique<Dyx::Vuv::DefinitionList>();
        Dyx::Vuv::MessageList messages;
        const bool ok = Dyx::Vuv::readAssembly(*m_read, messages, reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size(), 0);
        // The throw ends the test, which an ASSERT could not do here because it needs a function
        // returning void.
        EXPECT_TRUE(ok) << (messages.empty() ? std::string() : messages.entries().front().text);
        if (!ok || m_read->definitions.empty())
            throw std::runtime_error("assembly not readable");
        return *m_read->definitions.front();
    }

    // The words of a node's record as written (references still zero), header word first.
    static std::vector<uint32_t> recordOf(const CompNodeStruct& node)
    {
        // A node without a record stream gives an empty list, so callers index the result with
        // at().
        if (!node.recordStream)
            return {};
        const std::string& data = node.recordStream->bytes();
        std::vector<uint32_t> words(data.size() / 4);
        std::memcpy(words.data(), data.data(), 4 * words.size());
        return words;
    }

    // The bit pattern as a record stores it, for comparing floats exactly: 1.0f gives 0x3F800000.
    static uint32_t floatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    }

    // The diagnostics at level 2.
    std::vector<QString> errorsAtLevel(int level) const
    {
        std::vector<QString> texts;
        for (const Errors::Error& error : context.errors.errors())
            if (error.level == level)
                texts.push_back(error.message);
        return texts;
    }

private:
    std::unique_ptr<Dyx::Vuv::DefinitionList> m_read;
};

} // namespace WriterTest
