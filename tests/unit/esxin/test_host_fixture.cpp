// The shared simulated-host fixture itself: it selects the host it makes, gives the previous
// host root back, stops the OS layer it started, and fails a test that keeps a block, naming
// where the block was taken.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>

#include "host_fixture.h"
#include "kor_os.h"

namespace {

class SharedHostFixture : public lumora_test::SimulatedHostTest {};

TEST_F(SharedHostFixture, SelectsRestoresAndChecksTheBlocks) {
    const std::string before = SelectedRoot();
    ASSERT_NO_FATAL_FAILURE(StartOs(hostsim::Host::preset("empty")));
    EXPECT_EQ(SelectedRoot(), dir());
    EXPECT_NE(dir(), before);
    EXPECT_TRUE(started_);
    EXPECT_EQ(host().dir(), dir());

    void* kept = KOR_ALLOCATE(24);
    const int keptLine = __LINE__ - 1;
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        TearDown();
    }
    EXPECT_EQ(SelectedRoot(), before);
    EXPECT_FALSE(started_);
#if defined(KOR_TRACK_ALLOCATIONS)
    ASSERT_EQ(failures.size(), 1);
    const std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("test_host_fixture.cpp:" + std::to_string(keptLine) + " (24 bytes)"), std::string::npos)
        << message;
#else
    (void)keptLine;
    EXPECT_EQ(failures.size(), 0);
#endif
    KOR_FREE(kept);
}

}  // namespace
