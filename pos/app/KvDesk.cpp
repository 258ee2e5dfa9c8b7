#include "pos/app/KvDesk.h"

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QThread>
#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dispatcher.h"
#include "platform/Version.h"
#include "platform/qt/Binder.h"
#include "platform/qt/DesignFonts.h"
#include "platform/qt/DeviceWaitQt.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/MessageBoxes.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/QtTranslations.h"
#include "platform/qt/UiScripting.h"
#include "platform/report/ReportPreview.h"
#include "platform/tables/Tables.h"
#include "pos/core/ScreenSettings.h"
#include "pos/core/Tlang.h"
#include "pos/data/TDM.h"
#include "pos/forms/SalesScreenPresenter.h"
#include "pos/forms/TillMainPresenter.h"
#include "pos/qt/QtPosForms.h"
#include "pos/ui/CashDocumentsWindow.h"
#include "pos/ui/PaymentWindow.h"
#include "pos/ui/PrintedReports.h"
#include "pos/ui/QtTextTarget.h"
#include "pos/ui/SalesOverviewWindow.h"
#include "pos/ui/SalesScreenWindow.h"
#include "pos/ui/ServiceSettingsWindow.h"
#include "pos/ui/SlovakCollation.h"
#include "pos/ui/StockCardsWindow.h"
#include "pos/ui/TillMainWindow.h"

using pos::forms::FormGeometry;
using pos::forms::FormsServiceTargets;
using pos::forms::SalesOverviewPresenter;
using pos::forms::SalesScreenHooks;
using pos::forms::SalesScreenPort;
using pos::forms::SalesScreenPresenter;
using pos::forms::SalesScreenView;
using pos::forms::TillMainPresenter;
using pos::forms::WindowRect;

namespace Msg = pos::core::Msg;
using pos::core::BoxAnswer;
using pos::core::BoxButtons;
using pos::core::BoxIcon;
using pos::core::BoxOwner;
using pos::core::kLanguageSlots;
using pos::core::MessageBoxes;
using pos::core::read_screen_settings;
using pos::core::save_layout;
using pos::core::ScreenLayout;
using pos::core::ScreenSettings;
using pos::core::SteadyWaiter;
using pos::core::TextProperty;
using pos::core::TextTarget;
using pos::core::Tlang;
using pos::core::TSLM7100;
using pos::core::Waiter;
using pos::core::Wakeup;

using pos::data::TDM;

namespace pos::app {

namespace {

using LayerBoxes = platform::qt::MessageBoxes;

// The link's waits for the bridge serve the event loop between its polls, so the windows keep
// answering; the waiting form takes no input meanwhile. The start-up's waits, before the program's loop
// runs and its forms exist, block as they always did.
class EventLoopWaiter final : public Waiter {
  public:
    explicit EventLoopWaiter(platform::qt::QtDeviceWaiter& waiter) : waiter_(waiter) {}
    void wait(std::chrono::milliseconds duration) override {
        if (QThread::currentThread()->loopLevel() == 0)
            steady_.wait(duration);
        else
            waiter_.serveFor(duration);
    }
    bool wait_until(std::chrono::milliseconds most, Wakeup& wake,
                    const std::function<bool()>& ready) override {
        if (QThread::currentThread()->loopLevel() == 0) return steady_.wait_until(most, wake, ready);
        // A ring ends the slice under way, so the answer is looked at once.
        struct Listening {
            Wakeup& wake;
            std::function<void()> outer;
            ~Listening() { wake.set_listener(std::move(outer)); }
        } listening{wake, wake.set_listener([this] { waiter_.interrupt(); })};
        return waiter_.serveUntil(most, ready);
    }

  private:
    platform::qt::QtDeviceWaiter& waiter_;
    SteadyWaiter steady_;
};

QString whatOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return platform::qt::toQString(e.what());
    } catch (...) {
        return {};
    }
}

// The user's decimal separator, when it is one byte.
char userSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

// What the stock cards read of the sales screen: its unit and group names, layout and place.
class StockScreenPort final : public SalesScreenPort {
  public:
    StockScreenPort(SalesScreenPresenter& screen, ui::SalesScreenWindow& window)
        : screen_(screen), window_(window) {}
    ScreenSettings& screen_settings() override {
        settings_.units = screen_.unit_names;
        settings_.groups = screen_.group_names;
        return settings_;
    }
    ScreenLayout& screen_layout() override { return screen_.layout; }
    WindowRect screen_rect() const override {
        const FormGeometry g = static_cast<const SalesScreenView&>(window_).geometry();
        return {g.left, g.top, g.width, g.height};
    }
    void focus_search_field() override { window_.focus("Edit_predaj"); }

