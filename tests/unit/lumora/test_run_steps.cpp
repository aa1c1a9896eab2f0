// Steps of the update tool's run on hand-made device lists: the run code the update and
// inventory modes leave behind an earlier initialisation failure, and the configuration
// file name the command line gives.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/lumora_cmdline.h"
#include "core/vem_options.h"
#include "devices/vem_device.h"
#include "messages/vem_messages.h"
#include "readers/vem_readers.h"
#include "run/lumora_run.h"
#include "run/run_state.h"
#include "support.h"

namespace {

// Parses `args` (without the program name); the options stay set until the next parse.
uint32_t Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "lumoran64e");
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    char message[LUMORA_CMDLINE_MESSAGE_SIZE] = {};
    return ParseCommandLine((int)args.size(), argv.data(), message, sizeof(message));
}

uint32_t g_updateCalls = 0;
VEM_STATUS g_updateAnswer = 0;
VEM_STATUS FakeUpdateDevices(VEM_LIST*, const char*) {
    g_updateCalls++;
    return g_updateAnswer;
}

// A run whose device list holds `selected` selected devices of one function each.
class RunMode : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FrontEndCallbacks;
        FrontEndCallbacks.UpdateDevices = FakeUpdateDevices;
        g_updateCalls = 0;
        g_updateAnswer = 0;
        VemClearOptionFlags(0xFFFFFFFF);
        run_ = LUMORA_RUN{};
        VemListInitialize(&run_.Devices);
        VemListInitialize(&run_.Configuration);
    }
    void TearDown() override {
        VemFreeDevicesList(&run_.Devices, false);
        FrontEndCallbacks = saved_;
        VemClearOptionFlags(0xFFFFFFFF);
    }
    void AddDevices(uint32_t selected) {
        for (uint32_t d = 0; d < selected; d++) {
            ASSERT_EQ(_VemAddNewAdapter(&run_.Devices), 0u);
            VEM_DEVICE* device = static_cast<VEM_DEVICE*>(VemListGetItemData(VemListGetTail(&run_.Devices)));
            nodes_.push_back(std::make_unique<BRUN_ADAPTER_NODE>());
            nodes_.back()->Location.Bus = (uint8_t)(d + 1);
            ASSERT_EQ(_VemAddNewFunction(device, nodes_.back().get()), 0u);
            device->CurrentFunction->State = VEM_STATE_SELECTED | VEM_STATE_INITIALIZED | VEM_STATE_NORMAL_MODE;
            _VemPropagateDeviceState(device);
        }
    }

    FRONT_END_CALLBACKS saved_{};
    LUMORA_RUN run_{};
    std::vector<std::unique_ptr<BRUN_ADAPTER_NODE>> nodes_;
};

TEST_F(RunMode, AnEmptyListReportsNoDeviceUnlessInitialisationFailedBefore) {
    struct Case {
        std::vector<std::string> Args;
        VEM_STATUS CodeBefore;
        VEM_STATUS CodeAfter;
    };
    const Case cases[] = {
        {{"-u"}, VEM_STATUS_SUCCESS, VEM_DEVICE_NOT_FOUND},
        {{"-u"}, VEM_DEVICE_ERROR, VEM_DEVICE_ERROR},
        {{"-i"}, VEM_STATUS_SUCCESS, VEM_DEVICE_NOT_FOUND},
        {{"-i"}, VEM_DEVICE_ERROR, VEM_DEVICE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[0] + " after code " + std::to_string(c.CodeBefore));
        ASSERT_EQ(Parse(c.Args), 0u);
        run_.Code = c.CodeBefore;
        EXPECT_TRUE(_LumoraRunMode(&run_));
        EXPECT_EQ(run_.Code, c.CodeAfter);
        EXPECT_EQ(g_updateCalls, 0u);
    }
}

TEST_F(RunMode, UpdateKeepsAnEarlierFailureWhenTheAvailabilityCheckSucceeds) {
    AddDevices(2);
    ASSERT_EQ(Parse({"-u"}), 0u);
    // One device failed to initialise; the two others were updated.
    run_.Code = VEM_DEVICE_ERROR;
    EXPECT_TRUE(_LumoraRunMode(&run_));
    EXPECT_EQ(g_updateCalls, 1u);
    EXPECT_EQ(run_.Code, VEM_DEVICE_ERROR);

    // Without an earlier failure the successful run ends with 0.
    run_.Code = VEM_STATUS_SUCCESS;
    EXPECT_TRUE(_LumoraRunMode(&run_));
    EXPECT_EQ(run_.Code, VEM_STATUS_SUCCESS);

    // A failing update step replaces the code with its folded value.
    g_updateAnswer = VEM_STATUS_NO_MEMORY;
    run_.Code = VEM_DEVICE_ERROR;
    EXPECT_TRUE(_LumoraRunMode(&run_));
    EXPECT_EQ(run_.Code, VEM_UPDATE_ERROR);
}

// ---- The configuration file the command line names -------------------------------------------

class ConfigFileName : public ::testing::Test {
protected:
    void SetUp() override {
        VemListInitialize(&list_);
        ASSERT_EQ(_VemSetArchivePath(""), 0u);
    }
    void TearDown() override { VemListRemoveAllItems(&list_); }

    // A readable configuration file whose path is exactly `length` bytes long.
    std::string WritePackageOfLength(size_t length) {
        std::string path = tmp_.str() + "/";
        path += std::string(length - path.size(), 'c');
        std::ofstream(path) << "CONFIG VERSION: 1.27.0\n"
                               "BEGIN DEVICE\n"
                               "\tDEVICENAME: Card\n"
                               "\tVENDOR: 1E6C\n"
                               "\tDEVICE: 7FFF\n"
                               "\tSUBVENDOR: 1E6C\n"
                               "\tSUBDEVICE: 0001\n"
                               "END DEVICE\n";
        return path;
    }

    lumora_test::TempDir tmp_;
    VEM_LIST list_ = {};
};

TEST_F(ConfigFileName, ANameLongerThanTheBufferIsRefusedNotCut) {
    // A name of the longest length the buffer takes names the file.
    const std::string fits = WritePackageOfLength(VEM_FILE_NAME_SIZE - 1);
    ASSERT_EQ(Parse({"-u", "-c", fits}), 0u);
    ASSERT_EQ(ReadConfigFile(&list_), 0u);
    EXPECT_EQ(VemListGetCount(&list_), 1u);
    VemListRemoveAllItems(&list_);

    // The same name with more bytes behind it is another file: it is not read.
    const std::string longer = fits + "/more";
    ASSERT_EQ(Parse({"-u", "-c", longer}), 0u);
    EXPECT_NE(ReadConfigFile(&list_), 0u);
    EXPECT_EQ(VemListGetCount(&list_), 0u);

    // The rollback file of -r is the -m value, "/" and the rollback name: cut to the buffer,
    // it would name the file above.
    ASSERT_EQ(Parse({"-r", "-m", fits}), 0u);
    EXPECT_NE(ReadConfigFile(&list_), 0u);
    EXPECT_EQ(VemListGetCount(&list_), 0u);
}

}  // namespace
