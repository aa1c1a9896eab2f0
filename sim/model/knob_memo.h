// A value a model works out from several knobs of a function (a cable record, a wire port's
// knobs), kept per thread for the few functions asked for last and worked out again only when
// the function's knob stamp moved: a model asks for such a value on every register access,
// and each knob read on its own costs a look-up.
#pragma once

#include <array>
#include <cstddef>

#include "model/function.h"

namespace hostsim {

template <class Value, size_t kEntries = 4>
class KnobMemo {
public:
    // The value for `function`, from `compute(function)` when none kept stands. A value is kept
    // only when the stamp did not move while it was worked out (a knob read may load the
    // description anew, and the host may change meanwhile).
    template <class Compute>
    Value get(Function& function, Compute compute) {
        const Function::KnobStamp before = function.knobStamp();
        for (Entry& e : entries_) {
            if (e.function == &function && e.stamp == before) {
                return e.value;
            }
        }
        Value value = compute(function);
        const Function::KnobStamp after = function.knobStamp();
        Entry& slot = entries_[next_];
        next_ = (next_ + 1) % kEntries;
        slot.function = &function;
        slot.stamp = after == before ? after : Function::KnobStamp{};
        slot.value = value;
        return value;
    }

private:
    struct Entry {
        const Function* function = nullptr;
        Function::KnobStamp stamp;
        Value value{};
    };
    std::array<Entry, kEntries> entries_{};
    size_t next_ = 0;
};

}  // namespace hostsim
