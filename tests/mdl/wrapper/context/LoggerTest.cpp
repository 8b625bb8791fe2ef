/*
 * Checks how log text reaches the registered delegates by two routes: the SDK's own ILogger
 * interface and the error messages of an execution context. Fake SDK objects supply messages with
 * chosen kinds and severities, and RecordingDelegate keeps what arrives as text, category and
 * severity. Both routes turn SDK severities into the delegates' smaller scale, but not with the
 * same result, so each has its own expected table. The delegate list is checked apart from them,
 * with direct calls to log.
 */
#include "mdl/wrapper/context/MDLLogMgr.h"

#include "tests/mdl/wrapper/RuntimeTestSupport.h"

#include <mi/MdlRuntime.h>

#include <gtest/gtest.h>

namespace Zelk::IRay {
namespace {

using VornikTest::MdlLogEntry;
using VornikTest::RecordingDelegate;

// An SDK message with fixed contents. Interface_implement supplies the reference counting, so
// instances are made with new and held in a Handle.
class FakeMessage : public mi::base::Interface_implement<mi::neuraylib::IMessage>
{
public:
    FakeMessage(Kind kind, mi::base::Message_severity severity, std::string text)
        : kind(kind), severity(severity), text(std::move(text))
    {
    }
    Kind get_kind() const override { return kind; }
    mi::base::Message_severity get_severity() const override { return severity; }
    // The pointer refers to the member string, so it is valid only while the message is alive.
    const char* get_string() const override { return text.c_str(); }
    mi::Sint32 get_code() const override { return 0; }

private:
    Kind kind;
    mi::base::Message_severity severity;
    std::string text;
};

// Error messages only; the other messages must never be read.
class FakeExecutionContext : public mi::base::Interface_implement<mi::neuraylib::IMdl_execution_context>
{
public:
    // Filled directly by the test. Each handle holds one reference, which keeps the message alive
    // while the logger reads it.
    std::vector<mi::base::Handle<FakeMessage>> errors;

