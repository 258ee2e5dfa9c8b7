// ppekk::Sim: a simulated PPEKK on 127.0.0.1 speaking the link protocol from the device side (test peer).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ppekk {

struct ReceivedCommand {
    unsigned char device = 0;
    unsigned char code = 0;
    std::vector<std::string> fields;
    std::string frame;  // bytes incl. check byte
};

// Listens on 127.0.0.1 port 0, one client at a time. By default every command is acknowledged (ACK) and
// the variable read (code 0x92) is answered from the variable table (EOT for an unknown code).
class Sim {
  public:
    Sim();
    ~Sim();
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    uint16_t port() const;
    std::string address() const;  // "127.0.0.1:<port>" for openFM

    void answer(unsigned char code, std::string bytes);  // reply with data blocks (empty -> EOT)
    // Answers of the variable read by code; "{n}" in the value becomes the number of paragon ends so far.
    void variable(std::string name, std::string value);
    void refuse(unsigned char code, unsigned char errorByte);  // NAK + error byte
    void silent(unsigned char code);                           // no reply at all
    void garbage(unsigned char code, std::string bytes);       // these bytes instead of a reply
    void acceptBlocks(unsigned char code);                     // after ACK expects data blocks; records them
    void hangUp(unsigned char code);                           // closes the connection instead of replying
    void answerProbe(bool on);                                 // reply XON to an XON probe (default on)

    std::vector<ReceivedCommand> commands() const;  // every command received, decoded
    std::vector<std::string> blocksReceived() const;
    int probesReceived() const;
    // Waits until at least n commands were received; false after timeoutMs.
    bool waitForCommands(std::size_t n, int timeoutMs) const;
    // Called on the sim's thread for each command received (the program prints them).
    void onCommand(std::function<void(const ReceivedCommand&)> callback);
    void clear();
    // The variables of a ready PPEKK with a CHDU that registers every receipt as O-1A2B, number
    // 12345600042, with sixteen tenders named "Platidlo".
    void readyForReceipts();

    // Listens on the given port instead of port 0 (the ppekk-sim program).
    explicit Sim(uint16_t port);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes a frame (1C dev code fields.. 04 [check]) into device, code and fields.
ReceivedCommand decodeFrame(const std::string& frame);
// One data block 3A L data term check.
std::string makeBlock(const std::string& data, unsigned char terminator);

}  // namespace ppekk
