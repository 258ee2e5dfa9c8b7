// The tray menu's device, eKasa, PPEKK and report commands of the main window, on the user-interface
// thread; what a handler does not catch goes on to the guarded slot that ran it.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "bridge/forms/MainPresenter.h"

class QWidget;

namespace zelvo::ui {

class MainWindow;

class TrayCommands {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `isSaving` tells whether the settings dialog's save still runs.
    TrayCommands(forms::MainPresenter& main, std::function<bool()> isSaving);
    TrayCommands(const TrayCommands&) = delete;
    TrayCommands& operator=(const TrayCommands&) = delete;

    // The PPEKK link, the CHDU and the printer ready, a notice for each reason they are not; by default
    // the start-up load's check, run on the window's model.
    std::function<bool()> checkPpekkReady;
    // The summary overview window; nothing opens without it.
    forms::FormWindow* overview = nullptr;
    // The time of the dated document correction.
    Clock now = [] { return std::chrono::system_clock::now(); };

    // Device and eKasa commands.
    void Servisnpodpora1Click();
    void Kpiaposledndoklad1Click();
    void PripojenieKV71001Click();
    void linkZelvoClick();
    void Overeniedokladu1Click();
    void Otvoreniezsuvky1Click();
    void mitemPrintOffClick();
    void CHDUInfo1Click();
    // PPEKK, report and overview commands.
    void Zruparagon1Click();
    void STOPPPEKK1Click();
    void mitemSendOffClick();
    void Synchronize1Click();
    void OpravaDokladu1Click();
    void menuItemXReportClick();
    void menuItemDailyReportClick();
    void menuItemMonthlyReportClick();
    void menuItemPrehladyClick();

    // Five labelled lines of the CHDU record: texts 1, 2, 3, 6 and 7, the last without a line end.
    static std::ostream& chduInfoText(std::ostream& out, const std::array<std::string, 11>& info);
    // The correction's time stamp: local day, month, year, hour, minute and second, no separators.
    static std::string correctionStamp(std::chrono::system_clock::time_point time);
    // The support tool: `remsup` in the program folder.
    static std::string supportToolPath();

  private:
    // True (after the information box) while the settings dialog saves.
    bool refusedWhileSaving();
    void report(void (forms::ModelPort::*operation)());

    forms::MainPresenter& main_;
    std::function<bool()> isSaving_;
};

// The tray menu items and the welcome panel's link labels to the commands, each in a guarded slot.
void connectTrayCommands(MainWindow& window, TrayCommands& commands);
// The shell's commands, owned by the window, over `overview` as the summary overview, connected.
TrayCommands& installTrayCommands(MainWindow& window, forms::MainPresenter& main,
                                  std::function<bool()> isSaving, QWidget* overview);

}  // namespace zelvo::ui
