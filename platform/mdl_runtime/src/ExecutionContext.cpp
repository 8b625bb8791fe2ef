/*
 * Keeps the settings of one operation and the messages it produced, for code that sees only the
 * abstract context interface. The constructor fills a table of named options; later writes can
 * change a value but can neither add a name nor change its type. Messages go through report() into
 * addMessage(), which files errors a second time in a list of their own. Nothing here locks, so
 * threads sharing one context must do their own locking.
 */
#include "platform/mdl_runtime/src/ExecutionContext.h"

#include <string_view>

namespace mdlrt {
namespace {

// Not changed once built, so one object can sit in both message lists and with callers.
class Message final : public mi::base::Interface_implement<nl::IMessage> {
public:
    Message(Kind kind, mi::base::Message_severity severity, mi::Sint32 code, std::string text)
        : m_kind(kind), m_severity(severity), m_code(code), m_text(std::move(text)) {}
    Kind get_kind() const override { return m_kind; }
    mi::base::Message_severity get_severity() const override { return m_severity; }
    const char* get_string() const override { return m_text.c_str(); }
    mi::Sint32 get_code() const override { return m_code; }

private:
    Kind m_kind;
    mi::base::Message_severity m_severity;
    mi::Sint32 m_code;
    std::string m_text;
};

// The caller gets a reference of its own and must release it, so the message can outlive
// clear_messages(). An index past the end gives null.
const nl::IMessage* messageAt(const std::vector<mi::base::Handle<const nl::IMessage>>& list, mi::Size index)
{
    return index < list.size() ? mi::base::make_handle_dup(list[index].get()).extract() : nullptr;
}

} // namespace

ExecutionContext::ExecutionContext()
{
    // The value stored here fixes the option's type for good, since setOption() refuses another
    // one. Each option must therefore start out as exactly bool, Float32 or std::string.
    m_options["bundle_resources"] = false;
    m_options["keep_missing_resources"] = false;
    m_options["decode_resource_images"] = true;
    m_options["mdl_meters_per_scene_unit"] = 1.0f;
    m_options["mdl_wavelength_min"] = 380.0f;
    m_options["mdl_wavelength_max"] = 780.0f;
    m_options["internal_space"] = std::string("coordinate_world");
    // When set, bakes evaluate ::base functions by their module bodies instead of their rules:
    // the reference the rules are held to in tests. Off: bakes run the rules.
    m_options["evaluate_base_bodies"] = false;
}

const nl::IMessage* ExecutionContext::get_message(mi::Size index) const { return messageAt(m_messages, index); }
const nl::IMessage* ExecutionContext::get_error_message(mi::Size index) const { return messageAt(m_errors, index); }

void ExecutionContext::clear_messages()
{
    m_messages.clear();
    m_errors.clear();
}

template <class T>
mi::Sint32 ExecutionContext::setOption(const char* name, T value)
{
    // A null name is treated like an unknown one, because a std::string key must not be built from
    // null.
    auto it = name ? m_options.find(name) : m_options.end();
    if (it == m_options.end())
        return -1;
    // Setting "mdl_wavelength_min" to true ends here with -2, and the stored 380 stays.
    if (!std::holds_alternative<T>(it->second))
        return -2;
    it->second = std::move(value);
    return 0;
}

template <class T>
mi::Sint32 ExecutionContext::getOption(const char* name, T& value) const
{
    auto it = name ? m_options.find(name) : m_options.end();
    if (it == m_options.end())
        return -1;
    if (!std::holds_alternative<T>(it->second))
        return -2;
    value = std::get<T>(it->second);
    return 0;
}

mi::Sint32 ExecutionContext::set_option(const char* name, bool value) { return setOption(name, value); }
mi::Sint32 ExecutionContext::set_option(const char* name, mi::Float32 value) { return setOption(name, value); }
mi::Sint32 ExecutionContext::set_option(const char* name, const char* value)
{
    return value ? setOption(name, std::string(value)) : -2;
}
mi::Sint32 ExecutionContext::set_option(const char* name, const mi::base::IInterface* value)
{
    // This option lives in m_progress and not in the table, so get_option() answers -1 for it.
    if (!name || std::string_view(name) != "progress_callback")
        return -1;
    // The callback is called, so the context keeps a handle it may call through.
    mi::base::Handle<nl::IProgress_callback> callback(
        value ? const_cast<mi::base::IInterface*>(value)->get_interface<nl::IProgress_callback>() : nullptr);
    if (value && !callback)
        return -2;
    // A null value gets this far with an empty handle and so removes the callback.
    m_progress = std::move(callback);
    return 0;
}
mi::Sint32 ExecutionContext::get_option(const char* name, bool& value) const { return getOption(name, value); }
mi::Sint32 ExecutionContext::get_option(const char* name, mi::Float32& value) const { return getOption(name, value); }

std::string ExecutionContext::stringOption(const char* name) const
{
    auto it = m_options.find(name);
    return it != m_options.end() && std::holds_alternative<std::string>(it->second) ? std::get<std::string>(it->second)
                                                                                      : std::string();
}

void ExecutionContext::addMessage(nl::IMessage::Kind kind, mi::base::Message_severity severity, mi::Sint32 code,
                                  const std::string& text, const SourcePosition* position)
{
    std::string full = text;
    if (position)
        full = position->file + "(" + std::to_string(position->line) + "," + std::to_string(position->column) + "): " + text;
    mi::base::Handle<const nl::IMessage> message(new Message(kind, severity, code, std::move(full)));
    m_messages.push_back(message);
    // Lower severity values are graver, so this takes fatal along with error.
    if (severity <= mi::base::MESSAGE_SEVERITY_ERROR)
        m_errors.push_back(message);
}

void report(nl::IMdl_execution_context* context, nl::IMessage::Kind kind, mi::base::Message_severity severity,
            mi::Sint32 code, const std::string& text, const SourcePosition* position)
{
    // The cast gives null both for a null context and for another implementation of the interface;
    // the message is then dropped.
    if (auto* ours = dynamic_cast<ExecutionContext*>(context))
        ours->addMessage(kind, severity, code, text, position);
}

nl::IProgress_callback* progressCallbackOf(nl::IMdl_execution_context* context)
{
    // The pointer is borrowed, with no reference added: it holds only as long as the context keeps
    // this callback.
    const auto* ours = dynamic_cast<ExecutionContext*>(context);
    return ours ? ours->progressCallback() : nullptr;
}

} // namespace mdlrt
