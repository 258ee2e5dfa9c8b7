/*
 * Sends messages with CurlEmail to a local SMTP server and checks what the server stored and which
 * errors come back. The fixture makes one self-signed certificate for the whole suite and a mail
 * folder for each test, where the server leaves received messages as 1.eml, 2.eml and so on, and
 * logins in a file of their own. Tests build settings, a client and a message from the fixture's
 * helpers, send, then read those files. Failure cases cover TLS, certificate, password, message
 * content and a server that stays silent.
 */
#include "bridge/intake/Email.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "SmtpServer.h"
#include "bridge/core/FmException.h"
#include "platform/Codec.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/core/ScratchDir.h"

using zelvo::core::FmException;

namespace {

using namespace std::chrono_literals;
using zelvo::config::EmailConfig;
using zelvo::intake::CurlEmail;
using zelvo::intake::EmailMessage;

using smtp_test::SmtpServer;

class EmailTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certs_ = new ScratchDir;
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
            "/CN=localhost"
            " -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout " +
            certs_->file("key.pem") + " -out " + certs_->file("cert.pem") + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        delete certs_;
        certs_ = nullptr;
    }

    EmailConfig settings(int port) const {
        EmailConfig config;
        config.host = "127.0.0.1";
        config.port = port;
        config.user = "kasa";
        config.pass = "tajne heslo";
        config.timeout = 20000;  // a loaded machine still finishes its handshakes
        return config;
    }
    CurlEmail trusting(int port) const { return CurlEmail(settings(port), cert()); }
    static std::string cert() { return certs_->file("cert.pem"); }
    static std::string key() { return certs_->file("key.pem"); }
    // Messages are numbered from 1 in the order they were sent.
    std::string saved(int n) const { return ScratchDir::read(mail.file(std::to_string(n) + ".eml")); }

    static EmailMessage message(std::vector<std::u16string> attachments = {}) {
        EmailMessage m;
        m.recipients = u"zakaznik@example.com";
        m.subject = u"Fiskalny doklad: O-1234";
        m.body = u"Ďakujeme";
        m.attachments = std::move(attachments);
        return m;
    }
    // Searching backwards from position 0 can match only at the start, so rfind gives 0 exactly
    // when the text begins with the prefix. The prefix is compared as Windows-1250 bytes, and what
    // follows it is left open. An exception of another type is not caught here and fails the test.
    static void expectSendError(CurlEmail& email, const EmailMessage& m) {
        try {
            email.send(m);
            ADD_FAILURE() << "sent";
        } catch (const FmException& e) {
            EXPECT_EQ(e.code(), -1005);
            EXPECT_EQ(std::string(e.what()).rfind(W1250("Chyba pri odosielaní emailu :\n").str(), 0), 0u)
                << e.what();
        }
    }

    ScratchDir mail;
    // Set only between SetUpTestSuite and TearDownTestSuite; cert() and key() dereference it
    // without a check.
    static inline ScratchDir* certs_ = nullptr;
};

TEST_F(EmailTest, IsConfiguredNeedsHostPortUserAndPassword) {
    struct Case {
        void (*change)(EmailConfig&);
        bool configured;
    };
    // Each case after the first spoils one field of complete settings, so a wrong result points to
    // that field. The first changes nothing and shows that the base itself passes.
    const Case cases[] = {
        {[](EmailConfig&) {}, true},
        {[](EmailConfig& c) { c.host.clear(); }, false},
        {[](EmailConfig& c) { c.port = 0; }, false},
        {[](EmailConfig& c) { c.port = 65536; }, false},  // 0 as a 16-bit port
        {[](EmailConfig& c) { c.user.clear(); }, false},
        {[](EmailConfig& c) { c.pass.clear(); }, false},
    };
    for (const auto& c : cases) {
        EmailConfig config = settings(587);
        c.change(config);
        EXPECT_EQ(zelvo::intake::createEmail(config)->isConfigured(), c.configured);
    }
}

