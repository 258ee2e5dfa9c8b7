/*
 * Turns what the bridge tells an operator into console lines and sorts errors by what they mean
 * for the shell. Notices, questions and errors all pass through line(), whose mutex keeps lines
 * from different threads apart. error() prints the text describe() makes of the exception before
 * it calls onError.
 */
#include "bridge/app/HeadlessUserInterface.h"

#include "bridge/core/FmException.h"
#include "bridge/core/QorvException.h"
#include "platform/Codec.h"

using zelvo::core::FmException;

namespace zelvo::app {

HeadlessUserInterface::HeadlessUserInterface(std::ostream& out) : out_(out) {}

void HeadlessUserInterface::line(const std::string& kind, const std::string& text) {
    // The bridge's texts are Windows-1250; the console reads UTF-8.
    std::lock_guard lock(mutex_);
    out_ << "RX7100N " << kind << ": " << platform::codec::windows1250ToUtf8(text) << std::endl;
}

void HeadlessUserInterface::asyncNotify(const std::string& text) { line("notice", text); }

void HeadlessUserInterface::notify(const std::string& text) { line("notice", text); }

bool HeadlessUserInterface::ask(const std::string& question) {
    line("question (answered no)", question);
    return false;
}

HeadlessUserInterface::Described HeadlessUserInterface::describe(std::exception_ptr error) {
    Described d;
    try {
        // The pointer must not be null: rethrowing a null exception_ptr is undefined.
        std::rethrow_exception(error);
    } catch (const FmException& e) {
        d.fatal = e.isFatal();
        // A non-blocking FmException is the one case that leaves this flag false.
        d.leavesIntakeOff = e.isBlocking();
        d.text = std::to_string(e.code()) + " " + e.what();
    } catch (const zelvo::core::BatError& e) {
        d.deviceStartFailed = true;
        d.leavesIntakeOff = true;
        d.text = e.what();
    } catch (const std::exception& e) {
        d.leavesIntakeOff = true;
        d.text = e.what();
    } catch (...) {
        d.leavesIntakeOff = true;
        d.text = "Unknown error";
    }
    return d;
}

void HeadlessUserInterface::error(std::exception_ptr error) {
    line("error", describe(error).text);
    // line() has released its mutex by now, so the handler may print through it again without
    // deadlock.
    if (onError) onError(error);
}

}  // namespace zelvo::app
