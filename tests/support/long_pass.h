// Where a long pass runs. A pass over a large memory (every byte of an EEPROM, every page of a
// module), a long sweep (a power cut at every step) or a traffic run of thousands of frames
// whose code the other build runs in a shorter test runs once, in the build where it finds
// most: the sanitizer build for memory faults, the g++ build for a pass that checks values
// only (it finds the same there, many times quicker). A test that makes such a pass names its
// build with one of the macros below as its first statement; in the other build it is
// skipped, and the skip says why.
#pragma once

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORA_SANITIZER_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(LUMORA_SANITIZER_BUILD)
#define LUMORA_SANITIZER_BUILD 1
#endif

namespace lumora_test {

#if defined(LUMORA_SANITIZER_BUILD)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace lumora_test

// The pass checks values: it runs in the g++ build.
#define LUMORA_LONG_PASS_IN_GXX_BUILD(why)                                                      \
    if (::lumora_test::kSanitizerBuild) {                                                       \
        GTEST_SKIP() << "a long pass that checks values runs in the g++ build only: " << (why); \
    }
// The pass is there for memory faults: it runs in the sanitizer build.
#define LUMORA_LONG_PASS_IN_SANITIZER_BUILD(why)                                                     \
    if (!::lumora_test::kSanitizerBuild) {                                                           \
        GTEST_SKIP() << "a long pass for memory faults runs in the sanitizer build only: " << (why); \
    }
