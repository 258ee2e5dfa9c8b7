/*
 * Sends a message through libcurl's SMTP client, or only tries the login. Each call opens its own
 * Session from the settings copied at construction, so calls share no connection. Sending first
 * checks recipients and subject, then sets the envelope and headers, and finally uploads either a
 * hand-built plain text or a multipart message that libcurl builds from the attachments. Refused
 * input and libcurl errors leave as the FmException made by sendError, which testConnection turns
 * into false.
 */
#include "bridge/intake/Email.h"

#include <curl/curl.h>

#include <cstring>
#include <ctime>
#include <mutex>

#include "bridge/core/Base64.h"
#include "bridge/core/FmException.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"

using zelvo::config::EmailConfig;

using zelvo::core::base64Encode;
using zelvo::core::FmException;
namespace code = zelvo::core::code;

namespace zelvo::intake {

namespace {

constexpr const char* kSender = "eKV7100";
constexpr int kDefaultTimeoutMs = 5000;

FmException sendError(const std::string& reason) {
    return FmException(code::kEmailFailed, W1250("Chyba pri odosielaní emailu :\n").str() + reason);
}

// Text passes through Windows-1250 on its way to UTF-8, so only characters of that code page can
// be relied on to arrive.
std::string toUtf8(const std::u16string& text) {
    return platform::codec::windows1250ToUtf8(platform::codec::utf16ToWindows1250(text));
}

// A header value outside ASCII as one RFC 2047 word.
std::string headerText(const std::string& utf8) {
    // The byte must be unsigned: as a signed char, one from 0x80 up would be negative and never
    // pass the test. The letter "č" (C4 8D) becomes "=?UTF-8?B?xI0=?=".
    for (unsigned char c : utf8) {
        if (c >= 0x80) return "=?UTF-8?B?" + base64Encode(utf8.data(), utf8.size()) + "?=";
    }
    return utf8;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    // Some character is not blank here, so the second search cannot fail. For "  x y " it takes 4
    // - 2 + 1 = 3 characters from position 2.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Addresses separated by commas or semicolons; a line break or control character could inject
// commands or headers, so such a list is refused whole.
std::vector<std::string> recipientsOf(const std::u16string& text) {
    std::vector<std::string> addresses;
    std::string current;
    const std::string bytes = toUtf8(text);
    for (unsigned char c : bytes) {
        // Tabs are refused here as well, so trim meets only spaces in this function.
        if (c < 0x20 || c == 0x7F) throw sendError("Invalid recipient address");
        if (c == ',' || c == ';') {
            if (!trim(current).empty()) addresses.push_back(trim(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(c));
        }
    }
    // No separator follows the last address, so it is added here. Blank entries are dropped:
    // "x;;y," gives two addresses.
    if (!trim(current).empty()) addresses.push_back(trim(current));
    if (addresses.empty()) throw sendError("No recipient address");
    return addresses;
}

// The subject in its header form; a control character could end the header and add others, so
// such a subject is refused whatever else it holds.
std::string subjectOf(const std::u16string& text) {
    const std::string bytes = toUtf8(text);
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7F) throw sendError("Invalid subject");
    }
    return headerText(bytes);
}

std::string dateHeader() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // Mail dates need English names, whereas strftime would take them from the locale; both tables
    // follow the zero-based tm_wday (Sunday first) and tm_mon.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char zone[8] = {};
    std::strftime(zone, sizeof zone, "%z", &local);
    char text[64];
    std::snprintf(text, sizeof text, "Date: %s, %02d %s %04d %02d:%02d:%02d %s", days[local.tm_wday],
                  local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, zone);
    return text;
}

struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    void add(const std::string& item) {
        // A failed append returns null and leaves the old list intact, so the member is replaced
        // only after the check and the destructor can still free it. libcurl copies the text,
        // which may therefore be a temporary.
        curl_slist* grown = curl_slist_append(list, item.c_str());
        if (!grown) throw std::bad_alloc();
        list = grown;
    }
};

// One session with the server: connect, STARTTLS, login, and whatever the caller adds.
class Session {
  public:
    Session(const std::string& host, int port, const std::string& user, const std::string& password,
            int timeoutMs, const std::string& caFile) {
        static std::once_flag initialised;
        // libcurl's global set-up must come before the first handle; call_once keeps concurrent
        // first sessions from running it twice.
        std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        curl_ = curl_easy_init();
        if (!curl_) throw sendError("libcurl could not start");
        const std::string url = "smtp://" + host + ":" + std::to_string(static_cast<std::uint16_t>(port));
        // Rounded up to whole seconds: 5000 gives 5, 1500 gives 2. Rounding down would turn 500
        // into 0, which switches the low-speed check off.
        const long seconds = (timeoutMs + 999) / 1000;
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_ERRORBUFFER, error_);
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.empty()) set(CURLOPT_CAINFO, caFile.c_str());
        set(CURLOPT_USERNAME, user.c_str());
        set(CURLOPT_PASSWORD, password.c_str());
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
        set(CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
        // A server that stops answering half-way through a message.
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, seconds);
    }
    ~Session() { curl_easy_cleanup(curl_); }
    // libcurl holds the address of error_ and the handle has one owner, so a session must stay
    // where it was built.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // curl_easy_setopt is variadic and converts nothing: the value must already have the type the
    // option reads, such as long (hence 1L) or curl_off_t.
    template <typename Value>
    void set(CURLoption option, Value value) {
        if (curl_easy_setopt(curl_, option, value) != CURLE_OK)
            throw sendError(curl_easy_strerror(CURLE_FAILED_INIT));
    }
    CURL* handle() { return curl_; }
    void perform() {
        const CURLcode result = curl_easy_perform(curl_);
        // The buffer holds libcurl's detailed message; when it is empty, the general text for the
        // result code stands in.
        if (result != CURLE_OK) throw sendError(*error_ ? error_ : curl_easy_strerror(result));
    }

  private:
    CURL* curl_ = nullptr;
    char error_[CURL_ERROR_SIZE] = {};
};

