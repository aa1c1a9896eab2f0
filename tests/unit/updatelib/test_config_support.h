// A fixture that reads configuration files written into a temporary working directory and
// keeps the user log of each read.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/vem_config.h"
#include "kor_os.h"
#include "log/vem_log.h"
#include "readers/vem_readers.h"
#include "support.h"

// Copies of the PHY or ID EEPROM records of a list.
inline std::vector<VEM_CONFIG_PHY> Records(const VEM_LIST& records) {
    std::vector<VEM_CONFIG_PHY> out;
    for (VEM_LIST_ITEM* item = VemListGetHead(&records); item != nullptr; item = VemListGetNextItem(item)) {
        out.push_back(*(const VEM_CONFIG_PHY*)VemListGetItemData(item));
    }
    return out;
}

class ConfigFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(KOR_TRACK_ALLOCATIONS)
        allocationsAtStart = KorGetOutstandingAllocations();
#endif
        VemListInitialize(&list);
        workDir = dir.str() + "/";
        ASSERT_EQ(_VemSetArchivePath(workDir.c_str()), 0u);
    }

    void TearDown() override {
        VemFreeConfigDeviceList(&list);
        _VemSetArchivePath("");
        VemCloseLogFile();
#if defined(KOR_TRACK_ALLOCATIONS)
        // Every record, PHY list and list item the reader made is released again.
        EXPECT_EQ(KorGetOutstandingAllocations(), allocationsAtStart);
#endif
    }

    // Creates a small file below the working directory (an image the configuration names).
    std::string Touch(const std::string& name, const std::string& content = "image") const {
        return dir.write(name, content);
    }

    // Reads `text` as the configuration file "package.cfg"; the user log lands in `log`.
    VEM_STATUS Read(const std::string& text) {
        std::string path = dir.write("package.cfg", text);
        return ReadPath(path);
    }

    VEM_STATUS ReadPath(const std::string& path) { return ReadWith(_VemReadConfigFileText, path); }

    // Reads the file at `path` with `reader` (a reader of configuration records); the user log
    // lands in `log`.
    VEM_STATUS ReadWith(VEM_STATUS (*reader)(const char*, VEM_LIST*), const std::string& path) {
        std::string logPath = dir.str() + "/read.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "Info: ");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        EXPECT_EQ(VemOpenLogFile(logPath.c_str()), 0u);
        VEM_STATUS status = reader(path.c_str(), &list);
        VemCloseLogFile();
        log = lumora_test::readFile(logPath);
        return status;
    }

    const VEM_CONFIG_DEVICE& Device(uint32_t index) const {
        return *(const VEM_CONFIG_DEVICE*)VemListGetItemData(VemListGetItemByIndex(&list, index));
    }

    lumora_test::TempDir dir;
    std::string workDir;  // the archive path: the folder and "/"
    VEM_LIST list;
    std::string log;
#if defined(KOR_TRACK_ALLOCATIONS)
    int64_t allocationsAtStart = 0;
#endif
};