  private:
    SalesScreenPresenter& screen_;
    ui::SalesScreenWindow& window_;
    ScreenSettings settings_;
};

// The forms after the main form, in the order the program creates them; they live as long as the loop.
struct Forms {
    Forms(TSLM7100& main, ui::TillMainWindow& window, MessageBoxes& boxes)
        : financie(main, sales),
          dm(main),
          commands(main, window, financie.presenter, sales, &dm),
          salesWindow(main.decimal_separator),
          salesScreen(main, dm, salesWindow, boxes, main.decimal_separator),
          payment(main, salesScreen, sales),
          stockPort(salesScreen, salesWindow),
          stock(dm, stockPort, &salesWindow, main.decimal_separator),
          overview(dm, &salesWindow),
          serviceTargets(salesScreen, salesWindow, stock.presenter),
          service(main, serviceTargets, &stock.window) {
        salesWindow.setPresenter(&salesScreen);
        service.attach_import(dm);
        tlacCennik.decimal_separator = main.decimal_separator;
        tlacPrehlad.decimal_separator = main.decimal_separator;
    }
    // The screen's widgets outlive its presenter: nothing reaches it while they go.
    ~Forms() {
        salesWindow.hide();
        salesWindow.setPresenter(nullptr);
    }
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    SalesScreenHooks sales;
    ui::CashDocumentsForm financie;
    TDM dm;
    TillMainPresenter commands;
    ScreenSettings screen;
    ScreenLayout layout;
    ui::SalesScreenWindow salesWindow;
    SalesScreenPresenter salesScreen;
    ui::PaymentForm payment;
    StockScreenPort stockPort;
    ui::StockCardsForm stock;
    ui::SalesOverviewForm overview;
    FormsServiceTargets serviceTargets;
    ui::ServiceSettingsForm service;
    ui::TForm_tlac_cennik tlacCennik;
    ui::TForm_tlac_prehlad tlacPrehlad;
};

// The sales screen's rows of the language file go to its own target, which also knows its grids'
// titles; the other forms' rows go to their widgets by name.
class ProgramTexts final : public TextTarget {
  public:
    ProgramTexts(ui::SalesScreenWindow& sales, ui::StockCardsWindow& stock) : sales_(sales), stock_(stock) {}
    void setText(std::string_view form, std::string_view object, TextProperty property, int index,
                 std::string_view text) override {
        if (form == SalesScreenPresenter::kFormName) {
            sales_.setText(form, object, property, index, text);
        } else if (form == "Form_skladm" && object == "SMDBGrid_sklad" && property == TextProperty::item) {
            stock_.setColumnTitle(index, text);
        } else {
            others_.setText(form, object, property, index, text);
        }
    }

  private:
    ui::SalesTextTarget sales_;
    ui::StockCardsWindow& stock_;
    ui::QtTextTarget others_;
};

// The sales screen and the forms it reaches through each other's hooks.
void connectSalesScreen(Forms& forms) {
    ui::SalesScreenWindow& window = forms.salesWindow;
    SalesScreenPresenter& screen = forms.salesScreen;
    forms.sales.openSalesScreen = [&window] {
        if (window.isVisible()) {
            window.showNormal();
            window.raise();
            window.activateWindow();
        } else {
            window.show();
        }
    };
    forms.sales.salesScreenVisible = [&window] { return window.isVisible(); };
    forms.sales.focusSalesSearch = [&window] { window.focus("Edit_predaj"); };
    forms.sales.clearParagon = [&window] {
        window.setText("Edit_paragon", "");
        window.setChecked("CheckBox_paragon", false);
    };
    forms.sales.showLastDocument = [&window](std::string_view date, std::string_view unique_number) {
        if (!window.isVisible()) return;
        window.setStatusPanel(0, date);
        window.setStatusPanel(1, unique_number);
    };
    screen.open_price_list = [&forms] { ui::open_stock_form(forms.stock.window); };
    screen.print_receipt = [&screen] { screen.BitBtn_tlacClick(); };
    // A posted event, once the handler has returned; input already waiting may come first, and settles
    // the record itself where it changes the open rows. Dropped once the program ends: the record stands
    // for it.
    screen.after_handler = [](std::function<void()> task) { platform::uiDispatcher().post(std::move(task)); };
    // The payment dialog has no close button: a dialog closed other than by its print counts as Esc.
    screen.show_payment_form = [&forms]() -> std::optional<pos::forms::Payment> {
        if (forms.payment.window.exec() != QDialog::Accepted) return std::nullopt;
        return forms.payment.presenter.decided();
    };
    screen.take_footer_lines = [&forms] {
        auto lines = forms.payment.presenter.footer_lines();
        forms.payment.window.setText("Memo_peta", "");
        return lines;
    };
    forms.overview.presenter.group_names = [&screen] {
        return std::vector<std::string>(screen.group_names.begin(), screen.group_names.end());
    };
    forms.overview.window.sales_screen_geometry = [&window] {
        return static_cast<QWidget&>(window).geometry();
    };
    // The overview is modal; its column widths go to pokladna.ini with the rest of the layout.
    screen.open_overview = [&forms, &screen] {
        forms.overview.window.restoreWidths(screen.layout);
        forms.overview.window.exec();
        forms.overview.window.storeWidths(screen.layout);
        save_layout(forms.dm.main, screen.layout);
    };
    forms.stock.presenter.hooks.open_service = [&forms](const WindowRect& over) {
        ui::open_service_form(forms.service, over);
    };
    // One hand-over record per workstation, whatever the document.
    forms.financie.presenter.book = &screen.handover_book();
    screen.open_cash_deposit = [&forms] { forms.commands.open_cash_deposit(); };
    screen.open_cash_withdrawal = [&forms] { forms.commands.open_cash_withdrawal(); };
    screen.cash_form_width = forms.financie.window.width();
    screen.cash_form_height = forms.financie.window.height();
    screen.place_cash_form = [&forms](int left, int top) { forms.financie.window.move(left, top); };
}

