/*
 * Connects the model's messages and the language captions to the main window's boxes and widgets.
 * Messages may come from other threads, so each is handed to the dispatcher of the user-interface
 * thread: asyncNotify returns at once, while notify and ask wait for the box. Construction
 * registers the error boxes' owner and the language observer, and destruction takes both back
 * before releasing the model.
 */
#include "bridge/ui/TformMain.h"

#include "bridge/ui/ErrorUi.h"
#include "bridge/ui/ShellTexts.h"

namespace zelvo::ui {

namespace {
constexpr const char* kBoxTitle = "RX7100";
}

TformMain::TformMain(MainWindowView& view, Boxes& boxes, Tray& tray, Shell& shell, ModelFactory modelFactory)
    : lastCertificateCheck(
          std::chrono::time_point_cast<CheckTime::duration>(std::chrono::system_clock::now())),
      view_(view),
      boxes_(boxes),
      tray_(tray),
      shell_(shell),
      modelFactory_(std::move(modelFactory)) {
    ErrorUi::setOwner(&boxes_);
    auto observer = std::make_shared<Lang::InitLangObserver<TformMain>>(this);
    Lang::addObserver(observer);
    languageObserver_ = observer;
    view_.setText("labelListener", std::string(texts::kListenerPrefix) + shell_.localIPv4Address());
}

TformMain::~TformMain() {
    if (auto observer = languageObserver_.lock()) Lang::removeObserver(observer);
    // Cleared only while these boxes are still the owner, so an owner set since then is kept.
    if (ErrorUi::owner() == &boxes_) ErrorUi::setOwner(nullptr);
    // Neither thread is ever joined; one still joinable here would end the process.
    if (loadThread.joinable()) loadThread.detach();
    if (stopwatchThread.joinable()) stopwatchThread.detach();
    model.reset();
}

void TformMain::translate() {
    for (const auto& row : texts::kMainCaptions) view_.setText(row.target, Lang::tr(row.key, row.english));
}

void TformMain::asyncNotify(const std::string& text) {
    // Copies the text, because the caller's string may be gone when the box opens; the waiting
    // calls below can use references.
    platform::uiDispatcher().post([this, text] { boxes_.notice(kBoxTitle, text); });
}

void TformMain::notify(const std::string& text) {
    platform::uiDispatcher().invoke([this, &text] { boxes_.notice(kBoxTitle, text); });
}

bool TformMain::ask(const std::string& question) {
    bool yes = false;
    platform::uiDispatcher().invoke([this, &question, &yes] { yes = boxes_.question(kBoxTitle, question); });
    return yes;
}

void TformMain::error(std::exception_ptr error) { ErrorUi::showException(error); }

bool TformMain::start() { return true; }

void TformMain::end() {}

}  // namespace zelvo::ui
