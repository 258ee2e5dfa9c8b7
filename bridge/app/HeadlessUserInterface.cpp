#include "bridge/app/HeadlessUserInterface.h"

#include "bridge/core/Codec.h"
#include "bridge/core/FmException.h"
#include "bridge/core/QorvException.h"

HeadlessUserInterface::HeadlessUserInterface(std::ostream& out) : out_(out) {}

void HeadlessUserInterface::line(const std::string& kind, const std::string& text) {
    // The bridge's texts are Windows-1250; the console reads UTF-8.
    std::lock_guard lock(mutex_);
    out_ << "RX7100N " << kind << ": " << zelvo::codec::windows1250ToUtf8(text) << std::endl;
}

void HeadlessUserInterface::asyncNotify(const std::string& text) { line("notice", text); }

void HeadlessUserInterface::notify(const std::string& text) { line("notice", text); }

bool HeadlessUserInterface::ask(const std::string& question) {
    line("question (answered no)", question);
    return false;
}

std::string HeadlessUserInterface::describe(std::exception_ptr error, bool* fatal, bool* batFailure) {
    if (fatal) *fatal = false;
    if (batFailure) *batFailure = false;
    try {
        std::rethrow_exception(error);
    } catch (const FmException& e) {
        if (fatal) *fatal = e.isFatal();
        return std::to_string(e.code()) + " " + e.what();
    } catch (const Qorv::BatError& e) {
        if (batFailure) *batFailure = true;
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void HeadlessUserInterface::error(std::exception_ptr error) {
    bool fatal = false;
    bool batFailure = false;
    line("error", describe(error, &fatal, &batFailure));
    if (batFailure && onDeviceStartFailed) onDeviceStartFailed();
    if (fatal && onFatal) onFatal();
}
