// The 40-gigabit shared code against the simulated adapter of a simulated host: the admin
// queue on the PF and tools register sets with the firmware behind the rings (versions, the
// NVM words of the factory shadow RAM, time-out, critical error, busy), capability discovery
// of both lists with a list that outgrows its first buffer, the NVM resource held by another
// agent until its hold runs out on virtual time, the part-number string, and the debug-dump
// walk. The same commands also go through a route that does not use the rings (as the base
// driver's pass-through does), where only the descriptor and buffer travel.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/virtual_clock.h"
#include "model/function.h"
#include "model/selk/selk_flash_layout.h"
#include "model/selk/selk_model.h"
#include "support.h"
#include "test_selk_shared_fixture.h"

namespace {

using namespace selktest;

hostsim::Function* g_function = nullptr;
hostsim::VirtualClock* g_clock = nullptr;

KOR_STATUS SimRead(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t* value) {
    return g_function->readRegister(offset, value) ? KOR_SUCCESS : 0xC86A2054;
}
KOR_STATUS SimWrite(KOR_ADAPTER_HANDLE, uint32_t offset, uint32_t value) {
    return g_function->writeRegister(offset, value) ? KOR_SUCCESS : 0xC86A2054;
}
// Delays move the host's virtual clock as well, so that the firmware's hold times run out.
bool SimDelay(uint64_t microseconds) {
    VirtualDelay(microseconds);
    g_clock->advance(microseconds * 1000);
    return true;
}

// The ring memory the fixture hands out is process memory whose address is its bus address;
// the model reaches it only inside the blocks handed out.
class ProcessDma : public hostsim::PhysicalMemory {
public:
    bool read(uint64_t address, void* data, size_t length) override {
        uint8_t* at = Inside(address, length);
        if (at == nullptr) {
            return false;
        }
        memcpy(data, at, length);
        return true;
    }
    bool write(uint64_t address, const void* data, size_t length) override {
        uint8_t* at = Inside(address, length);
        if (at == nullptr) {
            return false;
        }
        memcpy(at, data, length);
        return true;
    }

private:
    static uint8_t* Inside(uint64_t address, size_t length) {
        for (const auto& [block, size] : g_device->dma) {
            const uint64_t start = (uint64_t)(uintptr_t)block;
            if (address >= start && address + length <= start + size) {
                return reinterpret_cast<uint8_t*>((uintptr_t)address);
            }
        }
        return nullptr;
    }
};

nlohmann::json HostDescription() {
    nlohmann::json d = hostsim::Host::preset("default");
    d["settings"]["time_mode"] = "virtual";
    return d;
}

class SelkSim : public SelkShared {
protected:
    void SetUp() override {
        SelkShared::SetUp();
        hostsim::selk::registerSelkModel();
        dir_ = tmp_.str() + "/host";
        hostsim::Host::create(dir_, HostDescription());
        host_ = hostsim::Host::open(dir_);
        host_->setPhysicalMemory(&dma_);
        function_ = host_->function(*hostsim::PciLocation::parse("0000:5e:00.0"));
        ASSERT_NE(function_, nullptr);
        g_function = function_;
        clock_ = std::make_unique<hostsim::VirtualClock>(dir_);
        g_clock = clock_.get();
        _KorOsSpecSetClockSourceForTest(VirtualClockReading, VirtualClockReading, SimDelay);
        adapter->Operations.ReadMacRegister32 = SimRead;
        adapter->Operations.WriteMacRegister32 = SimWrite;
        hw.device_id = 0x1572;
        ASSERT_EQ(selk_init_shared_code(&hw), SELK_SUCCESS);
    }
    void TearDown() override {
        hw.osdep.send_aq_cmd = nullptr;
        if (hw.aq.asq.count != 0 || hw.aq.arq.count != 0) {
            selk_shutdown_adminq(&hw);
        }
        SelkShared::TearDown();
        host_->setPhysicalMemory(nullptr);
        g_function = nullptr;
        g_clock = nullptr;
    }
    void SetKnob(const std::string& knob, int64_t value) {
        function_->update([&](hostsim::FunctionDescription& d) {
            if (value == 0) {
                d.faults.erase(knob);
            } else {
                d.faults[knob] = value;
            }
        });
    }
    hostsim::selk::SelkModel& Model() { return dynamic_cast<hostsim::selk::SelkModel&>(function_->model()); }

