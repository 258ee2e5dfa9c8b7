// ppekk::Sim: a simulated PPEKK on 127.0.0.1 speaking the link protocol from the device side (test peer).
#pragma once

#include <chrono>
#include <csignal>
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

// A document the PPEKK registered: the commands from its paragon begin on, and how it was closed.
struct Document {
    std::vector<ReceivedCommand> commands;
    bool closedByRepair = false;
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
    // Answers of the variable read by code; "{n}" in the value becomes the number of documents registered
    // so far, so that each document reads with identifiers of its own, "{n:W}" that number padded with
    // zeros to W digits (1-9), and "{s}" the PPEK state: 4 while a document is open, else 1.
    void variable(std::string name, std::string value);
    void refuse(unsigned char code, unsigned char errorByte);        // NAK + error byte
    void refuseVariable(std::string name, unsigned char errorByte);  // NAK + error byte to that read alone
    void silent(unsigned char code);                                 // no reply at all
    void garbage(unsigned char code, std::string bytes);             // these bytes instead of a reply
    void acceptBlocks(unsigned char code);  // after ACK expects data blocks; records them
    void hangUp(unsigned char code);        // closes the connection instead of replying
    void answerProbe(bool on);              // reply XON to an XON probe (default on)
    // Every reply comes this long after its command, as from a slow PPEKK (0: at once).
    void delayAnswers(std::chrono::milliseconds delay);
    // The next `times` commands of this code close the connection instead of answering, after the PPEKK
    // has executed them (`executed`) or without executing them. With `occurrence` n, the first n-1
    // commands of this code are answered as usual and the n-th is the first to lose its answer.
    void loseAnswer(unsigned char code, bool executed, int times = 1, int occurrence = 1);
    // The next `times` commands of this code are executed at once and answered `delayMs` later.
    void delayAnswer(unsigned char code, int delayMs, int times = 1);
    // The read of this variable alone refused for `during` from now, then answered again, as from a PPEKK
    // busy with one register for a while.
    void refuseVariable(std::string name, unsigned char errorByte, std::chrono::milliseconds during);

    // A fault armed at a command: it meets the `occurrence`-th command of `code` received from now on
    // (of the variable read: of that variable's reads alone when `variable` is set), once.
    struct Fault {
        enum class Kind {
            Lose,     // hang up instead of answering
            Delay,    // execute, answer `ms` later
            Refuse,   // NAK with `errorByte`, not executed
            Kill,     // send `signal` to process `pid`, wait until it is gone, then answer (or hang up)
            Down,     // hang up, and take no connection for `ms` (the link down)
            Restart,  // as Down, and the PPEKK starts afresh: its error cleared, an open document kept
                      // or cancelled (`cancelOpen`)
        };
        Kind kind = Kind::Lose;
        unsigned char code = 0;
        std::string variable;
        int occurrence = 1;
        bool executed = true;  // Lose, Kill, Down, Restart: the PPEKK executed the command before
        int ms = 0;
        unsigned char errorByte = 0;
        int pid = 0;
        int signal = SIGKILL;
        bool cancelOpen = false;
    };
    // Arms a fault; `acted` runs on the sim's thread with its number when it strikes. Returns its number.
    int arm(Fault fault, std::function<void(int)> acted = {});
    // Drops the armed faults that have not struck; returns their numbers.
    std::vector<int> disarm();

    // Documents as a PPEKK keeps them. Without a reaction set for its code: paragon begin (0x20) opens a
    // document and paragon end (0x22) closes and registers it; cancel (0x2B) drops it; the repair (0x95)
    // closes and registers an open document. Once `keepDocuments` is on, the PPEKK refuses what its
    // state does not allow: a begin while a document is open and an end without one with 52 (invalid
    // state), a repair without one with 253 and PPEKK error 46 in B51. Without it every end registers.
    // The journal read of a receipt (0x99, its number) answers the commands of that registered document,
    // a line each: the code in two hex digits, then each field after a unit separator 0x1F.
    void keepDocuments(bool on);
    std::vector<Document> registered() const;
    // Keeps the registered documents in this file as a PPEKK keeps them in its storage: documents
    // already in it count for "{n}" (a restarted sim goes on numbering), and each document registered
    // from now on is appended as one line: its number, 1 when closed by the repair, then one field per
    // command (code in hex, each field after a unit separator 0x1F), tab-separated, fields as received.
    void journal(const std::string& path);
    bool documentOpen() const;

    std::vector<ReceivedCommand> commands() const;  // every command received, decoded
    std::vector<std::string> blocksReceived() const;
    int probesReceived() const;
    // Waits until at least n commands were received; false after timeoutMs.
    bool waitForCommands(std::size_t n, int timeoutMs) const;
    // Called on the sim's thread for each command received, after the PPEKK executed it and before it
    // answers (the program prints them; tests stop the bridge at a chosen command).
    void onCommand(std::function<void(const ReceivedCommand&)> callback);
    void clear();
    // Drops the commands, blocks and registered documents kept so far, as a long run must; everything
    // else stays and documents go on numbering.
    void forgetReceived();
    // Answers every command as the PPEKK would again: refusals, silences, hang-ups, bare acknowledgements
    // lost answers, armed faults and a link down are dropped; answers, variables, documents and the record
    // stay.
    void clearFaults();
    // A ready PPEKK keeping documents, with a CHDU, its state in F11 and sixteen tenders named "Platidlo".
    // Document n (0 before the first) reads as uid documentUid(n), okp "OKP-n", unique number
    // documentNumber(n) and transaction "TX-n".
    void readyForReceipts();
    // Document n's identifiers as readyForReceipts answers them.
    static std::string documentUid(std::size_t n);
    static std::string documentNumber(std::size_t n);

    // Listens on the given port instead of port 0 (the ppekk-sim program).
    explicit Sim(uint16_t port);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Decodes a frame (1C dev code fields.. 04 [check]) into device, code and fields.
ReceivedCommand decodeFrame(const std::string& frame);
ReceivedCommand decodeFrame(std::string&& frame);
// One data block 3A L data term check.
std::string makeBlock(const std::string& data, unsigned char terminator);

}  // namespace ppekk
