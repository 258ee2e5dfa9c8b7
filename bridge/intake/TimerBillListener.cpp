#include "bridge/intake/TimerBillListener.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "bridge/config/Configuration.h"
#include "bridge/core/Cp1250Literal.h"
#include "bridge/core/Locator.h"
#include "bridge/core/Paths.h"

namespace zelvo::lm8200::dal {

namespace {

// A file that opens for reading and holds at least one byte; folders never do.
bool holdsData(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    char byte;
    const bool data = ::read(fd, &byte, 1) == 1;
    ::close(fd);
    return data;
}

}  // namespace

TimerBillListener::TimerBillListener(const std::string& billPath, int interval, std::string prefix,
                                     platform::Dispatcher& dispatcher)
    : prefix(std::move(prefix)), billPath(billPath), timer_(dispatcher) {
    if (configuration.billDelete && hasBill()) ::unlink(billPath.c_str());
    timer_.setInterval(std::chrono::milliseconds(std::max(interval, 0)));
    timer_.setHandler([this] { onTimer(); });
    timer_.setEnabled(true);
}

TimerBillListener::~TimerBillListener() { timer_.detach(); }

void TimerBillListener::start() { timer_.setEnabled(true); }

void TimerBillListener::stop() { timer_.setEnabled(false); }

bool TimerBillListener::frontIsBill() {
    while (!queue.empty()) {
        if (holdsData(queue.front())) return true;
        queue.pop_front();  // gone, emptied, locked or a folder
    }
    return false;
}

bool TimerBillListener::hasBill() {
    std::lock_guard lock(queueMutex_);
    if (prefix.empty()) {
        if (!holdsData(billPath)) return false;
        queue.push_back(billPath);
        return true;
    }
    if (frontIsBill()) return true;
    const std::string folder = directoryOf(billPath);
    // By name, as point-of-sale programs number their bills.
    std::vector<std::string> names = listDirectory(folder, "", prefix);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) queue.push_back(folder + "/" + name);
    return frontIsBill();
}

std::unique_ptr<IBillLoader> TimerBillListener::nextBill() {
    std::string path;
    {
        std::lock_guard lock(queueMutex_);
        if (queue.empty()) {
            path = billPath;
        } else {
            path = std::move(queue.front());
            queue.pop_front();
        }
    }
    return std::make_unique<FileBillLoader>(path);
}

void TimerBillListener::onTimer() {
    stop();
    bool handedOut = false;
    try {
        if (billCallback && hasBill()) {
            auto loader = nextBill();
            handedOut = true;  // from here on only the owner resumes intake
            billCallback(std::move(loader));
            return;
        }
        const std::string marker = exeDirectory() + "/terminate";
        if (errorCallback && ::access(marker.c_str(), R_OK) == 0) {
            ::unlink(marker.c_str());
            errorCallback(FmException(-1103, W1250("Aplikácia ukončená z dôvodu terminate súboru").str()));
        }
    } catch (...) {
        reportListenerError(std::current_exception());
        if (handedOut) return;
    }
    start();
}

}  // namespace zelvo::lm8200::dal
