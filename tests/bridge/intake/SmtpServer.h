// The SMTP server script on loopback (aiosmtpd), for the tests that send e-mail.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace smtp_test {

inline const std::string kScript =
    (std::filesystem::path(ZELVO_TESTS_ROOT) / "bridge" / "intake" / "smtp_server.py").string();

// The SMTP server script on loopback; it ends when this object closes its standard input.
class SmtpServer {
  public:
    SmtpServer(const std::string& mode, const std::string& outdir, const std::string& cert = {},
               const std::string& key = {}) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl("/usr/bin/python3", "python3", kScript.c_str(), mode.c_str(), outdir.c_str(), "kasa",
                    "tajne heslo", cert.empty() ? nullptr : cert.c_str(), key.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        // The port line, within a bounded time.
        std::string line;
        pollfd p{out[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 30000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
    }
    ~SmtpServer() {
        ::close(stdin_);
        // Normally gone at once; a hung interpreter is ended.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            ::usleep(10000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace smtp_test
