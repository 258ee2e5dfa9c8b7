// Outgoing e-mail: receipt images posted to the customer over SMTP with STARTTLS.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bridge/config/Configuration.h"

namespace zelvo::intake {

struct EmailMessage {
    std::u16string recipients;  // one address, or several separated by commas
    std::u16string subject;
    std::u16string body;
    std::vector<std::u16string> attachments;  // file paths, attached in this order
};

class IEmail {
  public:
    // True when sent; every failure is FmException -1005.
    virtual bool send(const EmailMessage& message) = 0;
    // Host, port, user name and password are all given.
    virtual bool isConfigured() = 0;
    // The server can be reached, speaks TLS and accepts the login.
    virtual bool testConnection() = 0;
    virtual ~IEmail() = default;
};

// libcurl's SMTP client: STARTTLS required, the server's certificate and name checked against the
// trusted certificates, the configured time-out applied to connecting and to every server answer.
class CurlEmail final : public IEmail {
  public:
    // `caFile`: a file of trusted certificates in place of the system's.
    explicit CurlEmail(const config::EmailConfig& settings, std::string caFile = {});

    bool send(const EmailMessage& message) override;
    bool isConfigured() override;
    bool testConnection() override;

  private:
    std::string host;
    int port;
    std::string user;
    std::string password;
    int timeoutMs;
    std::string caFile;
};

// Never connects.
std::unique_ptr<IEmail> createEmail(const config::EmailConfig& settings);

}  // namespace zelvo::intake
