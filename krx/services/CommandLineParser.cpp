#include "krx/services/CommandLineParser.h"

#include <cstring>

#include "krx/services/Memory.h"
#include "krx/services/StretchyArray.h"

namespace {

constexpr uint32_t optionNone = 0xFFFFFFFFu;

enum class OptionParseState { Start, AfterKey, BeforeValue, InKey, InValue };

struct OptionParser {
    IKRXMemory* memory = nullptr;
    // The heap that holds text and pairs. Its tables are static data, so the parser can still
    // free them when it unloads after the memory module has withdrawn its interface.
    const KRXAllocator* heap = nullptr;
    char* text = nullptr;                 // stretchy: every key and value, zero-terminated
    KRXOptionPair* pairs = nullptr;       // stretchy
    OptionParseState state = OptionParseState::Start;
    char pendingQuote = 0;
    KRXOptionPair current{optionNone, optionNone};
};

OptionParser& optionParser()
{
    static OptionParser parser;
    return parser;
}

const KRXAllocator* optionHeap(OptionParser& parser)
{
    if (!parser.heap && parser.memory)
        parser.heap = parser.memory->heap;
    return parser.heap;
}

void optionAppendChar(OptionParser& parser, char c)
{
    const KRXAllocator* heap = optionHeap(parser);
    if (!heap)
        return;
    if (void* grown = Zelk::KRX::stretchyAppend(heap, parser.text, 1, &c))
        parser.text = static_cast<char*>(grown);
}

uint32_t optionTextLength(const OptionParser& parser)
{
    return Zelk::KRX::stretchyCount(parser.text);
}

void optionStorePair(OptionParser& parser)
{
    const KRXAllocator* heap = optionHeap(parser);
    if (!heap)
        return;
    if (void* grown = Zelk::KRX::stretchyAppend(heap, parser.pairs, sizeof(KRXOptionPair), &parser.current))
        parser.pairs = static_cast<KRXOptionPair*>(grown);
    parser.current = {optionNone, optionNone};
}

bool optionIsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Handles one character in the current state; false when the character is left for the
// handler of the new state.
bool optionHandle(OptionParser& parser, char c)
{
    switch (parser.state) {
    case OptionParseState::Start:
        if (!optionIsBlank(c)) {
            parser.current.keyOffset = optionTextLength(parser);
            optionAppendChar(parser, c);
            parser.state = OptionParseState::InKey;
        }
        return true;
    case OptionParseState::InKey:
        if (optionIsBlank(c) || c == '=') {
            optionAppendChar(parser, 0);
            parser.state = c == '=' ? OptionParseState::BeforeValue : OptionParseState::AfterKey;
        } else {
            optionAppendChar(parser, c);
        }
        return true;
    case OptionParseState::AfterKey:
        if (c == '=') {
            parser.state = OptionParseState::BeforeValue;
        } else if (!optionIsBlank(c)) {
            parser.current.valueOffset = optionNone;
            optionStorePair(parser);
            parser.state = OptionParseState::Start;
            return false;
        }
        return true;
    case OptionParseState::BeforeValue:
        if (c == '"' || c == '\'') {
            parser.pendingQuote = c;
        } else if (!optionIsBlank(c)) {
            parser.current.valueOffset = optionTextLength(parser);
            optionAppendChar(parser, c);
            parser.state = OptionParseState::InValue;
        }
        return true;
    case OptionParseState::InValue:
        if ((parser.pendingQuote && c == parser.pendingQuote) || optionIsBlank(c)) {
            if (!optionIsBlank(c))
                parser.pendingQuote = 0;
            optionAppendChar(parser, 0);
            optionStorePair(parser);
            parser.state = OptionParseState::Start;
        } else {
            optionAppendChar(parser, c);
        }
        return true;
    }
    return true;
}

void optionParse(int32_t argc, const char* const* argv)
{
    OptionParser& parser = optionParser();
    parser.current = {optionNone, optionNone};
    if (argc < 2 || !argv)
        return;
    for (int32_t i = 1; i < argc; ++i) {
        for (const char* c = argv[i]; c && *c; ++c)
            while (!optionHandle(parser, *c)) {
            }
        if (parser.state == OptionParseState::InKey) {
            optionAppendChar(parser, 0);
            parser.state = OptionParseState::AfterKey;
        } else if (parser.state == OptionParseState::InValue && !parser.pendingQuote) {
            optionAppendChar(parser, 0);
            optionStorePair(parser);
            parser.state = OptionParseState::Start;
        }
    }
    if (parser.current.keyOffset != optionNone) {
        parser.current.valueOffset = optionNone;
        optionStorePair(parser);
    }
}

// The first pair with this key; `needValue` skips pairs without a value.
const KRXOptionPair* optionFind(const char* key, bool needValue)
{
    const OptionParser& parser = optionParser();
    if (!key)
        return nullptr;
    const uint32_t count = Zelk::KRX::stretchyCount(parser.pairs);
    for (uint32_t i = 0; i < count; ++i) {
        const KRXOptionPair& pair = parser.pairs[i];
        if (pair.keyOffset == optionNone || (needValue && pair.valueOffset == optionNone))
            continue;
        if (std::strcmp(parser.text + pair.keyOffset, key) == 0)
            return &pair;
    }
    return nullptr;
}

uint32_t optionHas(const char* key)
{
    return optionFind(key, false) ? 1 : 0;
}

const char* optionValue(const char* key, const char* defaultValue)
{
    const KRXOptionPair* pair = optionFind(key, true);
    return pair ? optionParser().text + pair->valueOffset : defaultValue;
}

int32_t optionClear()
{
    OptionParser& parser = optionParser();
    if (parser.heap) {
        Zelk::KRX::stretchyFree(parser.heap, parser.text, 1);
        Zelk::KRX::stretchyFree(parser.heap, parser.pairs, sizeof(KRXOptionPair));
    }
    parser.heap = nullptr;
    parser.text = nullptr;
    parser.pairs = nullptr;
    parser.state = OptionParseState::Start;
    parser.pendingQuote = 0;
    parser.current = {optionNone, optionNone};
    return 0;
}

constexpr IKRXCommandLineParser optionParserTable = {optionParse, optionHas, optionValue, optionClear};

} // namespace

void krxCommandLineParserModuleEntry(const IKRXComponentManager* manager, uint32_t phase)
{
    if (phase == 0) {
        manager->registerInterface("IKRXCommandLineParser", sizeof(IKRXCommandLineParser), &optionParserTable);
        krxRequest(manager, "IKRXMemory", sizeof(IKRXMemory), &optionParser().memory);
    } else if (phase == 1) {
        manager->unregisterInterface("IKRXCommandLineParser", sizeof(IKRXCommandLineParser));
        // Hosts rarely call clear before exit: give the text and pairs back here.
        optionClear();
        optionParser().memory = nullptr;
    }
}
