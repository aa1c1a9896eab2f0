// The image files of a backup, read from a stand-in source: the EEPROM text keeps every word,
// a word or size that cannot be read fails the backup, and the flash copy is the whole flash
// or a failure, never an empty file counted as success.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backup/vem_backup.h"
#include "images/vem_images.h"
#include "fault_sweep.h"
#include "core/vem_options.h"
#include "log/vem_log.h"
#include "kor_status.h"
#include "messages/vem_messages.h"
#include "support.h"

namespace {

// The stand-in: an EEPROM and a flash in memory, and the failures a test asks for.
struct Source {
    std::vector<uint16_t> eeprom;
    std::vector<uint8_t> flash;
    KOR_STATUS sizeAnswer = 0;
    bool bufferFails = false;
    int failingWord = -1;            // KorReadEeprom16 of this word fails
    uint32_t reportedFlashSize = 0;  // 0: the real size
    KOR_STATUS imageAnswer = 0;      // 0: read; NOT_ENOUGH_SPACE once; NOT_IMPLEMENTED; another: fail
    int failingByte = -1;
    int imageReads = 0;
};

Source& S(void* c) { return *static_cast<Source*>(c); }

KOR_STATUS EepromSize(void* c, uint32_t* words) {
    *words = (uint32_t)S(c).eeprom.size();
    return S(c).sizeAnswer;
}
KOR_STATUS EepromBuffer(void* c, uint32_t offset, uint32_t count, uint16_t* words) {
    if (S(c).bufferFails || offset + count > S(c).eeprom.size()) {
        return 0xC86A0001;
    }
    memcpy(words, S(c).eeprom.data() + offset, count * sizeof(uint16_t));
    return 0;
}
KOR_STATUS EepromWord(void* c, uint32_t offset, uint16_t* word) {
    if ((int)offset == S(c).failingWord || offset >= S(c).eeprom.size()) {
        return 0xC86A0001;
    }
    *word = S(c).eeprom[offset];
    return 0;
}
KOR_STATUS FlashSize(void* c, uint32_t* bytes) {
    *bytes = S(c).reportedFlashSize != 0 ? S(c).reportedFlashSize : (uint32_t)S(c).flash.size();
    return S(c).sizeAnswer;
}
KOR_STATUS FlashImage(void* c, uint8_t* buffer, uint32_t* bytes) {
    Source& s = S(c);
    s.imageReads++;
    if (s.imageAnswer == KOR_NOT_ENOUGH_SPACE && s.imageReads == 1) {
        *bytes = (uint32_t)s.flash.size();
        return KOR_NOT_ENOUGH_SPACE;
    }
    if (s.imageAnswer != 0 && s.imageAnswer != KOR_NOT_ENOUGH_SPACE) {
        return s.imageAnswer;
    }
    if (*bytes < s.flash.size()) {
        return KOR_NOT_ENOUGH_SPACE;
    }
    memcpy(buffer, s.flash.data(), s.flash.size());
    *bytes = (uint32_t)s.flash.size();
    return 0;
}
KOR_STATUS FlashByte(void* c, uint32_t offset, uint8_t* value) {
    if ((int)offset == S(c).failingByte) {
        return 0xC86A0001;
    }
    *value = S(c).flash[offset];
    return 0;
}

class BackupImages : public ::testing::Test {
protected:
    VEM_BACKUP_SOURCE Table() {
        return {&source, EepromSize, EepromBuffer, EepromWord, FlashSize, FlashImage, FlashByte};
    }
    std::string Path(const char* name) { return dir.str() + "/" + name; }
    static std::vector<uint16_t> Words(uint32_t count) {
        std::vector<uint16_t> words(count);
        for (uint32_t i = 0; i < count; i++) {
            words[i] = (uint16_t)(0xA000 + i * 0x11);
        }
        return words;
    }
    static std::string Text(const std::vector<uint16_t>& words) {
        std::string text;
        char item[8];
        for (size_t i = 0; i < words.size(); i++) {
            snprintf(item, sizeof item, "%-4.4X ", (unsigned)words[i]);
            text += item;
            if ((i + 1) % 8 == 0 || i + 1 == words.size()) {
                text += "\n";
            }
        }
        return text;
    }
    static bool ReadOnly(const std::string& path) {
        struct stat st = {};
        return stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0400;
    }

