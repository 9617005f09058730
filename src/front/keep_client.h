// The keep client: before a keep-eligible verb runs, ask the resident daemon
// whether it holds this run's answer; replay a hit, or arm a capture of
// standard output on a miss and offer the captured answer when the run ends
// well. Every failure on the way is silent apart from warm- and fault-lens
// lines: the keep never stops a verb from running and never changes an exit
// status, except that a hit exits with the kept one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace prask {

class EnvMap;
class IoLayer;
struct VerbSpec;

// The answer a miss run owes the daemon, held by RunState.offer from the miss
// until sendKeepOffer takes it.
struct KeepOffer {
    IoLayer* io = nullptr;
    std::string socket_path;
    std::string key;
    uint64_t epoch = 0;                     // from the miss reply
    std::unique_ptr<std::string> capture;   // what RunState.capture appends to while armed
};

// Looks the run up, once the charter is read: one that cannot be parsed ends
// the run with status 2 and its messages, as the verb would. A hit writes the
// kept output under the budget, the recall record, and exits with the kept
// status; a miss, and a hit whose output holds a byte no run writes (a control
// byte other than line feed and tab, outside the links of a run with links
// on) or whose status no run ends with (any but 0 and 2), arms the offer and
// the capture; anything else leaves the run as it was.
//
// Runs that could share a key with a run of another meaning are not looked up:
// those with "--no-config" (it is left out of the arguments), ZODE_NO_CONFIG
// on, or ZODE_CHARTER present, since the key does not record the charter.
void lookupKeep(const VerbSpec& verb, std::span<const std::string_view> args, IoLayer& io, const EnvMap& env);

// At the end of a run whose verb returned no error: takes the pending offer,
// detaches the capture and sends the captured answer, unless it is torn or
// the output budget held some of the output back.
// Does nothing when no offer is pending.
void sendKeepOffer();

}  // namespace prask
