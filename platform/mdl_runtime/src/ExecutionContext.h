#pragma once
// Execution context: options of an operation and the messages it leaves behind.

#include "mi/Runtime.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace mdlrt {

namespace nl = mi::neuraylib;

struct SourcePosition {
    std::string file;
    mi::Uint32 line = 0;
    mi::Uint32 column = 0;
};

class ExecutionContext final : public mi::base::Interface_implement<nl::IMdl_execution_context> {
public:
    ExecutionContext();

    mi::Size get_messages_count() const override { return m_messages.size(); }
    mi::Size get_error_messages_count() const override { return m_errors.size(); }
    const nl::IMessage* get_message(mi::Size index) const override;
    const nl::IMessage* get_error_message(mi::Size index) const override;
    void clear_messages() override;

    mi::Sint32 set_option(const char* name, bool value) override;
    mi::Sint32 set_option(const char* name, mi::Float32 value) override;
    mi::Sint32 set_option(const char* name, const char* value) override;
    mi::Sint32 set_option(const char* name, const mi::base::IInterface* value) override;
    mi::Sint32 get_option(const char* name, bool& value) const override;
    mi::Sint32 get_option(const char* name, mi::Float32& value) const override;

    // Adds a message; with a position its text reads "file(line,col): text". Messages of
    // severity error or fatal also count as error messages.
    void addMessage(nl::IMessage::Kind kind, mi::base::Message_severity severity, mi::Sint32 code,
                    const std::string& text, const SourcePosition* position = nullptr);
    bool hasErrors() const { return !m_errors.empty(); }
    std::string stringOption(const char* name) const;
    // The option "progress_callback", null when none is set.
    nl::IProgress_callback* progressCallback() const { return m_progress.get(); }

private:
    using Option = std::variant<bool, mi::Float32, std::string>;
    template <class T>
    mi::Sint32 setOption(const char* name, T value);
    template <class T>
    mi::Sint32 getOption(const char* name, T& value) const;

    std::map<std::string, Option> m_options;
    mi::base::Handle<nl::IProgress_callback> m_progress;
    std::vector<mi::base::Handle<const nl::IMessage>> m_messages;
    std::vector<mi::base::Handle<const nl::IMessage>> m_errors;
};

// Fills the context when there is one (callers may pass null).
void report(nl::IMdl_execution_context* context, nl::IMessage::Kind kind, mi::base::Message_severity severity,
            mi::Sint32 code, const std::string& text, const SourcePosition* position = nullptr);

// The context's "progress_callback"; null without a context or that option.
nl::IProgress_callback* progressCallbackOf(nl::IMdl_execution_context* context);

} // namespace mdlrt
