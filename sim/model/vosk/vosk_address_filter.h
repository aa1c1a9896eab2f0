// The knob that breaks the simulated gigabit MAC's receive-address filter (function knob,
// flag): `no_address_filter` takes every unicast frame, whatever the receive-address entries
// hold, as if RCTL's unicast promiscuous bit were set.
#pragma once

namespace hostsim::vosk {

constexpr const char* kKnobNoAddressFilter = "no_address_filter";

}  // namespace hostsim::vosk