// The print buttons of the stock cards and the overview: the captions, then the report's preview over
// the list as it stands.
void connectPrints(Forms& forms) {
    forms.stock.presenter.hooks.print_price_list = [&forms](const std::string& caption) {
        forms.tlacCennik.QRLabel_sklad = caption;
        const auto list = ui::copied_for_print(forms.dm.Query_sklad);
        platform::report::preview(
            platform::report::paginate(forms.tlacCennik.QuickRep_cennik(list ? *list : forms.dm.Query_sklad)),
            &forms.stock.window);
    };
    forms.overview.presenter.print = [&forms](const SalesOverviewPresenter::PrintCaptions& captions) {
        forms.tlacPrehlad.set_captions(captions);
        platform::report::preview(
            platform::report::paginate(forms.tlacPrehlad.QuickRep1(forms.dm.Query_polozky)),
            &forms.overview.window);
    };
}

void connectCommands(ui::TillMainWindow& window, TillMainPresenter& commands) {
    auto on = [&window](const char* name, std::function<void()> handler) {
        QAction* item = window.popupMenu()->findChild<QAction*>(QString::fromLatin1(name));
        QObject::connect(item, &QAction::triggered, &window, platform::qt::guarded(std::move(handler)));
    };
    on("pop_pokladna", [&commands] { commands.pop_pokladnaClick(); });
    on("Spusteniecasovaca1", [&commands] { commands.Spusteniecasovaca1Click(); });
    on("Ukonenieaplikcie1", [&commands] { commands.Ukonenieaplikcie1Click(); });
    QObject::connect(&window.trayHost(), &platform::qt::TrayHost::doubleClicked, &window,
                     platform::qt::guarded([&commands] { commands.TrayLM5100DblClick(); }));
    window.closeQuery = [&commands] { return commands.FormCloseQuery(); };
    window.closed = [&commands] {
        commands.FormClose();
        QCoreApplication::quit();
    };
}

// The language of the chosen language file, from its name ("kv7100_sk.lng" is "sk").
QString languageCode(const TSLM7100& main) {
    const int slot = main.lang_slot >= 0 && main.lang_slot < kLanguageSlots ? main.lang_slot : 0;
    const QString file = QString::fromStdString(main.lang_files.lng[static_cast<std::size_t>(slot)]);
    const int underscore = file.lastIndexOf(QLatin1Char('_'));
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    if (underscore < 0 || dot <= underscore) return {};
    return file.mid(underscore + 1, dot - underscore - 1);
}

