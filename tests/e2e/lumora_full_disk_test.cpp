// The programs on a simulated host whose disk is full: a small tmpfs mounted for the test
// (skipped where the test may not mount one). A host that cannot be made is refused and not
// left half made, and no program dies on the host state a full disk leaves behind (mapped
// state files that the disk cannot back).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;
using lumora_e2e::RunResult;

class FullDisk : public ::testing::Test {
protected:
    // Mounts a tmpfs of `size` (mount's text, "2m") at DIR/disk.
    void Mount(const char* size) {
        disk = tmp.str() + "/disk";
        fs::create_directories(disk);
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", disk.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            GTEST_SKIP() << "cannot mount a tmpfs here (" << strerror(errno) << "); the test needs mount rights";
        }
        mounted = true;
    }
    void TearDown() override {
        if (mounted) {
            umount2(disk.c_str(), MNT_DETACH);
        }
    }
    // Fills what room the disk has left.
    void Fill() {
        const std::string path = disk + "/filler." + std::to_string(fillers++);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(65536, 'F');
        for (size_t size = block.size(); size > 0; size /= 2) {
            while (write(fd, block.data(), size) == (ssize_t)size) {
            }
        }
        close(fd);
    }
    // Runs a program on `host`; it must end by exiting, not by a signal.
    RunResult Run(const char* program, const std::vector<std::string>& arguments, const std::string& host) {
        RunResult r = lumora_e2e::runProgram(program, arguments, lumora_e2e::HostRunOptions(tmp.str(), host));
        EXPECT_EQ(r.signal, 0) << program << " " << arguments[0] << " died: " << r.out << r.err;
        EXPECT_GE(r.exitCode, 0) << program << " " << arguments[0];
        return r;
    }

    lumora_test::TempDir tmp;
    std::string disk;
    bool mounted = false;
    int fillers = 0;
};

TEST_F(FullDisk, AHostThatDoesNotFitIsRefusedAndNotLeftHalfMade) {
    Mount("2m");
    if (!mounted) {
        return;
    }
    const std::string host = disk + "/host";
    RunResult made = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"create", host}, {});
    EXPECT_EQ(made.exitCode, 1) << made.out << made.err;
    EXPECT_NE(made.err.find("No space left on device"), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("no host was made"), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(host));
    RunResult shown = Run(HOSTSIM_PROGRAM_PATH, {"show", host}, host);
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.err.find("does not exist"), std::string::npos) << shown.err;
    Run(LUMORA_PROGRAM_PATH, {"-i", "-l"}, host);
}

// A host whose change counter and clock are holes on a full disk (what a make cut short by an
// older build left): each program refuses the host naming the cause and none dies touching a
// page the disk cannot back; once there is room, the same host serves again.
TEST_F(FullDisk, AHostWhoseMappedStateTheDiskCannotBackIsRefusedWithTheCause) {
    Mount("256m");
    if (!mounted) {
        return;
    }
    const std::string host = disk + "/host";
    RunResult made = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"create", host}, {});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    RunResult set = lumora_e2e::runProgram(HOSTSIM_PROGRAM_PATH, {"set", host, "time_mode", "virtual"}, {});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    Fill();
    for (const char* name : {"/state/changes", "/state/clock"}) {
        const std::string path = host + name;
        fs::remove(path);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 8), 0);
        close(fd);
    }
    Fill();  // the pages the removed files held
    RunResult shown = Run(HOSTSIM_PROGRAM_PATH, {"show", host}, host);
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.err.find("state/changes (No space left on device)"), std::string::npos) << shown.err;
    RunResult inventory = Run(LUMORA_PROGRAM_PATH, {"-i", "-l"}, host);
    EXPECT_NE(inventory.exitCode, 0) << inventory.out;
    EXPECT_NE((inventory.out + inventory.err).find("No space left on device"), std::string::npos)
        << inventory.out << inventory.err;

    for (int i = 0; i < fillers; ++i) {
        fs::remove(disk + "/filler." + std::to_string(i));
    }
    shown = Run(HOSTSIM_PROGRAM_PATH, {"show", host}, host);
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    inventory = Run(LUMORA_PROGRAM_PATH, {"-i", "-l"}, host);
    EXPECT_EQ(inventory.exitCode, 0) << inventory.out << inventory.err;
}

// The backup of an update goes to a folder on a disk too small for the flash copy: the run
// names why the copy failed (the disk's own answer) before it says that the update was not
// taken, and the adapter is not written.
TEST_F(FullDisk, ABackupOnAFullDiskNamesTheCause) {
    Mount("2m");
    if (!mounted) {
        return;
    }
    const std::string host = tmp.str() + "/host";
    ASSERT_EQ(lumora_e2e::MakeHost(host).exitCode, 0);
    const std::string image = tmp.str() + "/new.bin";
    RunResult made =
        Run(HOSTSIM_PROGRAM_PATH,
            {"image", host, "0000:af:00.0", "--etrack", "0x80020000", "--nvm-version", "4.50", "-o", image}, host);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    Run(LUMORA_PROGRAM_PATH, {"-i"}, host);  // the adapter's flash chip is made as it is first read
    const std::string flash = host + "/functions/0000:af:00.0/memory/flash.bin";
    const std::string before = lumora_test::readFile(flash);
    {
        std::ofstream package(disk + "/pkg.cfg");
        package << "CONFIG VERSION: 1.27.0\nBEGIN DEVICE\n\tDEVICENAME: Adapter\n\tVENDOR: 1E6C\n\tDEVICE: 1592\n"
                   "\tSUBVENDOR: 1E6C\n\tSUBDEVICE: 0002\n\tNVM IMAGE: "
                << image << "\nEND DEVICE\n";
    }
    // The backup folder is made in the working folder, which is the small disk.
    RunResult update = lumora_e2e::runProgram(LUMORA_PROGRAM_PATH, {"-u", "-b", "-c", "pkg.cfg", "-l"},
                                              lumora_e2e::HostRunOptions(disk, host));
    EXPECT_NE(update.exitCode, 0) << update.out;
    const size_t cause = update.out.find("could not be written: No space left on device.\n");
    EXPECT_NE(cause, std::string::npos) << update.out;
    EXPECT_LT(cause, update.out.find("Creation of image backup copy failed, update not taken.")) << update.out;
    EXPECT_EQ(update.out.find("Device update successful."), std::string::npos) << update.out;
    EXPECT_TRUE(lumora_test::readFile(flash) == before) << "the adapter was written";
}

}  // namespace
