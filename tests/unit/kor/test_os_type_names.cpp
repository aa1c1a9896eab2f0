// The names of the OS ids: fifteen characters, "Unknown" for gaps and ids out of range.
#include <gtest/gtest.h>

#include <cstring>

#include "kor_debug.h"

namespace {

TEST(OsTypeName, NamesAreFifteenCharactersAndGapsAreUnknown) {
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "DOS            "},  {15, "FREEBSD64e     "}, {17, "ESXI32         "}, {18, "ESXI64E        "},
        {23, "LINUXPPC64     "}, {25, "COUNT          "}, {28, "SOLARIS_SPARC32"}, {29, "SOLARIS_SPARC64"},
        {0, "Unknown"},          {24, "Unknown"},         {30, "Unknown"},         {0xFFFFFFFF, "Unknown"},
    };
    for (const auto& [id, name] : cases) {
        EXPECT_STREQ(KorGetOsTypeName(id), name) << id;
    }
    for (uint32_t id = 1; id <= 29; ++id) {
        if (id != 24) {
            EXPECT_EQ(strlen(KorGetOsTypeName(id)), 15u) << id;
        }
    }
}

}  // namespace