TEST_F(EmailTest, MessageWithAttachmentsArrives) {
    SmtpServer server("starttls", mail.path(), cert(), key());
    ASSERT_GT(server.port(), 0);
    const std::string first = mail.file("receipt.png"), second = mail.file("copy.txt");
    // The length is given because the data holds a zero byte, where a plain literal would end: 8
    // signature bytes, then 00 and FF, make 10.
    ScratchDir::write(first, std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
    ScratchDir::write(second, "second file");
    auto email = trusting(server.port());
    EXPECT_TRUE(email.send(
        message({platform::codec::windows1250ToUtf16(first), platform::codec::windows1250ToUtf16(second)})));

    const std::string got = saved(1);
    // Envelope lines are matched with a bare \n and message headers with \r\n, so an address found
    // in one cannot pass for the other.
    EXPECT_NE(got.find("MAIL FROM: eKV7100\n"), std::string::npos) << got;
    EXPECT_NE(got.find("RCPT TO: zakaznik@example.com\n"), std::string::npos);
    EXPECT_NE(got.find("From: eKV7100\r\n"), std::string::npos);
    EXPECT_NE(got.find("To: zakaznik@example.com\r\n"), std::string::npos);
    EXPECT_NE(got.find("Subject: Fiskalny doklad: O-1234\r\n"), std::string::npos);
    EXPECT_NE(got.find("Content-Type: multipart/mixed"), std::string::npos);
    // Text part first, then the files in their order, each whole.
    const auto text = got.find("text/plain; charset=UTF-8");
    const auto png = got.find("filename=\"receipt.png\"");
    const auto copy = got.find("filename=\"copy.txt\"");
    // npos is the largest value of its type, so a missing part would pass the order checks below
    // unless it is ruled out first.
    ASSERT_NE(text, std::string::npos);
    ASSERT_NE(png, std::string::npos);
    ASSERT_NE(copy, std::string::npos);
    EXPECT_LT(text, png);
    EXPECT_LT(png, copy);
    EXPECT_NE(got.find("iVBORw0KGgoA/w=="), std::string::npos);  // the PNG bytes in base64
    EXPECT_NE(got.find("c2Vjb25kIGZpbGU="), std::string::npos);
    EXPECT_EQ(ScratchDir::read(mail.file("logins")), "kasa\n");
}

TEST_F(EmailTest, MessageWithoutAttachmentsIsPlainText) {
    SmtpServer server("starttls", mail.path(), cert(), key());
    auto email = trusting(server.port());
    EmailMessage m = message();
    // One string holds both recipients; the comma and the blank after it must be gone from the two
    // RCPT lines expected below.
    m.recipients = u"a@example.com, b@example.com";
    m.subject = u"Fiskálny doklad";
    EXPECT_TRUE(email.send(m));
    EXPECT_TRUE(email.send(m));  // a second send connects again

    const std::string got = saved(1);
    EXPECT_NE(got.find("RCPT TO: a@example.com\nRCPT TO: b@example.com\n"), std::string::npos) << got;
    EXPECT_EQ(got.find("multipart"), std::string::npos);
    EXPECT_NE(got.find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);
    // The á makes this subject an encoded word in base64 of its UTF-8 bytes, while the plain ASCII
    // subject of the test above travels as written.
    EXPECT_NE(got.find("Subject: =?UTF-8?B?Rmlza8OhbG55IGRva2xhZA==?="), std::string::npos);
    // The empty line ends the headers, so the body has to start with C4 8E, the UTF-8 form of Ď,
    // unencoded. The literal is split because the a after \x8e would be read as another hex digit.
    EXPECT_NE(got.find("\r\n\r\n\xc4\x8e"
                       "akujeme"),
              std::string::npos);
    EXPECT_FALSE(saved(2).empty());
}

TEST_F(EmailTest, FailuresAreSendErrors) {
    SmtpServer plain("plain", mail.path());
    auto noTls = trusting(plain.port());
    expectSendError(noTls, message());  // TLS is required
    EXPECT_FALSE(noTls.testConnection());

    SmtpServer tls("starttls", mail.path(), cert(), key());
    // The server's certificate is checked: by default against the system's trusted certificates.
    CurlEmail untrusted(settings(tls.port()));
    expectSendError(untrusted, message());
    EXPECT_FALSE(untrusted.testConnection());

    EmailConfig wrongPassword = settings(tls.port());
    wrongPassword.pass = "zle";
    wrongPassword.timeout = 1000;  // the server holds back its refusal of a login
    CurlEmail refused(wrongPassword, cert());
    expectSendError(refused, message());
    EXPECT_FALSE(refused.testConnection());

    auto email = trusting(tls.port());
    EmailMessage injected = message();
    // Passed on as written, the line break would turn the rest into an SMTP command of its own and
    // add a second recipient.
    injected.recipients = u"a@example.com\r\nRCPT TO:<b@example.com>";
    expectSendError(email, injected);
    // A subject gets the same check, plain ASCII or not.
    for (const std::u16string subject :
         {u"Doklad\r\nBcc: c@example.com", u"Doklad č.\r\nBcc: c@example.com"}) {
        // Written as is, the line break would end the Subject header and begin a Bcc header.
        EmailMessage headerInjected = message();
        headerInjected.subject = subject;
        expectSendError(email, headerInjected);
    }
    // A missing attachment has to fail the whole send; the message must not go out without it.
    expectSendError(email, message({u"/nonexistent/receipt.png"}));
    // Both servers use this folder, so this covers every failed send above.
    EXPECT_FALSE(std::filesystem::exists(mail.file("1.eml")));

    // The client that has just rejected four messages still connects, so those errors came from
    // the messages and not from its settings or the server.
    EXPECT_TRUE(email.testConnection());
    EXPECT_EQ(ScratchDir::read(mail.file("logins")), "kasa\n");
}

TEST_F(EmailTest, HungServerFailsWithinTheTimeout) {
    // Accepts connections and never says a word.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nobody calls accept: the kernel completes the connections in the backlog, so the client gets
    // through and then waits for a greeting that never comes.
    ASSERT_EQ(::listen(silent, 4), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);

    EmailConfig config = settings(ntohs(address.sin_port));
    config.timeout = 1000;
    CurlEmail email(config, cert());
    const auto started = std::chrono::steady_clock::now();
    expectSendError(email, message());
    EXPECT_FALSE(email.testConnection());
    // Two attempts of a one-second limit each, with room for a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ::close(silent);
}

}  // namespace