    lumora_test::TempDir dir;
    Source source;
};

TEST_F(BackupImages, EepromTextKeepsEveryWordEightPerLine) {
    for (uint32_t count : {1u, 7u, 8u, 20u}) {
        SCOPED_TRACE(count);
        source = {};
        source.eeprom = Words(count);
        const std::string path = Path(("e" + std::to_string(count) + ".eep").c_str());
        const VEM_BACKUP_SOURCE table = Table();
        ASSERT_EQ(_VemBackupEepromFrom(&table, path.c_str()), 0u);
        EXPECT_EQ(lumora_test::readFile(path), Text(source.eeprom));
        EXPECT_TRUE(ReadOnly(path));
    }
    // Ten words: one full line and the two words left over on a line of their own.
    source = {};
    source.eeprom = Words(10);
    const VEM_BACKUP_SOURCE table = Table();
    ASSERT_EQ(_VemBackupEepromFrom(&table, Path("ten.eep").c_str()), 0u);
    EXPECT_EQ(lumora_test::readFile(Path("ten.eep")), "A000 A011 A022 A033 A044 A055 A066 A077 \nA088 A099 \n");
}

TEST_F(BackupImages, EepromReadWordByWordWhenTheBufferReadFails) {
    source.eeprom = Words(12);
    source.bufferFails = true;
    const VEM_BACKUP_SOURCE table = Table();
    const std::string path = Path("w.eep");
    ASSERT_EQ(_VemBackupEepromFrom(&table, path.c_str()), 0u);
    EXPECT_EQ(lumora_test::readFile(path), Text(source.eeprom));
}

TEST_F(BackupImages, AnEepromThatCannotBeReadWhollyIsAFailedBackup) {
    const struct {
        const char* name;
        KOR_STATUS sizeAnswer;
        uint32_t words;
        int failingWord;
    } cases[] = {
        {"size not readable", 0xC86A0001, 16, -1},
        {"size 0", 0, 0, -1},
        {"word 9 not readable", 0, 16, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source = {};
        source.eeprom = Words(c.words);
        source.sizeAnswer = c.sizeAnswer;
        source.bufferFails = true;
        source.failingWord = c.failingWord;
        const VEM_BACKUP_SOURCE table = Table();
        const std::string path = Path((std::string(c.name) + ".eep").c_str());
        EXPECT_EQ(_VemBackupEepromFrom(&table, path.c_str()), VEM_BACKUP_FAILED);
        EXPECT_EQ(lumora_test::readFile(path), "");
    }
    // A file that cannot be made.
    const VEM_BACKUP_SOURCE table = Table();
    EXPECT_EQ(_VemBackupEepromFrom(&table, Path("missing/x.eep").c_str()), VEM_BACKUP_FAILED);
}

TEST_F(BackupImages, FlashCopyIsTheWholeFlashWhicheverWayItIsRead) {
    const struct {
        const char* name;
        uint32_t reported;  // the size the adapter gives first
        KOR_STATUS answer;
        int reads;  // ReadFlashImage calls
    } cases[] = {
        {"one read", 0, 0, 1},
        {"a larger flash than its size said", 256, KOR_NOT_ENOUGH_SPACE, 2},
        {"byte by byte", 0, KOR_NOT_IMPLEMENTED, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source = {};
        source.flash.resize(1000);
        for (size_t i = 0; i < source.flash.size(); i++) {
            source.flash[i] = (uint8_t)(i * 7 + 3);
        }
        source.reportedFlashSize = c.reported;
        source.imageAnswer = c.answer;
        const VEM_BACKUP_SOURCE table = Table();
        const std::string path = Path((std::string(c.name) + ".bin").c_str());
        ASSERT_EQ(_VemBackupFlashFrom(&table, path.c_str()), 0u);
        const std::string bytes = lumora_test::readFile(path);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), source.flash);
        EXPECT_EQ(source.imageReads, c.reads);
        EXPECT_TRUE(ReadOnly(path));
    }
}

TEST_F(BackupImages, AFlashThatCannotBeReadIsAFailedBackupWithNothingWritten) {
    const struct {
        const char* name;
        KOR_STATUS sizeAnswer;
        KOR_STATUS imageAnswer;
        int failingByte;
        VEM_STATUS expected;
    } cases[] = {
        {"size not readable", 0xC86A0001, 0, -1, VEM_DEVICE_ERROR},
        {"image read fails", 0, 0xC86A0001, -1, VEM_BACKUP_FAILED},
        {"byte 500 not readable", 0, KOR_NOT_IMPLEMENTED, 500, VEM_BACKUP_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source = {};
        source.flash.assign(1000, 0x5A);
        source.sizeAnswer = c.sizeAnswer;
        source.imageAnswer = c.imageAnswer;
        source.failingByte = c.failingByte;
        const VEM_BACKUP_SOURCE table = Table();
        const std::string path = Path((std::string(c.name) + ".bin").c_str());
        EXPECT_EQ(_VemBackupFlashFrom(&table, path.c_str()), c.expected);
        EXPECT_EQ(lumora_test::readFile(path), "");
    }
}

TEST_F(BackupImages, MacTextAndImageKinds) {
    const uint8_t mac[6] = {0x00, 0x1e, 0x6c, 0xab, 0x0c, 0xd1};
    char text[VEM_BACKUP_MAC_TEXT_LENGTH + 1] = {};
    _VemBackupMacText(mac, text, sizeof text);
    EXPECT_STREQ(text, "001E6CAB0CD1");
    VEM_DEVICE device = {};
    EXPECT_EQ(VemBackupImage(nullptr, "x", VEM_BACKUP_KIND_EEPROM), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(VemBackupImage(&device, nullptr, VEM_BACKUP_KIND_EEPROM), VEM_STATUS_BAD_PARAMETER);
    EXPECT_EQ(VemBackupImage(&device, "x", VEM_BACKUP_KIND_EEPROM), VEM_DEVICE_ERROR);
    char folder[VEM_BACKUP_PATH_SIZE] = "left over";
    // Nothing asked for: no backup, and the folder is cleared.
    EXPECT_EQ(_VemBackupSequence(&device, 0x1, folder), 0u);
    EXPECT_STREQ(folder, "");
}

TEST_F(BackupImages, TheBackupBeforeAnUpdateAnswersForEveryDevice) {
    const std::string logPath = Path("tool.log");
    VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
    ASSERT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
    VemSetOptionFlags(VEM_OPTION_BACKUP);
    char folder[VEM_BACKUP_PATH_SIZE] = {};

    // A device in recovery mode is never backed up.
    VEM_DEVICE recovery = {};
    recovery.State = VEM_STATE_RECOVERY_MODE;
    EXPECT_EQ(_VemBackupSequence(&recovery, 0x1, folder), 0u);
    // A device reached over devlink has nothing to copy: success without a folder.
    VEM_FUNCTION devlinkFunction = {};
    devlinkFunction.UsesDevlink = 1;
    VEM_DEVICE devlink = {};
    devlink.CurrentFunction = &devlinkFunction;
    EXPECT_EQ(_VemBackupSequence(&devlink, 0x1, folder), 0u);
    EXPECT_STREQ(folder, "");
    // A device whose adapter cannot be reached fails its backup, and its update is not taken.
    VEM_DEVICE unreachable = {};
    EXPECT_EQ(_VemBackupSequence(&unreachable, 0x1, folder), VEM_DEVICE_ERROR);

    VemClearOptionFlags(VEM_OPTION_BACKUP);
    VemCloseLogFile();
    const std::string log = lumora_test::readFile(logPath);
    const size_t created = log.find("\tBackup images created.\n");
    const size_t failed = log.find("Creation of image backup copy failed, update not taken.\n");
    EXPECT_NE(created, std::string::npos) << log;
    EXPECT_NE(failed, std::string::npos) << log;
    EXPECT_LT(created, failed) << log;
    EXPECT_EQ(log.find("Creating backup images in directory"), std::string::npos) << log;
}

// A disk that fills after `bytes` bytes of any file: the file-size limit of this process,
// its signal ignored, so that a write past it fails (EFBIG) as a full disk's does (ENOSPC).
class FullDiskAfter {
public:
    explicit FullDiskAfter(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDiskAfter() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_ = {};
    void (*previous_)(int) = nullptr;
};

// A backup file the disk cannot hold, whichever writer makes it and wherever the disk fills:
// the copy fails as before, and nothing cut short stands under the backup's name (no file
// when there was none, an older backup whole and read-only when there was), nor any
// temporary file; with room, the same call makes the whole, read-only file.
TEST_F(BackupImages, ACopyTheDiskCannotHoldLeavesNoFileCutShort) {
    source.eeprom = Words(400);  // 2,000 bytes of text
    source.flash.resize(20000);
    for (size_t i = 0; i < source.flash.size(); i++) {
        source.flash[i] = (uint8_t)(i * 3 + 7);
    }
    const VEM_BACKUP_SOURCE table = Table();
    const std::string image(9000, 'I');
    struct Writer {
        const char* name;
        std::function<VEM_STATUS(const std::string&)> write;
        VEM_STATUS failure;
        std::string content;
    };
    const Writer writers[] = {
        {"EEPROM text", [&](const std::string& p) { return _VemBackupEepromFrom(&table, p.c_str()); },
         VEM_BACKUP_FAILED, Text(source.eeprom)},
        {"flash copy", [&](const std::string& p) { return _VemBackupFlashFrom(&table, p.c_str()); }, VEM_BACKUP_FAILED,
         std::string(source.flash.begin(), source.flash.end())},
        {"saved image (ID EEPROM)",
         [&](const std::string& p) { return _VemBackupSaveImage(p.c_str(), image.data(), (uint32_t)image.size()); },
         VEM_STATUS_FILE_ERROR, image},
        {"saved image (netlist, files saved before an update)",
         [&](const std::string& p) { return _VemSaveImage(p.c_str(), image.data(), (uint32_t)image.size()); },
         VEM_STATUS_FILE_ERROR, image},
    };
    for (const Writer& w : writers) {
        for (const bool older : {false, true}) {
            for (const rlim_t room : {(rlim_t)0, (rlim_t)1000, (rlim_t)w.content.size() - 1}) {
                SCOPED_TRACE(std::string(w.name) + (older ? ", over an older backup" : ", new") + ", room " +
                             std::to_string(room));
                lumora_test::TempDir folder;
                const std::string path = folder.str() + "/001E6C000001.bin";
                if (older) {
                    ASSERT_EQ(_VemBackupSaveImage(path.c_str(), "OLDER", 5), 0u);
                }
                {
                    FullDiskAfter full(room);
                    EXPECT_EQ(w.write(path), w.failure);
                }
                std::vector<std::string> names;
                for (const auto& e : std::filesystem::directory_iterator(folder.path())) {
                    names.push_back(e.path().filename().string());
                }
                if (older) {
                    EXPECT_EQ(lumora_test::readFile(path), "OLDER");
                    EXPECT_TRUE(ReadOnly(path));
                    EXPECT_EQ(names, std::vector<std::string>{"001E6C000001.bin"});
                } else {
                    EXPECT_EQ(names, std::vector<std::string>{});
                }
                // With room, the same copy is whole and replaces the older one.
                ASSERT_EQ(w.write(path), 0u);
                EXPECT_EQ(lumora_test::readFile(path), w.content);
                EXPECT_TRUE(ReadOnly(path));
            }
        }
    }
}

#if defined(KOR_TRACK_ALLOCATIONS)
// The N-th allocation of the EEPROM text and the flash copy fails, for every N: each copy is
// then a failure (22), never a success with a short or empty file.
class BackupImagesSweep : public BackupImages, public ::testing::WithParamInterface<bool> {};

TEST_P(BackupImagesSweep, AFailedAllocationIsAFailedCopy) {
    source.eeprom = Words(21);
    source.flash.resize(3000);
    for (size_t i = 0; i < source.flash.size(); i++) {
        source.flash[i] = (uint8_t)(i * 5 + 1);
    }
    source.reportedFlashSize = 1000;  // the flash is larger than its size says: read twice
    source.imageAnswer = KOR_NOT_ENOUGH_SPACE;
    const VEM_BACKUP_SOURCE table = Table();
    const std::string eep = Path("sweep.eep");
    const std::string bin = Path("sweep.bin");
    lumora_test::SweepScenario scenario;
    scenario.prepare = [&] {
        remove(eep.c_str());
        remove(bin.c_str());
        source.imageReads = 0;
    };
    scenario.run = [&]() -> KOR_STATUS {
        const VEM_STATUS text = _VemBackupEepromFrom(&table, eep.c_str());
        EXPECT_EQ(lumora_test::readFile(eep), text == 0 ? Text(source.eeprom) : "");
        const VEM_STATUS flash = _VemBackupFlashFrom(&table, bin.c_str());
        const std::string bytes = lumora_test::readFile(bin);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), flash == 0 ? source.flash : std::vector<uint8_t>());
        for (VEM_STATUS status : {text, flash}) {
            EXPECT_TRUE(status == 0 || status == VEM_BACKUP_FAILED) << status;
        }
        return text != 0 ? text : flash;
    };
    const lumora_test::SweepReport report =
        lumora_test::SweepFaults(*std::make_unique<lumora_test::AllocationFault>(GetParam()), scenario);
    EXPECT_GT(report.statuses.count(VEM_BACKUP_FAILED), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, BackupImagesSweep, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "FromThenOn" : "Once");
});
#endif

}  // namespace
