// Test host of the windowed bridge's entry routine: the real forms, a model factory that fails, and
// faults chosen through the environment.
//   SHELL_HOST_THROW=<n>:std|other  the n-th form's constructor (1 to 8) throws
//   SHELL_HOST_REPORT=<file>        lines about the run: the decimal point before the entry and while
//                                   the main window is built, the entry's result
//   SHELL_HOST_MENU=1               the tray items "Info" and "Hotovostné Prehľady" open their forms
//                                   modally, standing in for the main window's handlers; the first
//                                   opening makes the real model (qorvcfg.ini in the program folder)
//                                   and hands it to both forms, as the end of the load does
#include <QAction>
#include <QMenu>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bridge/core/Locator.h"
#include "bridge/ui/ShellMain.h"
#include "platform/qt/Guarded.h"

namespace {

void report(const std::string& line) {
    if (const char* path = std::getenv("SHELL_HOST_REPORT"))
        std::ofstream(path, std::ios::app) << line << '\n';
}

std::string decimalPoint() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    return text;
}

std::unique_ptr<zelvo::ui::ModelPort> hostModel;

void openWithModel(QDialog* form) {
    if (!hostModel) {
        hostModel = zelvo::ui::zelvoModelFactory()([](const zelvo::ui::FullInfo&) {});
        zelvo::ui::formInfo->setModel(hostModel->model());
        zelvo::ui::FormPrehlad->model = hostModel->model();
    }
    form->exec();
}

void wireMenu(zelvo::ui::MainWindow& window) {
    QMenu* menu = window.trayMenu();
    QObject::connect(menu->findChild<QAction*>("Info1"), &QAction::triggered,
                     platform::qt::guarded([] { openWithModel(zelvo::ui::formInfo); }));
    QObject::connect(menu->findChild<QAction*>("menuItemPrehlady"), &QAction::triggered,
                     platform::qt::guarded([] { openWithModel(zelvo::ui::FormPrehlad); }));
}

class HostForms final : public zelvo::ui::FormFactory {
  public:
    HostForms() {
        const char* spec = std::getenv("SHELL_HOST_THROW");
        if (spec && *spec) {
            const std::string s = spec;
            throwAt_ = std::stoi(s);
            standard_ = s.find("std") != std::string::npos;
        }
    }

    std::unique_ptr<zelvo::ui::MainForm> makeMain(zelvo::ui::ModelFactory model) override {
        // Before the file log is installed: discarded.
        LogLocator::get().log(-1, "logged while the main window is built");
        report("numeric-while-building " + decimalPoint());
        check(1);
        auto form = FormFactory::makeMain(std::move(model));
        if (const char* menu = std::getenv("SHELL_HOST_MENU"); menu && std::string(menu) == "1")
            wireMenu(form->window);
        return form;
    }
    std::unique_ptr<zelvo::ui::TformMincovka> makeMincovka() override {
        return check(2), FormFactory::makeMincovka();
    }
    std::unique_ptr<zelvo::ui::TformInfo> makeInfo() override { return check(3), FormFactory::makeInfo(); }
    std::unique_ptr<zelvo::ui::TformOperations> makeOperations() override {
        return check(4), FormFactory::makeOperations();
    }
    std::unique_ptr<zelvo::ui::TformConfig> makeConfig() override {
        return check(5), FormFactory::makeConfig();
    }
    std::unique_ptr<zelvo::ui::TformLocation> makeLocation() override {
        return check(6), FormFactory::makeLocation();
    }
    std::unique_ptr<zelvo::ui::TformProgress> makeProgress() override {
        return check(7), FormFactory::makeProgress();
    }
    std::unique_ptr<zelvo::ui::TFormPrehlad> makePrehlad() override {
        return check(8), FormFactory::makePrehlad();
    }

  private:
    void check(int form) const {
        if (form != throwAt_) return;
        if (standard_) throw std::runtime_error("form " + std::to_string(form) + " failed");
        throw form;
    }

    int throwAt_ = 0;
    bool standard_ = false;
};

}  // namespace

int main() {
    std::setlocale(LC_ALL, "");
    report("numeric-before " + decimalPoint());
    HostForms forms;
    const int result = zelvo::ui::runShell(forms, [](auto) -> std::unique_ptr<zelvo::ui::ModelPort> {
        throw std::logic_error("the test host makes no model");
    });
    hostModel.reset();
    report("result " + std::to_string(result));
    return result;
}
