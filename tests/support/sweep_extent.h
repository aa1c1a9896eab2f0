// How much of a long sweep a run makes. The test run makes a sample (the boundaries and a few
// points between, chosen to stay within its time budget); a bench script sets the sweep's
// environment variable to "all" and the same test makes every point. One reading of the
// variable for every sweep, so that they all answer the same values.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lumora_test {

// True when the variable `name` asks for the whole sweep ("all"); false when it is unset or
// empty (the sample). Any other value fails the test, so that a mistyped request is not
// taken silently for the sample.
inline bool WholeSweepAsked(const char* name) {
    const char* value = std::getenv(name);
    const std::string asked = value != nullptr ? value : "";
    if (asked == "all") {
        return true;
    }
    if (!asked.empty()) {
        ADD_FAILURE() << name << "=" << asked << ": unset for the sample, \"all\" for the whole sweep";
    }
    return false;
}

}  // namespace lumora_test
