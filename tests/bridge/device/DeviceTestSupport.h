// Test helpers of the device client: a temporary program folder, a scripted stand-in for KovlinkDLL's
// exports that records every call, and a clock that only moves when slept on.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bridge/device/DeviceClock.h"
#include "bridge/device/KovlinkTable.h"
#include "platform/ProgramFolder.h"
#include "tests/support/FileBytes.h"

namespace device_test {

using test_support::readFile;
using test_support::writeFile;

// A fresh temporary folder that stands in for the program folder during one test.
class ProgramDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-device-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv(platform::kProgramDirVariable, dir.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(platform::kProgramDirVariable);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string file(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

// Time stands still until someone sleeps; every sleep is recorded.
class FakeClock final : public zelvo::device::DeviceClock {
  public:
    Clock::time_point now() override { return current; }
    void sleep(std::chrono::milliseconds duration) override {
        sleeps.push_back(duration.count());
        current += duration;
    }
    Clock::time_point current{};
    std::vector<long long> sleeps;
};

namespace detail {
inline void put(std::ostream& out, bool v) { out << (v ? '1' : '0'); }
inline void put(std::ostream& out, char v) { out << v; }
inline void put(std::ostream& out, const char* v) { out << (v ? v : "(null)"); }
inline void put(std::ostream& out, void*) { out << "obj"; }
template <typename T>
requires std::is_arithmetic_v<T>
void put(std::ostream& out, T v) { out << v; }
}  // namespace detail

// Installs itself as the export table while it lives. Each call is recorded as "export(arg,...)" with
// chars as characters, texts as they are and result objects as "obj". A call returns the next code
// scripted for its exact text, else for its export name, else 0.
class FakeKovlink {
  public:
    FakeKovlink() {
#define FAKE_RECORD(name) record(table.name, #name);
        QORV_KOVLINK_EXPORTS(FAKE_RECORD)
#undef FAKE_RECORD
        table.createResultObject = [this]() -> void* {
            std::lock_guard guard(lock);
            auto* object = new std::string;
            objects.insert(object);
            return object;
        };
        table.destroyResultObject = [this](void* handle) {
            std::lock_guard guard(lock);
            auto* object = static_cast<std::string*>(handle);
            if (objects.erase(object)) delete object;
        };
        table.getResultObjectLength = [](void* handle) { return static_cast<int>(text(handle).size()); };
        table.getResultObjectString = [](void* handle) { return text(handle).c_str(); };
        auto readVariable = table.getVariableResultObject;
        table.getVariableResultObject = [this, readVariable](int device, const char* code, void* handle) {
            const int rc = readVariable(device, code, handle);
            if (rc == 0) text(handle) = variable(code);
            return rc;
        };
        auto lastParagon = table.getLastParagonResultObject;
        table.getLastParagonResultObject = [this, lastParagon](int device, void* handle) {
            const int rc = lastParagon(device, handle);
            if (rc == 0) text(handle) = answer;
            return rc;
        };
        auto journal = table.getJournalStructU_ResultObject;
        table.getJournalStructU_ResultObject = [this, journal](int device, const char* serial, void* handle) {
            const int rc = journal(device, serial, handle);
            if (rc == 0) text(handle) = answer;
            return rc;
        };
        auto ids = table.getParagonIDs;
        table.getParagonIDs = [this, ids](int device, char type, const char* input, char* buffer, int size) {
            const int rc = ids(device, type, input, buffer, size);
            if (rc == 0 && size > 0) {
                const std::size_t n = std::min(answer.size(), static_cast<std::size_t>(size - 1));
                std::memcpy(buffer, answer.data(), n);
                buffer[n] = '\0';
            }
            return rc;
        };
        zelvo::device::setKovlinkTable(&table);
    }
    ~FakeKovlink() {
        zelvo::device::setKovlinkTable(nullptr);
        for (auto* object : objects) delete object;
    }
    FakeKovlink(const FakeKovlink&) = delete;
    FakeKovlink& operator=(const FakeKovlink&) = delete;

    // Codes for the next calls of `key` (an export name or an exact call text).
    void script(const std::string& key, std::vector<int> codes) {
        std::lock_guard guard(lock);
        auto& queue = scripted[key];
        queue.insert(queue.end(), codes.begin(), codes.end());
    }
    void setVariable(const std::string& code, const std::string& value) {
        std::lock_guard guard(lock);
        variables[code] = value;
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard guard(lock);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    std::vector<std::string> allCalls() {
        std::lock_guard guard(lock);
        return calls;
    }
    std::size_t liveObjects() {
        std::lock_guard guard(lock);
        return objects.size();
    }

    zelvo::device::KovlinkTable table;
    std::string answer;  // text of the result-object and buffer answers besides variables
    // Runs after each call is recorded (a test may change settings between a call and its retry).
    std::function<void(const std::string& call)> afterCall;

  private:
    static std::string& text(void* handle) { return *static_cast<std::string*>(handle); }

    std::string variable(const char* code) {
        std::lock_guard guard(lock);
        auto it = variables.find(code ? code : "");
        return it == variables.end() ? std::string() : it->second;
    }

    template <typename R, typename... A>
    void record(std::function<R(A...)>& slot, const char* name) {
        slot = [this, name](A... arguments) -> R {
            std::ostringstream out;
            out << name << '(';
            std::size_t index = 0;
            ((out << (index++ ? "," : ""), detail::put(out, arguments)), ...);
            out << ')';
            const std::string call = out.str();
            int code = 0;
            {
                std::lock_guard guard(lock);
                calls.push_back(call);
                for (const std::string& key : {call, std::string(name)}) {
                    auto it = scripted.find(key);
                    if (it != scripted.end() && !it->second.empty()) {
                        code = it->second.front();
                        it->second.pop_front();
                        break;
                    }
                }
            }
            if (afterCall) afterCall(call);
            if constexpr (std::is_same_v<R, void>) {
                return;
            } else if constexpr (std::is_same_v<R, int>) {
                return code;
            } else {
                return R{};
            }
        };
    }

    std::mutex lock;
    std::vector<std::string> calls;
    std::map<std::string, std::deque<int>> scripted;
    std::map<std::string, std::string> variables;
    std::set<std::string*> objects;
};

}  // namespace device_test