    lumora_test::TempDir tmp_;
    std::string dir_;
    std::unique_ptr<hostsim::Host> host_;
    ProcessDma dma_;
    hostsim::Function* function_ = nullptr;
    std::unique_ptr<hostsim::VirtualClock> clock_;
};

// Bring-up on the PF rings: the firmware's versions, the NVM words of the factory shadow RAM
// read through the SRCTL registers under the NVM resource, and the resource free afterwards.
TEST_F(SelkSim, BringUpOnThePfRings) {
    EXPECT_EQ(hw.nvm.sr_size, hostsim::selk::kShadowRamWords);
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    EXPECT_EQ(hw.aq.fw_major, hostsim::selk::kFirmwareMajor);
    EXPECT_EQ(hw.aq.fw_minor, hostsim::selk::kFirmwareMinor);
    EXPECT_EQ(hw.aq.api_major, 1);
    EXPECT_EQ(hw.aq.api_minor, 15);
    EXPECT_EQ(hw.nvm.version, hostsim::selk::kFactoryNvmVersion);
    EXPECT_EQ(hw.nvm.etrack, hostsim::selk::kFactoryEtrack);
    EXPECT_EQ(hw.nvm.oem_version, hostsim::selk::kFactoryOemVersion);
    uint32_t left = 0;
    EXPECT_EQ(Model().firmware().nvmHolder(&left), hostsim::selk::Holder::None);

    uint8_t mac[6] = {};
    EXPECT_EQ(selk_get_mac_addr(&hw, mac), SELK_SUCCESS);
    EXPECT_NE(mac[0] | mac[1] | mac[2] | mac[3] | mac[4] | mac[5], 0);

    char text[32] = {};
    EXPECT_EQ(selk_read_pba_string(&hw, reinterpret_cast<uint8_t*>(text), sizeof(text)), SELK_SUCCESS);
    EXPECT_STREQ(text, hostsim::selk::kFactoryPartNumber);
    EXPECT_EQ(selk_read_pba_string(&hw, reinterpret_cast<uint8_t*>(text), 4), SELK_ERR_PARAM);
}

// The tools register set carries the same bring-up; the firmware's API 2.0 is refused and
// the rings are down afterwards.
TEST_F(SelkSim, ToolsSetAndApiCheck) {
    hw.use_tools_queue = true;
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    uint32_t value = 0;
    ASSERT_TRUE(function_->readRegister(SELK_TOOLS_SQ_LEN, &value));
    EXPECT_EQ(value, 32u | SELK_AQ_LEN_ENABLE);
    EXPECT_EQ(selk_shutdown_adminq(&hw), SELK_SUCCESS);

    hw.use_tools_queue = false;
    SetKnob("api_version", 2 << 16);
    EXPECT_EQ(selk_init_adminq(&hw), SELK_ERR_FW_API_VERSION);
    EXPECT_EQ(hw.aq.asq.count, 0);
    EXPECT_EQ(hw.aq.arq.count, 0);
}

// A firmware that takes commands without answering gives -54 after the send time-out; the
// critical knob gives -66; busy answers give -63 with the code kept; after a resume the
// rings work again.
TEST_F(SelkSim, TimeoutCriticalAndBusy) {
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    uint16_t major = 0;
    SetKnob("fw_no_answer", 1);
    const uint64_t before = ElapsedMs();
    EXPECT_EQ(selk_aq_get_firmware_version(&hw, &major, nullptr, nullptr, nullptr, nullptr, nullptr),
              SELK_ERR_AQ_TIMEOUT);
    EXPECT_GE(ElapsedMs() - before, 500u);
    SetKnob("fw_no_answer", 0);
    selk_resume_aq(&hw);

    SetKnob("aq_critical", 1);
    EXPECT_EQ(selk_aq_get_firmware_version(&hw, &major, nullptr, nullptr, nullptr, nullptr, nullptr),
              SELK_ERR_AQ_CRITICAL);
    EXPECT_EQ(selk_resume_aq(&hw), SELK_SUCCESS);

    SetKnob("fw_busy", 2);
    uint32_t last = 0;
    selk_aq_desc desc;
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_VERSION);
    EXPECT_EQ(selk_asq_send_command_status(&hw, &desc, nullptr, 0, nullptr, &last), SELK_ERR_NOT_READY);
    EXPECT_EQ(last, 12u);
    selk_fill_default_direct_desc(&desc, SELK_AQC_GET_VERSION);
    EXPECT_EQ(selk_asq_send_command(&hw, &desc, nullptr, 0, nullptr), SELK_ERR_NOT_READY);
    EXPECT_EQ(selk_aq_get_firmware_version(&hw, &major, nullptr, nullptr, nullptr, nullptr, nullptr), SELK_SUCCESS);
    EXPECT_EQ(major, hostsim::selk::kFirmwareMajor);
}

