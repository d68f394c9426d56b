#pragma once
// The command bodies of the host's desktop services: toasts and web pages,
// the website and checkout addresses, deep links, the legacy outbox, files
// and attachments, power, the clipboard and the elevated helper. Each takes
// what it needs from the invocation and answers it exactly once.

#include "commands.hpp"

namespace ortavo_app::desktop_commands {

using commands::CommandRuntime;
using ortavo::shell::Invocation;

void toast(Invocation& invocation, const CommandRuntime& runtime);
void open_url(Invocation& invocation, const CommandRuntime& runtime);
void api_config(Invocation& invocation, const CommandRuntime& runtime);
void deep_link_take(Invocation& invocation, const CommandRuntime& runtime);
void outbox_take(Invocation& invocation, const CommandRuntime& runtime);
void outbox_migrated(Invocation& invocation, const CommandRuntime& runtime);
void open_website(Invocation& invocation, const CommandRuntime& runtime);
void open_checkout(Invocation& invocation, const CommandRuntime& runtime);
void save_file(Invocation& invocation, const CommandRuntime& runtime);
void save_attachment_file(Invocation& invocation, const CommandRuntime& runtime);
void open_text_file(Invocation& invocation, const CommandRuntime& runtime);
void open_key_file(Invocation& invocation, const CommandRuntime& runtime);
void open_attachment(Invocation& invocation, const CommandRuntime& runtime);
void take_attachment(Invocation& invocation, const CommandRuntime& runtime);
void power_status(Invocation& invocation, const CommandRuntime& runtime);
void clipboard_ephemeral(Invocation& invocation, const CommandRuntime& runtime);
// Answers from the pool for blocking work: the main thread never waits for the prompt or the helper.
void killswitch_elevated(Invocation& invocation, const CommandRuntime& runtime);

}  // namespace ortavo_app::desktop_commands
