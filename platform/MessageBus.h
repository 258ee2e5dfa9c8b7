// MessageBus: registered window messages, window titles and posted messages between the programs of one user.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Environment variable naming the bus folder in place of $XDG_RUNTIME_DIR/zelvo-wm (tests use their own).
inline constexpr const char* kBusDirVariable = "ZELVO_WM_DIR";

// Registered message numbers, as the window system hands them out.
inline constexpr std::uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr std::uint32_t kLastRegisteredMessage = 0xFFFF;

// Asks the receiving program to bring its window up, restored and focused (a second instance does this
// before it ends); the owner's message hook acts on it.
inline constexpr std::uint32_t kActivateMessage = 0x8001;

// Windows-1250 text compared as the window system compares names and titles: without regard to case,
// for ASCII and the Central European letters alike.
unsigned char foldCase(unsigned char c);
std::string foldedCase(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);

// A posted message as it travels: 16 bytes, little-endian message, wParam, lParam and sender handle.
struct WindowMessage {
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
    std::uint32_t sender = 0;

    static constexpr std::size_t kSize = 16;
    std::array<unsigned char, kSize> encode() const;
    static WindowMessage decode(const unsigned char* bytes);

    bool operator==(const WindowMessage&) const = default;
};

// The bus folder cannot be used (missing parent, wrong owner or mode, a symlink, a path too long).
class BusError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One user's bus: the folder that holds the message registry, the endpoints' sockets and their titles.
// Every operation may be called from any thread.
class MessageBus {
  public:
    // $ZELVO_WM_DIR when set and not empty, else $XDG_RUNTIME_DIR/zelvo-wm, else $HOME/.zelvo-wm, else
    // .zelvo-wm in the home folder of this user's password entry; empty when the user has none.
    static std::string defaultFolder();

    // Creates the folder (0700) when missing and checks it: a real folder, owned by this user, closed to
    // everyone else. Throws BusError when it is not; one that cannot be made (or none at all) names the
    // variable that chooses another.
    explicit MessageBus(std::string folder = defaultFolder());

    const std::string& folder() const { return folder_; }

    // The same number for the same name in every process, names compared without regard to case
    // (Windows-1250 letters included). 0 for an empty name, a name longer than 255 bytes or holding a
    // line end or NUL, a full registry, or a registry that cannot be read or written.
    std::uint32_t registerMessage(std::string_view name) const;

    // The handle of a live endpoint with this title (compared without regard to case), or 0. Entries of
    // endpoints that are gone are cleared on the way.
    std::uint32_t findWindow(std::string_view title) const;
    // Whether `handle` is a live endpoint with this title, as findWindow tells it: a window found before
    // is checked again without reading the whole folder.
    bool isWindow(std::uint32_t handle, std::string_view title) const;

    // Sends the record without waiting. False for handle 0, an endpoint that is gone or whose queue is
    // full. The sender field goes as given.
    bool post(std::uint32_t handle, const WindowMessage& record) const;

    // Asks the endpoint to bring its window up: a kActivateMessage record.
    bool activate(std::uint32_t handle) const;

    std::string socketPath(std::uint32_t handle) const;
    std::string titlePath(std::uint32_t handle) const;

  private:
    // The title file of `handle` names `title` and its socket is held; the entries of one whose program
    // is gone are cleared.
    bool titledLive(std::uint32_t handle, std::string_view title) const;

    std::string folder_;
};

// A window of this program on the bus: a Unix datagram socket with a non-zero handle and, once set, a
// title by which other programs find it. Received records go to the owner's handler on the endpoint's
// own receiving thread; the owner moves them onto its user-interface thread.
class WindowEndpoint {
  public:
    using Handler = std::function<void(const WindowMessage&)>;

    // Binds a socket under a fresh handle. Throws BusError when no socket can be made.
    explicit WindowEndpoint(const MessageBus& bus);
    ~WindowEndpoint();
    WindowEndpoint(const WindowEndpoint&) = delete;
    WindowEndpoint& operator=(const WindowEndpoint&) = delete;

    std::uint32_t handle() const { return handle_; }

    // Publishes the title (or replaces it); false when it cannot be written.
    bool setTitle(std::string_view title);
    std::string title() const;

    // Starts handing received records to the handler; records of another size are dropped. A handler
    // that throws loses that record only. Only once in the endpoint's life.
    void start(Handler handler);
    // Stops receiving and waits for the handler to return. Not from inside the handler.
    void stop();

    // Sends from this endpoint: the sender field is this endpoint's handle.
    bool post(std::uint32_t to, std::uint32_t message, std::uint32_t wParam, std::uint32_t lParam) const;

  private:
    void receiveLoop();

    MessageBus bus_;
    std::uint32_t handle_ = 0;
    int fd_ = -1;
    int wakeFd_ = -1;
    std::thread receiver_;
    bool started_ = false;
    Handler handler_;
    mutable std::mutex titleMutex_;
    std::string title_;
};

}  // namespace platform
