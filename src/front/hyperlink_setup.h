// The once-per-run hyperlink decision: reads ZODE_HYPERLINK and
// ZODE_HYPERLINK_SCOPE, the run's JSON mode, whether standard output is a
// terminal that announces OSC-8 support, and the variables that reveal an
// editor's integrated terminal; fills RunState.link_config.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "system/hyperlink_config.h"

namespace prask {

class EnvMap;
class IoLayer;

// JSON mode 2 (the arguments hold "--json") means byte-protocol output, which
// is never linked. Runs once, on the main thread, before the verb. Writes
// "prask: note: ignoring ZODE_HYPERLINK=..." for a bad value and, under the
// link lens, the line "link: on · FORMAT" or "link: off · REASON".
void configureHyperlinks(IoLayer& io, const EnvMap& env, uint8_t json_mode);

// The version in `text` as major * 100 + minor, at least `threshold`.
// "3.4" passes 304, "3.3a" reads as 300, "200400" is compared whole; no text
// or an unreadable major number fails.
bool versionAtLeast(std::optional<std::string_view> text, uint32_t threshold);

// Whether the terminal announces OSC-8 support through its variables.
bool terminalSupportsOsc8(const EnvMap& env);

// The template chosen from the environment when ZODE_HYPERLINK names none:
// the editor whose integrated terminal this is, else kitty's file URLs, else
// plain file URLs.
std::string_view detectLinkFormat(const EnvMap& env);

void writeLinkNote(std::string_view value, std::string_view reason);
void writeLinkTraceLine(bool on, std::string_view detail);

}  // namespace prask
