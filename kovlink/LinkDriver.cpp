#include "kovlink/LinkDriver.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

#include "kovlink/Lumor06FMException.h"

namespace kovlink {

namespace {

// A failure that ends the whole operation: no further attempt, even on a TCP time-out. A retry would
// read what is left of the refused block as the answer to the resent frame.
struct FinalFailure : Lumor06FMException {
    using Lumor06FMException::Lumor06FMException;
};

}  // namespace

std::atomic<std::size_t> LinkDriver::answerLimit{LinkDriver::kAnswerLimit};

unsigned char checkByte(std::string_view bytes) {
    unsigned char x = 0;
    for (char c : bytes) x ^= static_cast<unsigned char>(c);
    return x;
}

LinkDriver::LinkDriver(std::string n) : name(std::move(n)) {}

LinkDriver::~LinkDriver() = default;

void LinkDriver::writeOneByte(unsigned char b) {
    const char c = static_cast<char>(b);
    writeRaw(&c, 1);
}

int LinkDriver::readRaw(char* buf, int count, int timeoutMs) {
    if (timeoutMs == 0) return 0;
    int n = 0;
    while (n < count) {
        try {
            buf[n] = static_cast<char>(readOneByte(false, timeoutMs));
        } catch (const Lumor06FMException& e) {
            if (e.code == kTimeout) break;
            throw;
        }
        ++n;
    }
    return n;
}

void LinkDriver::attemptFailed() const {
    try {
        throw;
    } catch (const FinalFailure& e) {
        throw Lumor06FMException(e.code);
    } catch (const Lumor06FMException& e) {
        if (!isSerial() && e.code == kTimeout) return;
        throw;
    } catch (const std::exception& e) {
        // The serial link reports foreign failures on the console before turning them into a code.
        if (isSerial()) std::fprintf(stderr, "%s\n", e.what());
        throw Lumor06FMException(otherFailureCode());
    } catch (...) {
        throw Lumor06FMException(otherFailureCode());
    }
}

void LinkDriver::sendCommand(const std::string& frame) {
    const unsigned char check = checkByte(frame);
    const bool serial = isSerial();
    int lastError = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            beginAttempt(Operation::Command);
            writeChecked(frame, check);
            const unsigned char reply = readReply();
            if (reply == kACK) {
                if (attempt == 0) exchangeEndedCleanly();
                return;
            }
            if (serial) {
                // Refused or garbled: the next byte is the error byte; try again.
                lastError = readBlockByte();
                continue;
            }
            // The error byte is taken as it is: 0x11 and 0x13 are codes too, not flow control.
            if (reply == kNAK) throw Lumor06FMException(readBlockByte());
            throw Lumor06FMException(kProtocolError);
        } catch (...) {
            attemptFailed();
        }
    }
    throw Lumor06FMException(serial ? lastError : kTimeout);
}

void LinkDriver::sendBlocks(const std::string& data, bool lastEndsWithEtx) {
    const bool serial = isSerial();
    bool clean = true;
    std::string block;
    for (std::size_t offset = 0; offset < data.size(); offset += 256) {
        const std::string_view piece = std::string_view(data).substr(offset, 256);
        const bool last = offset + 256 >= data.size();
        block.clear();
        block.reserve(piece.size() + 3);
        block += static_cast<char>(kBlockStart);
        block += static_cast<char>(piece.size() - 1);
        block += piece;
        block += static_cast<char>(last && lastEndsWithEtx ? kETX : kETB);
        const unsigned char check = checkByte(block);
        bool accepted = false;
        for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
            if (attempt > 0) clean = false;
            try {
                beginAttempt(Operation::Blocks);
                writeChecked(block, check);
                const unsigned char reply = readReply();
                if (reply == kACK) {
                    accepted = true;
                } else if (reply == kETX || reply == kEOT) {
                    return;  // the device ends the transfer
                } else if (serial) {
                    readBlockByte();  // error byte; send the block again
                } else if (reply == kNAK) {
                    throw Lumor06FMException(readBlockByte());
                }
            } catch (...) {
                attemptFailed();
            }
        }
        if (!accepted) throw Lumor06FMException(serial ? kTcpFailure : kTimeout);
    }
    if (clean && !data.empty()) exchangeEndedCleanly();
}

std::string LinkDriver::query(const std::string& frame) {
    std::string answer;
    queryImpl(frame, false, answer);
    return answer;
}

std::string LinkDriver::strictQuery(const std::string& frame) {
    std::string answer;
    queryImpl(frame, true, answer);
    return answer;
}

