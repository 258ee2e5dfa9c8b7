// Closing and opening the link while other threads are inside calls: nothing is freed under a call, a
// waiting call is woken, and every call ends with a result code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "kovlink/KovlinkDLL.h"
#include "kovlink/Lumor06FMException.h"
#include "kovlink/TcpDriver.h"
#include "tests/support/kovlink_fixture.h"

namespace {

using kovlink_test::KovlinkSimFixture;

// Codes a call may end with while the link comes and goes under it.
bool expectedCode(int rc) {
    return rc == 0 || rc == kovlink::kIoFailure || rc == kovlink::kTimeout || rc == kovlink::kProtocolError ||
           rc == kovlink::kTcpFailure;
}

TEST_F(KovlinkSimFixture, CloseAndOpenRaceSevenCallingThreads) {
    sim->variable("1", "value\r\n");
    sim->answer(0x9F, std::string(600, 'J'));
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> calls{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 7; ++t) {
        callers.emplace_back([&, t] {
            char buffer[64];
            while (!stop) {
                int rc;
                switch (t % 3) {
                    case 0:
                        rc = printJobCancel(1);
                        break;
                    case 1:
                        rc = getVariable(1, "1", buffer, sizeof buffer);
                        break;
                    default: {
                        KovlinkResultObject o = createResultObject();
                        rc = getJournal_ResultObject(1, o);
                        destroyResultObject(o);
                    }
                }
                if (!expectedCode(rc)) ++unexpected;
                ++calls;
            }
        });
    }
    const std::string address = sim->address();
    for (int i = 0; i < 60; ++i) {
        closeFM();
        if (i % 4 == 0) setLogginOn("fmlog.txt");
        if (i % 5 == 0) setRawLogginOn(i % 10 == 0 ? "raw.txt" : "");
        if (i % 5 == 2) seRawLogginOff();
        EXPECT_EQ(openFM(address.c_str()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    for (auto& c : callers) c.join();
    EXPECT_EQ(unexpected, 0);
    EXPECT_GT(calls, 0);
}

TEST_F(KovlinkSimFixture, CloseWakesACallWaitingForTheDevice) {
    kovlink::TcpDriver::silenceWaitMs = 5000;  // the call would wait 10 s without the wake
    sim->silent(0xE0);
    auto call = std::async(std::launch::async, [] { return printJobCancel(1); });
    ASSERT_TRUE(sim->waitForCommands(1, 5000));
    const auto start = std::chrono::steady_clock::now();
    closeFM();
    ASSERT_EQ(call.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(call.get(), kovlink::kIoFailure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The closed link answers further calls at once.
    EXPECT_EQ(printJobCancel(1), kovlink::kIoFailure);
}

}  // namespace
