// The update library's platform hooks with behaviour of their own: root check, OS names,
// read-only files, number conversion and the calendar text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "host/host.h"
#include "platform/vem_platform.h"
#include "host_fixture.h"

namespace {

TEST(PlatformHooks, SetFileAttributesMakesTheFileReadOnlyForItsOwner) {
    lumora_test::TempDir dir;
    std::string path = dir.write("backup.bin", "image");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    EXPECT_EQ(_VemSetFileAttributes(path.c_str()), 0u);
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0400u);

    EXPECT_EQ(_VemSetFileAttributes(nullptr), 101u);
    EXPECT_EQ(_VemSetFileAttributes((dir.str() + "/missing.bin").c_str()), 104u);
}

TEST(PlatformHooks, OsNames) {
    EXPECT_STREQ(_VemGetOsName(), "VMware");
    struct {
        uint32_t id;
        const char* name;
    } cases[] = {
        {1, "DOS"},          {4, "Linux x86"},         {10, "Windows Server 2008"},
        {14, "FreeBSD x86"}, {17, "VMware"},           {18, "VMware"},
        {20, "EFI 64e"},     {29, "Solaris Sparc 64"}, {0, "Unknown"},
        {19, "Unknown"},     {21, "Unknown"},          {25, "Unknown"},
        {30, "Unknown"},     {0xFFFFFFFF, "Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(_VemGetOsNameById(c.id), c.name) << c.id;
    }
}

class AdministratorRights : public lumora_test::SimulatedHostTest {
protected:
    void UseHost(uint32_t realUserId) {
        MakeHost({{"settings", {{"real_user_id", realUserId}}}, {"functions", nlohmann::json::array()}},
                 "host" + std::to_string(realUserId));
    }
};

TEST_F(AdministratorRights, RootPassesOthersAreRefused) {
    UseHost(0);
    uint8_t flag = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(_VemCheckAdministratorRights(&flag), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(flag, 0);

    UseHost(1000);
    flag = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(_VemCheckAdministratorRights(&flag), 1u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Administrator privileges are needed to run application.\n");
    EXPECT_EQ(flag, 0);
}

TEST(PlatformHooks, StringToInt64) {
    char* end = nullptr;
    const char* text = "0x1Fzz";
    EXPECT_EQ(_VemStringToInt64(text, &end, 16), 31);
    EXPECT_EQ(end, text + 4);
    EXPECT_EQ(_VemStringToInt64("-12", nullptr, 10), -12);
    EXPECT_EQ(_VemStringToInt64("9223372036854775807", nullptr, 10), INT64_MAX);
    EXPECT_EQ(_VemStringToInt64(nullptr, &end, 10), 0);
}

TEST(PlatformHooks, TimeTextHasTheCalendarForm) {
    char small[VEM_TIME_TEXT_SIZE - 1];
    EXPECT_EQ(_VemGetTimeText(small, sizeof(small)), 101u);
    EXPECT_EQ(_VemGetTimeText(nullptr, VEM_TIME_TEXT_SIZE), 101u);
    char text[VEM_TIME_TEXT_SIZE];
    ASSERT_EQ(_VemGetTimeText(text, sizeof(text)), 0u);
    ASSERT_EQ(strlen(text), 25u);
    EXPECT_EQ(text[24], '\n');
    EXPECT_EQ(text[3], ' ');
    EXPECT_EQ(text[13], ':');
}

TEST(PlatformHooks, ClearVendorInformationZeroesTheRecord) {
    unsigned char record[24];
    memset(record, 0xAB, sizeof(record));
    _VemClearVendorInformation(nullptr, record, 16);
    for (size_t i = 0; i < sizeof(record); i++) {
        EXPECT_EQ(record[i], i < 16 ? 0 : 0xAB) << i;
    }
    _VemClearVendorInformation(nullptr, nullptr, 16);  // nothing to clear
}

}  // namespace
