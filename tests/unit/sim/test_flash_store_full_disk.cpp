// The flash file of a simulated adapter on a disk that is full: a program that the file system
// cannot back answers false, as a failed write of the chip, also for a chip that asked for the
// shared mapping (no signal), and the chip takes writes again once there is room. The disk is a
// small tmpfs mounted for the test (skipped where the test may not mount one).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "model/flash_store.h"
#include "support.h"

namespace {

void FillDisk(const std::string& path) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<char> block(65536, 'F');
    for (size_t size = block.size(); size > 0; size /= 2) {
        while (fwrite(block.data(), 1, size, f) == size && fflush(f) == 0) {
        }
        clearerr(f);
    }
    fclose(f);
}

TEST(FlashStoreFullDisk, AProgramTheDiskCannotBackFailsAndNothingDies) {
    lumora_test::TempDir tmp;
    const std::string disk = tmp.str() + "/disk";
    std::filesystem::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << strerror(errno) << ")";
    }
    struct Unmount {
        std::string at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    for (bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "through the mapping" : "through the file");
        const std::string path = disk + (mapped ? "/mapped.bin" : "/plain.bin");
        hostsim::FlashStore flash(path, 64 * hostsim::kFlashSector);  // all holes: costs no room
        if (mapped) {
            flash.mapShared();
        }
        FillDisk(disk + "/filler");
        std::vector<uint8_t> page(hostsim::kFlashPage, 0x5A);
        EXPECT_FALSE(flash.program(8 * hostsim::kFlashSector, page.data(), (uint32_t)page.size()));
        EXPECT_FALSE(flash.replace(9 * hostsim::kFlashSector, page.data(), (uint32_t)page.size()));
        std::filesystem::remove(disk + "/filler");
        ASSERT_TRUE(flash.program(8 * hostsim::kFlashSector, page.data(), (uint32_t)page.size()));
        std::vector<uint8_t> back(page.size());
        ASSERT_TRUE(flash.read(8 * hostsim::kFlashSector, back.data(), (uint32_t)back.size()));
        EXPECT_EQ(back, page);
    }
}

}  // namespace