void LinkDriver::queryImpl(const std::string& frame, bool strict, std::string& answer) {
    const unsigned char check = checkByte(frame);
    const bool serial = isSerial();
    int lastError = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        answer.clear();
        try {
            beginAttempt(strict ? Operation::StrictQuery : Operation::Query);
            irregular = false;
            writeChecked(frame, check);
            std::optional<std::chrono::steady_clock::time_point> firstForeign;
            bool refused = false;
            while (!refused) {
                const unsigned char reply = readReply();
                if (reply == kBlockStart) {
                    receiveBlocks(answer, strict);
                    if (attempt == 0 && !irregular) exchangeEndedCleanly();
                    return;
                }
                if (reply == kEOT) {
                    if (attempt == 0 && !irregular) exchangeEndedCleanly();
                    return;
                }
                if (reply == kNAK) {
                    if (!serial) throw Lumor06FMException(readBlockByte());
                    lastError = readBlockByte();
                    refused = true;
                } else if (!serial || strict) {
                    throw Lumor06FMException(kProtocolError);
                } else {
                    // The lenient serial receiver skips foreign bytes, but not for ever.
                    const auto now = std::chrono::steady_clock::now();
                    if (!firstForeign) firstForeign = now;
                    if (now - *firstForeign > std::chrono::milliseconds(foreignBytesWindowMs()))
                        throw Lumor06FMException(kTimeout);
                }
            }
        } catch (...) {
            attemptFailed();
        }
    }
    answer.clear();
    throw Lumor06FMException(serial ? lastError : kTimeout);
}

void LinkDriver::receiveBlocks(std::string& answer, bool strict) {
    const bool serial = isSerial();
    for (;;) {  // one block after its ':'
        int attempts = 0;
        for (;;) {
            ++attempts;
            // The block's data, terminator and check byte go straight behind the answer so far, in
            // one read; a refused block is cut off again.
            const std::size_t base = answer.size();
            unsigned char l = 0;
            unsigned char terminator = 0;
            unsigned char check = 0;
            try {
                l = readBlockByte();
                answer.resize(base + l + 3u);
                readBlockBytes(answer.data() + base, l + 3u);
                terminator = static_cast<unsigned char>(answer[base + l + 1u]);
                check = static_cast<unsigned char>(answer[base + l + 2u]);
                answer.resize(base + l + 1u);
            } catch (const Lumor06FMException& e) {
                answer.resize(base);
                // A silent TCP peer costs one attempt; the next byte is taken as L again.
                if (serial || e.code != kTimeout) throw;
                irregular = true;
                if (attempts >= 3) throw FinalFailure(kTimeout);
                continue;
            }
            const unsigned char expected = static_cast<unsigned char>(
                kBlockStart ^ l ^ checkByte(std::string_view(answer).substr(base)) ^ terminator);
            if (expected == check && (terminator == kETB || terminator == kETX)) {
                // A peer that sends blocks without end must not fill the memory.
                if (answer.size() > answerLimit.load()) throw FinalFailure(kProtocolError);
                if (terminator == kETB) {
                    writeOneByte(kACK);
                    const unsigned char next = serial && !strict ? skipToBlockOrEot() : readReply();
                    if (next == kBlockStart) break;  // the next block
                    if (next == kEOT) return;
                    throw Lumor06FMException(kProtocolError);
                }
                writeOneByte(kETX);
                return;
            }
            if (expected == check) {
                // A foreign terminator: the strict receiver stops, the lenient one refuses the block.
                if (strict) throw Lumor06FMException(kProtocolError);
                if (serial) {
                    std::fprintf(stderr, "Odpoved na potvrdenie prijatia bloku: %d\n", terminator);
                }
            }
            // Damaged block: refuse it, keeping none of its data; the device repeats it or gives up.
            answer.resize(base);
            irregular = true;
            writeOneByte(kNAK);
            const unsigned char next = readReply();
            if (next == kEOT) return;
            if (next != kBlockStart) throw Lumor06FMException(kProtocolError);
            // Refused three times: the query fails, it is not sent again.
            if (attempts >= 3) throw FinalFailure(serial ? kProtocolError : kTimeout);
        }
    }
}

unsigned char LinkDriver::skipToBlockOrEot() {
    std::optional<std::chrono::steady_clock::time_point> firstForeign;
    for (;;) {
        const unsigned char next = readReply();
        if (next == kBlockStart || next == kEOT) return next;
        const auto now = std::chrono::steady_clock::now();
        if (!firstForeign) firstForeign = now;
        if (now - *firstForeign > std::chrono::milliseconds(foreignBytesWindowMs()))
            throw FinalFailure(kTimeout);
    }
}

}  // namespace kovlink
