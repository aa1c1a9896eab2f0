// A simulated host with the default preset's 100-gigabit adapter, brought up through the device
// list as an update does, and update packages made for it by the simulator's package writer:
// for the firmware-package tests of the dual-bank update (component table, NVM settings). The
// user log is captured.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/vem_options.h"
#include "devices/vem_device_init.h"
#include "host/host.h"
#include "host_fixture.h"
#include "kor_ops_logic.h"
#include "log/vem_log.h"
#include "messages/vem_messages.h"
#include "model/function.h"
#include "model/vexa/vexa_model.h"
#include "model/vexa/vexa_update_package.h"
#include "modules/vem_dual_bank_nvm.h"
#include "test_vexa_device_fixture.h"
#include "vexa_i.h"

namespace packagehost {

class PackageHost : public vexadevice::VexaDeviceHost {
protected:
    // The adapter gets an 8 MB chip (the smallest image an update takes), so that whole
    // images are quick to build and write. The log is open before the device is brought up.
    void Start(vexadevice::Faults faults = {}) {
        faults.emplace("flash_mib", 8);
        ASSERT_NO_FATAL_FAILURE(StartHost(faults));
        logPath_ = tmp_.str() + "/user.log";
        VemSetLogPrefixes("", "Error:   ", "Warning: ", "");
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        ASSERT_EQ(VemOpenLogFile(logPath_.c_str()), 0u);
        ASSERT_NO_FATAL_FAILURE(BringUp());
    }
    void TearDown() override {
        if (device_ != nullptr) {
            _VemReleaseImageHandle(&device_->NvmModule.Image);
        }
        VemCloseLogFile();
        VexaDeviceHost::TearDown();
    }

    hostsim::vexa::VexaModel& Model() { return dynamic_cast<hostsim::vexa::VexaModel&>(Fn().model()); }

    // The package options of the adapter as its factory flash has them.
    hostsim::vexa::UpdateImageOptions Options() { return hostsim::vexa::updateImageOptionsFor(Fn()); }
    // Writes the file and names it as the device's NVM image (the image built before is dropped).
    std::string UsePackage(const std::vector<uint8_t>& bytes, const std::string& name = "package.bin") {
        const std::string path = tmp_.write(name, std::string(bytes.begin(), bytes.end()));
        _VemReleaseImageHandle(&device_->NvmModule.Image);
        snprintf(device_->NvmModule.ImagePath, VEM_PATH_SIZE, "%s", path.c_str());
        return path;
    }
    std::string UseSettings(const std::string& records) {
        const std::string path =
            tmp_.write("settings.txt", "EEPROM MAP FILE VERSION: 2.0.0\nBEGIN OVERWRITE\nBEGIN TLV\n" + records +
                                           "END TLV\nEND OVERWRITE\n");
        snprintf(device_->NvmSettingsFilePath, VEM_PATH_SIZE, "%s", path.c_str());
        return path;
    }
    // The user log since the last call.
    std::string Log() {
        VemCloseLogFile();
        const std::string text = lumora_test::readFile(logPath_);
        VemSetLogFlags(VEM_LOG_FLAG_OPEN_WRITE);
        VemOpenLogFile(logPath_.c_str());
        return text;
    }

    std::string logPath_;
};

}  // namespace packagehost
