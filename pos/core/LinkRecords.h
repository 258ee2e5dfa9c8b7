// The main form's records of the bridge's answers: the last document information and device status.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pos::core {

// The last document information read from info.txt. Texts keep at most their field's width less the
// terminating zero; longer tokens are cut.
struct DocInfo {
    static constexpr std::size_t kUidField = 40;
    static constexpr std::size_t kOkpField = 50;
    static constexpr std::size_t kUniqueNumberField = 16;
    static constexpr std::size_t kDateField = 12;
    static constexpr std::size_t kTimeField = 10;

    std::int32_t code = 0;
    std::string uid;
    std::string okp;
    std::string unique_number;
    std::int32_t number = 0;
    std::int32_t number_read = 0;
    std::int32_t closing_number = 0;
    std::array<double, 9> amounts{};
    std::string date;
    std::string time;
};

// The status word of the last status query and what was read from it.
struct DeviceStatus {
    std::int32_t word = 0;                  // 0: offline or no answer
    std::array<std::uint8_t, 13> flags{};   // bits 15, 14, ..., 3 of the word
    std::array<std::uint8_t, 3> markers{};  // 'F', 'S', 0xAA when the bridge answered

    // The flag of bit 15..3.
    std::uint8_t flag(int bit) const { return bit >= 3 && bit <= 15 ? flags[15 - bit] : 0; }
};

}  // namespace pos::core
