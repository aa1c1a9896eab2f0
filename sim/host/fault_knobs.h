// The fault knobs a simulated host answers: their names, where they are set (the host or
// one function), what their value means and the values they accept. `hostsim set` checks a
// knob against this table before it writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

enum class KnobPlace { Host, Function };

struct FaultKnob {
    const char* name;
    KnobPlace place;
    const char* meaning;  // "counted" (fails the next N uses), "flag" (fails while non-zero), or what the value is
    int64_t maximum;      // values accepted: 0 .. maximum
};

// The knobs of one place, in table order.
std::vector<const FaultKnob*> faultKnobs(KnobPlace place);
// The knob of that name at that place, or nullptr.
const FaultKnob* findFaultKnob(KnobPlace place, const std::string& name);
// Checks a knob and its value as `hostsim set` takes them; throws HostError naming the
// accepted knobs or values.
int64_t checkedFaultValue(KnobPlace place, const std::string& name, const std::string& value);

}  // namespace hostsim