// `args`: the arguments after the program's name.
void run(TSLM7100& main, ui::TillMainWindow& window, qt::QtPosBoxes& boxes, platform::Dispatcher& dispatcher,
         const std::vector<std::string>& args) {
    main.FormCreate(dispatcher);
    main.quit = [] { QCoreApplication::quit(); };
    window.minimizing = [&main] { return main.WMSysCommand(0xF020); };
    main.set_tray_icon(1);
    window.trayHost().setVisible(true);
    main.start_up(args);

    Forms forms(main, window, boxes);
    // Nothing reaches the forms once they are gone.
    struct Unhook {
        TSLM7100& main;
        ui::TillMainWindow& window;
        ~Unhook() {
            main.open_sales_screen = nullptr;
            window.closeQuery = nullptr;
            window.closed = nullptr;
        }
    } unhook{main, window};
    // The sales screen first: its creation makes the data folder that the databases open in.
    // As the class library does for a form's creation: its error shown, the program goes on.
    try {
        forms.salesScreen.FormCreate();
    } catch (const std::exception& e) {
        LayerBoxes::exception(platform::qt::toQString(e.what()));
    }
    forms.dm.DataModuleCreate();
    connectCommands(window, forms.commands);
    // The start-up timer opens the sales screen through the same hook as the tray menu.
    main.open_sales_screen = [&forms] {
        if (forms.sales.openSalesScreen) forms.sales.openSalesScreen();
    };
    read_screen_settings(main, forms.screen, forms.layout);
    // The sales screen reads its places again at each showing; until then the program's own stand.
    forms.salesScreen.layout = forms.layout;
    forms.sales.saveLayout = [&main, &forms] { save_layout(main, forms.salesScreen.layout); };
    connectSalesScreen(forms);
    connectPrints(forms);

    ProgramTexts texts(forms.salesWindow, forms.stock.window);
    Tlang lang(main, boxes, texts);
    lang.apply_texts(1, 1);
    // Once every form exists: the messages again, and the texts on all of them.
    lang.load_messages();
    lang.apply_texts(1, 1);
    platform::qt::useQtTranslations(languageCode(main));

    window.hide();
    if (!main.terminate_requested) QApplication::exec();
}

}  // namespace

namespace {

constexpr const char* kUsage =
    "usage: kv_desk_7100 [/nohide] [/ini FILE] [/fin FILE] [/finfo FILE] [/fout FILE]\n"
    "       kv_desk_7100 --help | --version\n"
    "  /nohide      show the main window at start instead of only the tray icon\n"
    "  /ini FILE    the program's settings instead of lm7100_cfg.ini in the program folder\n"
    "  /fin FILE    the bill file handed to the bridge\n"
    "  /finfo FILE  the bridge's answer file\n"
    "  /fout FILE   the bridge's error file\n"
    "Qt's own options (-platform NAME, ...) are taken as well.\n";

// The arguments Qt left: the program's switches, a value after each of those that takes one.
bool knownArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "/nohide" || arg == "/NOHIDE") continue;
        if (arg == "/ini" || arg == "/fin" || arg == "/finfo" || arg == "/fout") {
            ++i;  // a switch given last without its value is ignored, as the program always did
            continue;
        }
        std::cerr << "kv_desk_7100: unknown argument '" << arg << "'\n" << kUsage;
        return false;
    }
    return true;
}

}  // namespace

int win_main(int argc, char** argv) {
    // Before the application object, which needs a display.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "kv_desk_7100 " << platform::kSuiteVersion << "\n";
        return 0;
    }
    QApplication app(argc, argv);
    if (!knownArguments(argc, argv)) return 2;
    QApplication::setApplicationName(QStringLiteral("POKL7100L"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Texts for the bridge carry a decimal point whatever the user's settings.
    std::setlocale(LC_NUMERIC, "C");
    platform::qt::QtDispatcher dispatcher;
    platform::setUiDispatcher(&dispatcher);
    platform::qt::installUiScripting(&app);
    platform::qt::useDesignFonts();
    ui::installSlovakCollation();
    // A handler's exception ends in the class library's error box, never in the loop.
    platform::qt::setErrorReporter([](std::exception_ptr error) { LayerBoxes::exception(whatOf(error)); });
    int status = 0;
    {
        ui::TillMainWindow window;
        qt::QtPosBoxes boxes(&window);
        TSLM7100 main;
        main.view = &window;
        main.boxes = &boxes;
        platform::qt::QtDeviceWaiter deviceWaiter;
        EventLoopWaiter linkWaiter(deviceWaiter);
        main.waiter = &linkWaiter;
        main.decimal_separator = userSeparator();
        std::vector<std::string> arguments;
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
        // A database error no handler caught still says what failed, under the program's own title.
        platform::qt::setErrorReporter([&main](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const platform::tables::TableError& e) {
                main.show_box({main.msg_table[Msg::kDatabaseError] + "\r\n" + e.what(),
                               main.msg_table[Msg::kAppTitle], BoxButtons::ok, BoxAnswer::ok, BoxIcon::error,
                               true, BoxOwner::application});
            } catch (...) {
                LayerBoxes::exception(whatOf(error));
            }
        });
        try {
            run(main, window, boxes, dispatcher, arguments);
        } catch (const std::exception& e) {
            LayerBoxes::exception(platform::qt::toQString(e.what()));
            status = 1;
        }
        platform::qt::setErrorReporter(
            [](std::exception_ptr error) { LayerBoxes::exception(whatOf(error)); });
        if (main.window) main.window->stop();
        main.Timer_kvdesk.reset();
        dispatcher.stop();
    }
    platform::qt::setErrorReporter({});
    platform::setUiDispatcher(nullptr);
    return status;
}

}  // namespace pos::app