// Both capability lists decode; a list that outgrows the first buffer fails with the size it
// needs and decodes once the buffer is that large; NPAR, Vantz and lockdown follow the knobs.
TEST_F(SelkSim, CapabilityDiscovery) {
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    SetKnob("npar", 1);
    SetKnob("vantz_mode", 3);
    SetKnob("fw_lockdown", 2);
    SetKnob("caps_need_more", 40);
    std::vector<uint8_t> buffer(1024);
    uint16_t needed = 0;
    EXPECT_EQ(selk_aq_discover_capabilities(&hw, buffer.data(), (uint16_t)buffer.size(), &needed,
                                            SELK_AQC_LIST_DEV_CAPS, nullptr),
              SELK_ERR_AQ_ERROR);
    EXPECT_GT(needed, 1024);
    EXPECT_EQ(hw.dev_caps.valid_functions, 0u) << "a failed list leaves the record";
    buffer.resize(needed);
    EXPECT_EQ(selk_aq_discover_capabilities(&hw, buffer.data(), needed, &needed, SELK_AQC_LIST_DEV_CAPS, nullptr),
              SELK_SUCCESS);
    EXPECT_EQ(hw.dev_caps.valid_functions, 1u);
    EXPECT_EQ(hw.dev_caps.npar_enable, 1u);
    EXPECT_TRUE(hw.dev_caps.vantz_enable);
    EXPECT_EQ(hw.dev_caps.vantz_mode, 3u);
    EXPECT_TRUE(hw.dev_caps.fw_lockdown_support);
    EXPECT_TRUE(hw.dev_caps.fw_lockdown_status);
    EXPECT_TRUE(hw.dev_caps.sr_iov);
    EXPECT_EQ(hw.dev_caps.rss_table_size, 512u);
    EXPECT_EQ(hw.port_count, 1);

    EXPECT_EQ(selk_aq_discover_capabilities(&hw, buffer.data(), (uint16_t)buffer.size(), &needed,
                                            SELK_AQC_LIST_FUNC_CAPS, nullptr),
              SELK_SUCCESS);
    EXPECT_EQ(hw.func_caps.vf_count, 32u);
    EXPECT_EQ(hw.func_caps.rss_table_size, 64u);
    EXPECT_EQ(hw.func_caps.npar_enable, 0u);
    bool anyLed = false;
    for (bool pin : hw.func_caps.led_pins) {
        anyLed = anyLed || pin;
    }
    EXPECT_TRUE(anyLed);
}

// Another agent holds the NVM resource: the acquisition waits in 10 ms steps until the hold
// runs out on the firmware's clock, then takes it; a release gives it back.
TEST_F(SelkSim, NvmResourceHeldByAnotherAgent) {
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    SetKnob("nvm_lock_held", 300);
    uint64_t timeout = 0;
    EXPECT_EQ(selk_aq_request_resource(&hw, 1, 1, 0, &timeout, nullptr), SELK_ERR_NOT_READY);
    EXPECT_GT(timeout, 0u);
    EXPECT_LE(timeout, 300u);
    const uint64_t before = ElapsedMs();
    EXPECT_EQ(selk_acquire_nvm(&hw, SELK_RESOURCE_WRITE), SELK_SUCCESS);
    EXPECT_GE(ElapsedMs() - before, 200u);
    EXPECT_LT(ElapsedMs() - before, 2000u);
    uint32_t left = 0;
    EXPECT_NE(Model().firmware().nvmHolder(&left), hostsim::selk::Holder::None);
    selk_release_nvm(&hw);
    EXPECT_EQ(Model().firmware().nvmHolder(&left), hostsim::selk::Holder::None);
    // Asking again while this function holds it is refused; the acquisition gives it back
    // and takes it again.
    EXPECT_EQ(selk_acquire_nvm(&hw, SELK_RESOURCE_READ), SELK_SUCCESS);
    EXPECT_EQ(selk_acquire_nvm(&hw, SELK_RESOURCE_READ), SELK_SUCCESS);
    selk_release_nvm(&hw);
}

