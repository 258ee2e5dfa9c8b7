// TcpDriver: the link over one TCP connection (the PPEKK), with the silence probe and XON/XOFF filter.
#pragma once

#include <atomic>
#include <string>

#include "kovlink/LinkDriver.h"

namespace kovlink {

class TcpDriver : public LinkDriver {
  public:
    explicit TcpDriver(std::string name);
    ~TcpDriver() override;

    // The silence waits of a protocol read (3000 ms each); tests shorten them.
    static std::atomic<int> silenceWaitMs;
    // Bound of a connect (the link's read time-out); tests shorten it.
    static std::atomic<int> connectWaitMs;
    // Milliseconds of silence waits that ran out, summed over the process: what the link itself chose
    // to wait, which tests bound where a loaded machine makes the wall clock say nothing.
    static std::atomic<long> silenceWaitedMs;
    // XON/XOFF bytes that may restart one protocol read's wait before it counts as silence.
    static constexpr int kMaxFlowRestarts = 8;

    // "host[:port]" split at the first ':'; an empty or missing port gives "64000".
    static void splitName(const std::string& name, std::string& host, std::string& port);

    void open() override;
    void close() override;
    int writeRaw(const char* data, int length) override;
    unsigned char readOneByte(bool raw, int timeoutMs) override;
    void writeOneByte(unsigned char b) override;
    void interrupt() override;

    int socketHandle = -1;

  protected:
    void writeChecked(const std::string& bytes, unsigned char check) override;
    void beginAttempt(Operation op) override;
    unsigned char readReply() override { return readOneByte(false, 0); }
    unsigned char readBlockByte() override { return readOneByte(true, 0); }
    void readBlockBytes(char* into, std::size_t count) override;
    void exchangeEndedCleanly() override;

  private:
    void sendAll(const char* data, int length);

    void setReceiveTimeout(int ms);
    // Drops what the peer sent so far: the buffered bytes and those waiting in the socket.
    void discardInput();
    // Waits for bytes when none are buffered (the silence probe as in a protocol read); `probed` says
    // whether this read already asked.
    void fillBuffer(int timeoutMs, bool& probed);

    unsigned char receiveBuffer[4096] = {};
    // The last operation ended cleanly with nothing left over: the next one need not look for late bytes.
    bool inputClean = false;
    // A time-out, probe or flow-control byte met in the running attempt.
    bool sawIrregular = false;
    int receiveTimeoutMs = 0;  // last SO_RCVTIMEO set; 0 = none yet
    std::string sendBuffer;    // a long frame or block being sent; keeps its room between them
    int bufferedCount = 0;
    int readIndex = 0;
};

}  // namespace kovlink
