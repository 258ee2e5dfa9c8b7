// ppekk::HostilePeer: a device-side test peer on 127.0.0.1 that plays a script against the link library:
// late, repeated, damaged and endless answers, flow-control storms, a full accept queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ppekk {

// The connection as the script sees it. Every read gives up after a few seconds (or when the peer
// stops), so a script waiting for bytes the library never sends ends instead of hanging the test.
class PeerLink {
  public:
    virtual ~PeerLink() = default;
    // The next byte the library sent.
    virtual unsigned char byte() = 0;
    // The next command frame with its check byte; XON probes and other bytes before it are skipped
    // (probes are counted, and answered with `probeReply` when that is not empty).
    virtual std::string frame() = 0;
    virtual void send(const std::string& bytes) = 0;
    virtual void pause(int ms) = 0;
    // Lets the test go on (see HostilePeer::waitMark).
    virtual void mark() = 0;
    // True once the peer is stopping: endless scripts end on it.
    virtual bool stopping() const = 0;
    std::string probeReply = "\x11";
};

class HostilePeer {
  public:
    using Script = std::function<void(PeerLink&)>;
    // Listens on 127.0.0.1 port 0 and plays `script` on the first connection.
    explicit HostilePeer(Script script);
    ~HostilePeer();  // stops the script (its reads fail) and closes everything
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;

    std::string address() const;  // "127.0.0.1:<port>"
    // Ends the connection now: a library call blocked on it wakes with an error.
    void stop();
    // Waits until the script has called mark() n times; false after timeoutMs.
    bool waitMark(int n, int timeoutMs) const;
    int framesReceived() const;
    int probesReceived() const;
    bool scriptFinished() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A listener whose accept queue is full: a connect to it is neither accepted nor refused.
class FullAcceptQueue {
  public:
    FullAcceptQueue();
    ~FullAcceptQueue();
    FullAcceptQueue(const FullAcceptQueue&) = delete;
    FullAcceptQueue& operator=(const FullAcceptQueue&) = delete;
    std::string address() const;

  private:
    int listenFd_ = -1;
    int fillers_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    uint16_t port_ = 0;
};

}  // namespace ppekk
