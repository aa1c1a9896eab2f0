// Every family's MAC-type facts, registered before the first test of a program whose code
// under test asks about MAC types (the image library, the update library, the port tool, the
// update tool), as both programs register them at start-up. The facts are data only: they
// change nothing until code asks about a MAC type, and no module is installed with them.
#include <gtest/gtest.h>

#include "kor_adapter_modules.h"

namespace {

class MacTypeFactsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(KorRegisterAdapterMacTypeFacts(), KOR_SUCCESS); }
};

[[maybe_unused]] ::testing::Environment* const kMacTypeFacts =
    ::testing::AddGlobalTestEnvironment(new MacTypeFactsEnvironment);

}  // namespace
