// The e-mail of a fiscal document's picture to a real SMTP server on loopback, and its filing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "ModelTestSupport.h"
#include "bridge/intake/Email.h"
#include "tests/bridge/intake/SmtpServer.h"

namespace {

using model_test::exists;
using model_test::readFile;
using model_test::writeFile;
using smtp_test::SmtpServer;
using zelvo::config::EmailConfig;
using zelvo::intake::CurlEmail;

// Runs the model's e-mailing of a document picture against a mail server on loopback and checks
// where the picture ends up. One certificate is shared by the suite, while each test gets its own
// model and its own folders under the model directory. A test sets a mailer on the model first,
// then hands it a picture.
class EmailDocumentTest : public model_test::ModelDirTest {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvo-mail-cert-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer, and the
        // pattern then holds the real path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        certDir_ = pattern;
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj "
            "/CN=localhost -addext subjectAltName=IP:127.0.0.1 -keyout " +
            certDir_ + "/key.pem -out " + certDir_ + "/cert.pem 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(certDir_, ignored);
    }
    void SetUp() override {
        ModelDirTest::SetUp();
        // create_directory makes a single level, so exe has to exist by now; the base SetUp must
        // run first.
        std::filesystem::create_directory(file("mail"));
        std::filesystem::create_directory(file("exe/EMAIL"));
        model = makeModel();
    }
    void TearDown() override {
        // The model goes before the base fixture is torn down under it.
        model.reset();
        ModelDirTest::TearDown();
    }
    EmailConfig settings(int port, const std::string& password) const {
        EmailConfig config;
        config.host = "127.0.0.1";
        config.port = port;
        config.user = "kasa";
        config.pass = password;
        config.timeout = 2000;
        return config;
    }
    // A picture as the PPEKK leaves it: the recipient, an underscore and the document's suffix.
    zelvo::device::EmailImage picture(const std::string& name) {
        const std::string path = file("exe/EMAIL/") + name;
        writeFile(path, "\x89PNG picture");
        return {path, name.substr(0, name.rfind('_')), ""};
    }

    static inline std::string certDir_;
    std::unique_ptr<zelvo::model::ZelvoModel> model;
};

TEST_F(EmailDocumentTest, SentPictureGoesToOkAndRefusedLoginToFailWithItsNotice) {
    struct Case {
        const char* password;
        bool sent;
    };
    for (const Case& c : {Case{"tajne heslo", true}, Case{"zle heslo", false}}) {
        SCOPED_TRACE(c.password);
        // Emptied for each case, or the first case's 1.eml would still be there when the refused
        // login expects none.
        std::filesystem::remove_all(file("mail"));
        std::filesystem::create_directory(file("mail"));
        // The log and the UI calls pile up over both cases, so each is measured from its own
        // starting count.
        const auto before = log.lines().size();
        const auto uiBefore = ui.calls().size();
        {
            SmtpServer server("starttls", file("mail"), certDir_ + "/cert.pem", certDir_ + "/key.pem");
            model->setMailer(
                std::make_unique<CurlEmail>(settings(server.port(), c.password), certDir_ + "/cert.pem"));
            model->emailFiscalDocument(picture("jan_novak@example.sk_0001.png"));
        }
        const std::string ok = file("exe/EMAIL/ok/jan_novak@example.sk_0001.png");
        const std::string fail = file("exe/EMAIL/fail/jan_novak@example.sk_0001.png");
        EXPECT_EQ(exists(ok), c.sent);
        EXPECT_EQ(exists(fail), !c.sent);
        EXPECT_FALSE(exists(file("exe/EMAIL/jan_novak@example.sk_0001.png")));
        const auto lines = log.lines();
        const auto calls = ui.calls();
        if (c.sent) {
            const std::string mail = readFile(file("mail/1.eml"));
            EXPECT_NE(mail.find("RCPT TO: jan_novak@example.sk\n"), std::string::npos) << mail;
            EXPECT_NE(mail.find("Subject: Fiskalny doklad: \r\n"), std::string::npos) << mail;
            EXPECT_NE(mail.find("jan_novak@example.sk_0001.png"), std::string::npos);
            // A successful sending is silent: no log line and no notice.
            EXPECT_EQ(lines.size(), before);
            EXPECT_EQ(calls.size(), uiBefore);
            // Both cases use the same file name, so a picture left in ok would break the next
            // case's check.
            std::filesystem::remove(ok);
        } else {
            EXPECT_FALSE(exists(file("mail/1.eml")));
            // Stops here on a wrong count, as back() on an empty list is undefined.
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back().first, -1005);
            ASSERT_EQ(calls.size(), uiBefore + 1);
            EXPECT_EQ(calls.back(), "asyncNotify email sa nepodarilo odoslat");
        }
    }
}

TEST_F(EmailDocumentTest, UnreachableServerFilesThePictureUnderFail) {
    // A port nobody listens on: the connection is refused at once.
    model->setMailer(std::make_unique<CurlEmail>(settings(1, "tajne heslo")));
    model->emailFiscalDocument(picture("a_b@example.sk_7.png"));
    EXPECT_TRUE(exists(file("exe/EMAIL/fail/a_b@example.sk_7.png")));
    // The same code as for a refused login.
    EXPECT_EQ(log.codes().back(), -1005);
}

}  // namespace