struct Upload {
    std::string text;
    std::size_t sent = 0;
    // libcurl calls this repeatedly, and `sent` carries the position between calls. With 70000
    // bytes and a 65536-byte buffer it gives 65536, then 4464, then 0, which means the end.
    static size_t read(char* buffer, size_t size, size_t count, void* self) {
        auto* upload = static_cast<Upload*>(self);
        const std::size_t n = std::min(size * count, upload->text.size() - upload->sent);
        std::memcpy(buffer, upload->text.data() + upload->sent, n);
        upload->sent += n;
        return n;
    }
};

}  // namespace

CurlEmail::CurlEmail(const EmailConfig& settings, std::string caFile)
    : host(settings.host),
      port(settings.port),
      user(settings.user),
      password(settings.pass),
      timeoutMs(settings.timeout > 0 ? settings.timeout : kDefaultTimeoutMs),
      caFile(std::move(caFile)) {}

bool CurlEmail::isConfigured() {
    // The port is narrowed as in the session's URL, so 65536, which wraps to 0, counts as not
    // given.
    return !host.empty() && static_cast<std::uint16_t>(port) != 0 && !user.empty() && !password.empty();
}

bool CurlEmail::testConnection() {
    try {
        Session session(host, port, user, password, timeoutMs, caFile);
        // Greeting, STARTTLS and login belong to connecting; nothing is sent after them.
        session.set(CURLOPT_CONNECT_ONLY, 1L);
        session.perform();
        return true;
    } catch (const FmException&) {
        return false;
    }
}

bool CurlEmail::send(const EmailMessage& message) {
    // Both checks run before the session exists, so a refused address or subject never reaches the
    // server.
    const std::vector<std::string> recipients = recipientsOf(message.recipients);
    const std::string subject = subjectOf(message.subject);
    Session session(host, port, user, password, timeoutMs, caFile);
    session.set(CURLOPT_MAIL_FROM, (std::string("<") + kSender + ">").c_str());
    // libcurl keeps only a pointer to this list, and likewise to the headers below, so both must
    // live until perform returns.
    CurlList rcpt;
    std::string to;
    for (const std::string& address : recipients) {
        rcpt.add("<" + address + ">");
        to += (to.empty() ? "" : ", ") + address;
    }
    // Set after the loop because the list's head is null until the first add; recipientsOf
    // guarantees at least one address.
    session.set(CURLOPT_MAIL_RCPT, rcpt.list);

    CurlList headers;
    headers.add(dateHeader());
    headers.add(std::string("From: ") + kSender);
    headers.add("To: " + to);
    headers.add("Subject: " + subject);
    const std::string body = toUtf8(message.body);

    if (message.attachments.empty()) {
        Upload upload;
        // An uploaded text is sent as it stands, so the headers must be part of it, each ending in
        // CRLF, with an empty line before the body.
        for (curl_slist* header = headers.list; header; header = header->next) {
            upload.text += std::string(header->data) + "\r\n";
        }
        upload.text +=
            "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n" +
            body + "\r\n";
        session.set(CURLOPT_UPLOAD, 1L);
        session.set(CURLOPT_READFUNCTION, &Upload::read);
        session.set(CURLOPT_READDATA, &upload);
        session.set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.text.size()));
        session.perform();
        return true;
    }

    curl_mime* mime = curl_mime_init(session.handle());
    // Frees the parts on every way out, including the throw for a file that cannot be attached.
    struct MimeFree {
        curl_mime* mime;
        ~MimeFree() { curl_mime_free(mime); }
    } freeMime{mime};
    curl_mimepart* text = curl_mime_addpart(mime);
    curl_mime_data(text, body.data(), body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    for (const std::u16string& attachment : message.attachments) {
        // File names are kept in the bridge's 8-bit text, as the spool folder gives them.
        const std::string path = platform::codec::utf16ToWindows1250(attachment);
        curl_mimepart* part = curl_mime_addpart(mime);
        // Only the path is stored now: the content is read during perform, so the file must stay
        // in place until then. Its base name becomes the attachment's name.
        if (curl_mime_filedata(part, path.c_str()) != CURLE_OK) {
            throw sendError("Cannot attach '" + path + "'");
        }
        curl_mime_encoder(part, "base64");
    }
    // libcurl puts these at the top of the message and adds the MIME headers itself, so none are
    // listed here.
    session.set(CURLOPT_HTTPHEADER, headers.list);
    session.set(CURLOPT_MIMEPOST, mime);
    session.perform();
    return true;
}

std::unique_ptr<IEmail> createEmail(const EmailConfig& settings) {
    return std::make_unique<CurlEmail>(settings);
}

}  // namespace zelvo::intake