// The debug dump walks every table of a cluster by next table and next index until the
// cluster ends.
TEST_F(SelkSim, DebugDumpWalk) {
    ASSERT_EQ(selk_init_adminq(&hw), SELK_SUCCESS);
    std::vector<uint8_t> buffer(512);
    for (uint8_t cluster : {(uint8_t)0, (uint8_t)10}) {
        uint8_t table = 0;
        uint32_t index = 0;
        uint32_t total = 0;
        int rounds = 0;
        while (table != 0xFF && rounds < 100) {
            uint16_t size = 0;
            uint8_t nextTable = 0;
            uint32_t nextIndex = 0;
            ASSERT_EQ(selk_aq_debug_dump(&hw, cluster, table, index == 0xFFFFFFFF ? 0 : index, (uint16_t)buffer.size(),
                                         buffer.data(), &size, &nextTable, &nextIndex, nullptr),
                      SELK_SUCCESS);
            EXPECT_LE(size, buffer.size());
            total += size;
            table = nextTable;
            index = nextIndex;
            ++rounds;
        }
        EXPECT_EQ(table, 0xFF);
        EXPECT_EQ(total, 2u * (1000u + 100u * cluster) + 500u);
    }
    uint16_t size = 0;
    EXPECT_EQ(selk_aq_debug_dump(&hw, 11, 0, 0, 512, buffer.data(), &size, nullptr, nullptr, nullptr),
              SELK_ERR_AQ_ERROR);
}

// A route that does not use the rings (what the base driver's pass-through does): the
// descriptor and buffer reach the same firmware, the wrappers and decoders work unchanged
// and the rings stay untouched.
TEST_F(SelkSim, CommandsOffTheRings) {
    static hostsim::selk::SelkModel* model = nullptr;
    model = &Model();
    hw.osdep.send_aq_cmd = [](selk_hw*, selk_aq_desc* desc, void* buffer, uint16_t size, selk_asq_cmd_details*) {
        hostsim::selk::Descriptor d;
        memcpy(d.bytes.data(), desc, 32);
        d.set16(4, size);
        std::vector<uint8_t> data(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
        model->firmware().execute(d, data, hostsim::selk::EventRoute::BaseDriver);
        memcpy(desc, d.bytes.data(), 32);
        if (buffer != nullptr) {
            memcpy(buffer, data.data(), std::min<size_t>(size, data.size()));
        }
        return desc->retval == 0 ? SELK_SUCCESS : SELK_ERR_AQ_ERROR;
    };
    uint16_t major = 0, minor = 0;
    EXPECT_EQ(selk_aq_get_firmware_version(&hw, &major, &minor, nullptr, nullptr, nullptr, nullptr), SELK_SUCCESS);
    EXPECT_EQ(major, hostsim::selk::kFirmwareMajor);
    std::vector<uint8_t> buffer(4096);
    uint16_t needed = 0;
    EXPECT_EQ(selk_aq_discover_capabilities(&hw, buffer.data(), 4096, &needed, SELK_AQC_LIST_FUNC_CAPS, nullptr),
              SELK_SUCCESS);
    EXPECT_EQ(hw.func_caps.valid_functions, 1u);
    uint64_t value = 0;
    EXPECT_EQ(selk_aq_debug_read_register(&hw, SELK_REG_NVM_SIZE, &value, nullptr), SELK_SUCCESS);
    EXPECT_EQ((512u << ((value & 0xFF) >> 5)), hostsim::selk::kShadowRamWords);
    EXPECT_EQ(selk_acquire_nvm(&hw, SELK_RESOURCE_READ), SELK_SUCCESS);
    uint16_t word = 0;
    hw.flags = SELK_HW_FLAG_NVM_BY_AQ;
    EXPECT_EQ(selk_read_nvm_word(&hw, SELK_SR_NVM_VERSION, &word), SELK_SUCCESS);
    EXPECT_EQ(word, hostsim::selk::kFactoryNvmVersion);
    selk_release_nvm(&hw);
    EXPECT_EQ(hw.aq.asq.count, 0);
    EXPECT_TRUE(device.dma.empty());
    hw.osdep.send_aq_cmd = nullptr;
}

}  // namespace