    // The count differs from the number of errors on purpose: a logger that used it to walk the
    // plain messages would reach get_message and fail the test.
    mi::Size get_messages_count() const override { return 7; }
    mi::Size get_error_messages_count() const override { return errors.size(); }
    const mi::neuraylib::IMessage* get_message(mi::Size) const override
    {
        ADD_FAILURE() << "plain messages are not logged";
        return nullptr;
    }
    const mi::neuraylib::IMessage* get_error_message(mi::Size index) const override
    {
        // The SDK convention is that the caller releases the returned interface. make_handle_dup
        // adds a reference and extract hands it over, so that release leaves the one in errors
        // untouched. An index past the end gives null.
        return index < errors.size() ? mi::base::make_handle_dup(errors[index].get()).extract() : nullptr;
    }
    void clear_messages() override {}
    mi::Sint32 set_option(const char*, bool) override { return -1; }
    mi::Sint32 set_option(const char*, mi::Float32) override { return -1; }
    mi::Sint32 set_option(const char*, const char*) override { return -1; }
    mi::Sint32 set_option(const char*, const mi::base::IInterface*) override { return -1; }
    mi::Sint32 get_option(const char*, bool&) const override { return -1; }
    mi::Sint32 get_option(const char*, mi::Float32&) const override { return -1; }
};

TEST(MdlLoggerTest, RuntimeMessagesAreMappedAndPrefixed)
{
    LoggerPrivate logger;
    auto first = std::make_shared<RecordingDelegate>();
    auto second = std::make_shared<RecordingDelegate>();
    logger.addDelegate(first);
    logger.addDelegate(second);
    // The interface the SDK would write to; messages sent here are passed on to both delegates.
    mi::base::ILogger* sdk = logger.sdkLogger();
    for (mi::Uint32 level = 0; level <= 6; ++level)
        sdk->message(mi::base::Message_severity(level), "ignored", "abc");
    // One entry for each level that gets through, in sending order: level 0 becomes 2, levels 1
    // and 2 become 1, levels 3, 4 and 6 become 0. The module category "ignored" is replaced by
    // "MDL SDK", and a space is put before the text.
    const std::vector<MdlLogEntry> expected = {
        {" abc", "MDL SDK", 2}, {" abc", "MDL SDK", 1}, {" abc", "MDL SDK", 1}, {" abc", "MDL SDK", 0},
        {" abc", "MDL SDK", 0}, {" abc", "MDL SDK", 0}, // debug (5) is dropped, 6 is information
    };
    EXPECT_EQ(first->entries(), expected);
    EXPECT_EQ(second->entries(), expected);

    // The logger answers its own id and the base id only.
    const mi::base::Handle<mi::base::IInterface> asLogger(sdk->get_interface(mi::base::ILogger::IID()));
    const mi::base::Handle<mi::base::IInterface> asBase(sdk->get_interface(mi::base::IInterface::IID()));
    const mi::base::Handle<mi::base::IInterface> asOther(sdk->get_interface(mi::neuraylib::INeuray::IID()));
    EXPECT_TRUE(asLogger);
    EXPECT_TRUE(asBase);
    EXPECT_FALSE(asOther);
}

// The delegate list keeps duplicates, and one removal takes out one registration.
TEST(MdlLoggerTest, DelegatesAreRemovedOnceEach)
{
    MDLLogMgr logger;
    auto twice = std::make_shared<RecordingDelegate>();
    auto never = std::make_shared<RecordingDelegate>();
    logger.addDelegate(twice);
    logger.addDelegate(twice);
    EXPECT_FALSE(logger.removeDelegate(never));
    EXPECT_TRUE(logger.removeDelegate(twice));
    logger.log("one", nullptr, 0);
    // One registration is left after the first removal, so the line arrives once. The null
    // category is recorded as an empty string.
    EXPECT_EQ(twice->entries(), (std::vector<MdlLogEntry>{{"one", "", 0}}));
    EXPECT_TRUE(logger.removeDelegate(twice));
    EXPECT_FALSE(logger.removeDelegate(twice));
}

TEST(MdlLoggerTest, ExecutionContextErrorsAreLoggedByKind)
{
    LoggerPrivate logger;
    auto recorder = std::make_shared<RecordingDelegate>();
    logger.addDelegate(recorder);
    mi::base::Handle<FakeExecutionContext> context(new FakeExecutionContext);
    const mi::neuraylib::IMessage::Kind kinds[] = {
        mi::neuraylib::IMessage::MSG_COMPILER_CORE,         mi::neuraylib::IMessage::MSG_COMPILER_BACKEND,
        mi::neuraylib::IMessage::MSG_COMPILER_DAG,          mi::neuraylib::IMessage::MSG_COMPILER_ARCHIVE_TOOL,
        mi::neuraylib::IMessage::MSG_IMP_EXP,               mi::neuraylib::IMessage::MSG_INTEGRATION,
    };
    // Kind and severity advance together: error 2, for example, is MSG_COMPILER_DAG at level 2
    // with the text "m(1,2): text 2".
    for (mi::Uint32 level = 0; level <= 5; ++level)
        context->errors.emplace_back(new FakeMessage(kinds[level], mi::base::Message_severity(level),
                                                     "m(1,2): text " + std::to_string(level)));
    logger.logMessages(context.get());
    // The text arrives without an added space, and the category comes from the kind. Level 1
    // becomes 2 here, while the SDK logger above turns it into 1. The errors at levels 4 and 5
    // leave no entry.
    EXPECT_EQ(recorder->entries(), (std::vector<MdlLogEntry>{
                                       {"m(1,2): text 0", "SDK/COMPILER/CORE", 2},
                                       {"m(1,2): text 1", "SDK/COMPILER/BACKEND", 2},
                                       {"m(1,2): text 2", "SDK/COMPILER/DAG", 1},
                                       {"m(1,2): text 3", "SDK/COMPILER/COMPILER/ARCHIVE TOOL", 0},
                                   }));

    // The same context is used again without errors: nothing may be logged, although
    // get_messages_count still answers 7.
    recorder->clear();
    context->errors.clear();
    logger.logMessages(context.get());
    EXPECT_TRUE(recorder->entries().empty());
}

} // namespace
} // namespace Zelk::IRay
