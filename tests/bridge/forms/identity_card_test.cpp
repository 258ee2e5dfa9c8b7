// The E-Kasa card without a display: the browse buttons on the shared open-file dialog, the import
// check and its boxes, the import run with its report and identity display, the refresh, the save guard
// and the validity lines in two time zones; real identity files, keystores and model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <stdexcept>

#include "bridge/identity/IdentityHeader.h"
#include "platform/Cp1250Literal.h"
#include "tests/bridge/forms/IdentityCardFixture.h"

using zelvo::identity::identityHeaderText;
namespace OpenSSL = zelvo::identity::OpenSSL;

namespace Lang = zelvo::core::Lang;

namespace {

using namespace identity_card_test;
using namespace std::chrono_literals;
using zelvo::forms::IdentityCard;
using zelvo::forms::TaskSlot;

// The import's report line by line. Tests compare it whole, so order and empty lines count, and
// the validity test picks entries 3 and 4 as the start and end of the certificate. A field with no
// value keeps its label, as "description " does.
const std::vector<std::string> kStandardPayerReport = {
    "Vstupné údaje sú platné",
    "Autentifikačné data:",
    "CertificateAlias: 88812345678900001",
    "Začiatok platnosti certifikátu: Rok: 2020 Mesiac: 1 Deň: 1 Čas: 00:00:00",
    "Koniec platnosti certifikátu: Rok: 2049 Mesiac: 11 Deň: 7 Čas: 23:59:59",
    // subject, sorted by short name, capitals first; of the two OU the later one
    "C SK",
    "CN Žltý kôň",
    "O Firma s.r.o.",
    "OU 88812345678900001",
    "description ",
    "organizationIdentifier VATSK-2020123456",
    // issuer
    "C SK",
    "CN Test CA",
    "O Testovací úrad",
    "",
    "Identifikačné data:",
    "ICO: 12345678",
    "DIC: 2020123456",
    "ICDPH: SK2020123456",
    "Organization unit:",
    "CRC: 88812345678900001",
    "Názov: Predajňa Žilina",
    "Typ tlačiarne: Standard",
    "Krajina: SK",
    "Mesto: Žilina",
    "Ulica: Národná",
    "Meno fin. správy: Žltý kôň s.r.o.",
    "Krajina: Slovenská republika",
    "Mesto: Bratislava",
    "Ulica: Hlavná",
    "Číslo budovy: 12",
    "PSČ: 81101",
    "RegNum: 345",
};

// The same report for a portable register of a company outside VAT.
std::vector<std::string> portableNonPayerReport() {
    std::vector<std::string> lines;
    for (const auto& line : kStandardPayerReport) {
        // rfind with position 0 tests for a prefix: it can match at the start of the line and
        // nowhere else.
        if (line.rfind("ICDPH: ", 0) == 0) continue;
        if (line == "Typ tlačiarne: Standard") {
            lines.push_back("Typ tlačiarne: Portable");
            continue;
        }
        // Whole lines are compared, so the register's address goes while the company's "Krajina:
        // Slovenská republika" and "Ulica: Hlavná" stay.
        if (line == "Krajina: SK" || line == "Mesto: Žilina" || line == "Ulica: Národná") continue;
        lines.push_back(line);
    }
    return lines;
}

// The header of the identity as memo lines.
std::vector<std::u16string> headerLines(const std::string& identification) {
    // A folder of its own, so that reading the header does not touch the files the card under test
    // is using.
    ScratchDir dir;
    ScratchDir::write(dir.file("auth.xml"), authXml("winter.p12"));
    ScratchDir::write(dir.file("id.xml"), identification);
    const zelvo::identity::Auth auth(dir.file("auth.xml"), dir.file("id.xml"), kPassword);
    // The header text is in Windows-1250 while memo lines are UTF-16, so it is converted before it
    // is cut into lines.
    const std::u16string text = platform::codec::windows1250ToUtf16(identityHeaderText(*auth.identityData()));
    std::vector<std::u16string> lines;
    std::size_t start = 0;
    // Each round takes the text up to a line break and goes on 2 characters later, behind it. For
    // "A\r\nBC\r\n" that gives "A" (start 0, end 1) and "BC" (start 3, end 5), and start ends at
    // 7, the text's length.
    for (std::size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // Text after the last break would be left out of lines; this check makes such a header fail
    // instead of being cut short.
    EXPECT_EQ(start, text.size()) << "the header ends with a line break";
    return lines;
}

class IdentityCardTest : public CardTest {};

TEST_F(IdentityCardTest, BrowseButtonsFillTheirFieldOnTheSharedDialog) {
    const std::string xmlFilter = W1250("Xml súbory (*.xml)|*.xml");
    const std::string allFiles = W1250("Všetky súbory (*.*)|*.*");
    struct Case {
        bool identify;
        std::string outputPath;
        std::optional<std::string> chosen;  // nothing: cancelled
    };
    const Case cases[] = {
        {false, "/srv/out", "/data/a.xml"}, {false, "/srv/out", std::nullopt},
        {true, "/srv/out", "/data/i.xml"},  {true, "/srv/out", std::nullopt},
        {true, "", "/data/i.xml"},  // an empty output path leaves the folder to the system
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.identify ? "identify " : "auth ") + (c.chosen ? *c.chosen : "cancel"));
        const std::string field = c.identify ? "editIdPath" : "editAuthPath";
        const std::string title = c.identify ? W1250("Cesta k identifikačnému XML súboru").str()
                                             : W1250("Cesta k autentifikačnému XML súboru").str();
        // Both fields get a value, so each case can also prove that the other button's field was
        // left alone.
        view->setText("editAuthPath", "old auth");
        view->setText("editIdPath", "old id");
        view->setText("editOutputPath", c.outputPath);
        view->setFocus("editCertPass");
        // The dialog object is shared between uses. This name is what a cancelled dialog must
        // leave in it.
        presenter->OpenDialog1().fileName = "earlier";
        files.calls.clear();
        // One answer for one dialog; the call count asserted below makes sure that the press
        // opened just one.
        files.answers = {c.chosen};
        if (c.identify)
            card().btnListIdentifyClick();
        else
            card().btnListAuthClick();

        ASSERT_EQ(files.calls.size(), 1u);
        EXPECT_EQ(files.calls[0].title, title);
        EXPECT_EQ(files.calls[0].folder, c.outputPath);
        EXPECT_EQ(files.calls[0].filter, xmlFilter);
        EXPECT_EQ(view->text(field), c.chosen ? *c.chosen : (c.identify ? "old id" : "old auth"));
        EXPECT_EQ(view->text(c.identify ? "editAuthPath" : "editIdPath"), c.identify ? "old auth" : "old id");
        // The two buttons differ here: the identify button clears the focus whether a file was
        // chosen or not, and the auth button leaves it where it was.
        EXPECT_EQ(view->focused, c.identify ? "" : "editCertPass");
        // The all-files filter is back; title and file name stay as this use left them.
        const auto& dialog = presenter->OpenDialog1();
        EXPECT_EQ(dialog.filter, allFiles);
        EXPECT_EQ(dialog.title, title);
        EXPECT_EQ(dialog.fileName, c.chosen ? *c.chosen : "earlier");
    }
    // A picker of the files card sets its own title and folder only, and so opens with all files.
    auto& dialog = presenter->OpenDialog1();
    dialog.title = "Input";
    dialog.initialDir = "/in";
    dialog.execute();
    EXPECT_EQ(files.calls.back().filter, allFiles);
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(IdentityCardTest, ImportCheckRefusesWithOneBox) {
    const std::string missing = file("missing.xml");
    std::string wrongPassword, noPassword;
    // The password texts come from verifyIdentity itself, so the cases check that the box passes
    // the reason on without fixing its wording here.
    zelvo::identity::Auth(authPath, idPath, "zle").verifyIdentity(wrongPassword);
    zelvo::identity::Auth(authPath, idPath, "").verifyIdentity(noPassword);
    // An empty reason would be read below as the verified case, and two equal ones could not show
    // that a wrong and an empty password are told apart.
    ASSERT_FALSE(wrongPassword.empty());
    ASSERT_FALSE(noPassword.empty());
    ASSERT_NE(wrongPassword, noPassword);
    // This file exists and can be read, but its tags do not match, so it passes the path checks
    // and fails in the parser.
    test_support::writeFile(file("broken.xml"), "<a><b></a>");
    struct Case {
        const char* name;
        std::string auth, id, password;
        std::string box;  // a part of the one box's text; empty: no box and a verified object
    };
    // The cases follow the order of the checks: empty fields, then two paths that both name no
    // file, then a single missing file by its name, then the XML, then the password. Blanks are
    // not trimmed: " " counts as filled, and a leading blank makes a good path a missing one.
    const Case cases[] = {
        {"both empty", "", "", kPassword, "Fill in path to auth and id data"},
        {"auth empty", "", idPath, kPassword, "Fill in path to auth and id data"},
        {"id empty", authPath, "", kPassword, "Fill in path to auth and id data"},
        {"blanks fill a field", " ", " ", kPassword, "File path is invalid"},
        {"neither exists", missing, missing, kPassword, "File path is invalid"},
        {"a folder is no file", dir, dir, kPassword, "File path is invalid"},
        {"only auth exists", authPath, missing, kPassword, "'" + missing + "' neexistuje!"},
        {"only id exists", missing, idPath, kPassword, "'" + missing + "' neexistuje!"},
        {"blanks kept", " " + authPath, idPath, kPassword, "' " + authPath + "' neexistuje!"},
        {"not XML", file("broken.xml"), idPath, kPassword, W1250("Xml data sa nepodarilo načítať")},
        {"wrong password", authPath, idPath, "zle", wrongPassword},
        {"empty password", authPath, idPath, "", noPassword},
        {"verified", authPath, idPath, kPassword, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        view->setText("editAuthPath", c.auth);
        view->setText("editIdPath", c.id);
        view->setText("editCertPass", c.password);
        view->setFocus("btnLoadImport");
        const auto auth = card().openImportFiles();
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.calls.empty());
            ASSERT_NE(auth, nullptr);
            std::string message;
            // The object handed back can be verified once more, which loadAuth does again when it
            // shows the report.
            EXPECT_TRUE(auth->verifyIdentity(message));
        } else {
            EXPECT_EQ(auth, nullptr);
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].kind, "message");
            EXPECT_NE(boxes.calls[0].text.find(c.box), std::string::npos) << boxes.calls[0].text;
        }
        // The check is a step of its own: passed or refused, it touches neither the report memo
        // nor the focus.
        EXPECT_EQ(memo("memoAuth"), std::vector<std::u16string>{u"Vyčítané údaje"});
        EXPECT_EQ(view->focused, "btnLoadImport");
    }
}

TEST_F(IdentityCardTest, RefusalTextsFollowTheLanguageFileAndAnEmptyOneShowsNoBox) {
    // One refusal text is translated and the other is set to nothing. An entry that is present but
    // empty silences its box, unlike a missing entry, which falls back to the English text.
    test_support::writeFile(file("exe") + "/CARD.lang",
                            "[TRANSLATION]\nfillInAuthPath=Vypln cesty\ninvalidFilePath=\n");
    Lang::setLanguage("CARD");
    view->setText("editIdPath", "");
    EXPECT_EQ(card().openImportFiles(), nullptr);
    view->setText("editIdPath", file("missing.xml"));
    view->setText("editAuthPath", file("missing.xml"));
    // The import is refused just the same, though no box says so; the list below therefore holds
    // the first refusal alone.
    EXPECT_EQ(card().openImportFiles(), nullptr);
    EXPECT_EQ(boxes.calls, (std::vector<test_support::BoxCall>{{"message", "", "Vypln cesty"}}));
}

TEST_F(IdentityCardTest, ImportShowsTheReportAndTheIdentity) {
    struct Case {
        const char* name;
        std::string identification;
        std::vector<std::string> report;
        bool payer, portable;
    };
    const Case cases[] = {
        {"standard payer", standardPayerXml(), kStandardPayerReport, true, false},
        {"portable non-payer", portableNonPayerXml(), portableNonPayerReport(), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFiles("winter.p12", c.identification);
        view->setLines("memoHead", {u"earlier header"});
        // Both switches start opposite to the expected result, so a switch the import fails to set
        // is caught.
        view->setChecked("swPayer", !c.payer);
        view->setChecked("swPortable", !c.portable);
        view->setVisible("labelPayerLoad", true);
        view->setFocus("btnLoadImport");
        card().btnLoadImportClick();

        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_EQ(memo("memoAuth"), wide(c.report));
        // The expected header is built straight from the same identity XML, without the card, and
        // then compared with what the card put in the memo.
        const auto header = headerLines(c.identification);
        EXPECT_EQ(memo("memoHead"), header);
        ASSERT_FALSE(header.empty());
        EXPECT_EQ(header.front(), u"Predajňa Žilina");
        EXPECT_EQ(view->checked("swPayer"), c.payer);
        EXPECT_EQ(view->checked("swPortable"), c.portable);
        // The import sets the payer switch but leaves this label as it found it.
        EXPECT_TRUE(view->visible("labelPayerLoad"));
        EXPECT_EQ(view->focused, "");
    }
}

TEST_F(IdentityCardTest, EachPressReadsTheFilesAgain) {
    card().btnLoadImportClick();
    const auto report = memo("memoAuth");
    ASSERT_EQ(report, wide(kStandardPayerReport));
    // The first import succeeded from this very path, so an Auth kept from that press would hide
    // the change.
    test_support::writeFile(idPath, "not xml");
    card().btnLoadImportClick();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, W1250("Xml data sa nepodarilo načítať").str());
    // The files are checked before the memos are cleared, so a refused import keeps the earlier
    // report on screen.
    EXPECT_EQ(memo("memoAuth"), report);
}

TEST_F(IdentityCardTest, LoadWithoutAModelLeavesTheMemosAndClearsTheFocus) {
    // With no model the press shows nothing and raises nothing, yet it still clears the focus as a
    // finished import does.
    presenter->setModel(nullptr);
    view->setLines("memoHead", {u"header"});
    view->setFocus("btnLoadImport");
    card().btnLoadImportClick();
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(memo("memoAuth"), std::vector<std::u16string>{u"Vyčítané údaje"});
    EXPECT_EQ(memo("memoHead"), std::vector<std::u16string>{u"header"});
    EXPECT_EQ(view->focused, "");
}

TEST_F(IdentityCardTest, RefreshShowsTheNotLoadedLineInBothMemos) {
    struct Case {
        const char* language;
        std::u16string line;
    };
    test_support::writeFile(file("exe") + "/CARD.lang",
                            "[TRANSLATION]\nauthFailedToLoad=" + W1250("Nenačítané").str() + "\n");
    // This test writes no file for NONE, so that language shows the built-in English line; CARD
    // supplies its own.
    for (const auto& c : {Case{"NONE", u"Auth failed to load"}, Case{"CARD", u"Nenačítané"}}) {
        SCOPED_TRACE(c.language);
        Lang::setLanguage(c.language);
        // Fills both memos first, so the refresh has a full report and header to replace with the
        // one line.
        card().btnLoadImportClick();
        ASSERT_EQ(memo("memoAuth").size(), kStandardPayerReport.size());
        card().loadAuth(nullptr);
        EXPECT_EQ(memo("memoAuth"), std::vector<std::u16string>{c.line});
        EXPECT_EQ(memo("memoHead"), std::vector<std::u16string>{c.line});
        // The switches keep what the import showed.
        EXPECT_TRUE(view->checked("swPayer"));
    }
}

TEST_F(IdentityCardTest, AFailingSecondVerificationLeavesOneReasonLine) {
    card().btnLoadImportClick();
    // Built directly, because openImportFiles would refuse the wrong password and hand back
    // nothing. This is how loadAuth's own verification can be made to fail.
    const zelvo::identity::Auth wrong(authPath, idPath, "zle");
    std::string reason;
    ASSERT_FALSE(wrong.verifyIdentity(reason));
    view->setFocus("btnLoadImport");
    // loadAuth takes a pointer to a non-const Auth, hence the cast.
    card().loadAuth(const_cast<zelvo::identity::Auth*>(&wrong));
    EXPECT_EQ(memo("memoAuth"), std::vector<std::u16string>{platform::codec::windows1250ToUtf16(reason)});
    // The memo was cleared before the verification failed, so the header of the first import is
    // gone, while the switch below still shows that import's payer.
    EXPECT_TRUE(memo("memoHead").empty());
    EXPECT_TRUE(view->checked("swPayer"));
    EXPECT_EQ(view->focused, "btnLoadImport");
}

// What the show step raises after the report is in memoAuth, by the handler that takes it.
TEST_F(IdentityCardTest, FailuresOfTheShowStep) {
    enum class Raise { runtime, passwordMissing, passwordWrong, other };
    struct Case {
        const char* name;
        Raise raise;
        std::optional<std::u16string> appended;  // nothing: the exception passes out
        std::string focus;
    };
    const Case cases[] = {
        {"runtime error", Raise::runtime, u"disk full", "btnLoadImport"},
        {"password missing", Raise::passwordMissing, u"Zadajte heslo", "editCertPass"},
        {"password wrong", Raise::passwordWrong, u"Heslo je neplatné", "editCertPass"},
        {"another kind", Raise::other, std::nullopt, "btnLoadImport"},
    };
    // One verified object serves all the cases; the failures come from the view and not from the
    // identity.
    const auto auth = card().openImportFiles();
    ASSERT_NE(auth, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case. The hook holds it by reference, so the hook has to be taken
        // off before the round ends.
        int headSets = 0;
        // The clear sets memoHead first; the second set is the identity's header.
        view->beforeSetLines = [&](const std::string& memo) {
            // Sets of other memos return before the counter moves. For memoHead the first set, the
            // clear, passes and the second one throws.
            if (memo != "memoHead" || ++headSets != 2) return;
            switch (c.raise) {
                case Raise::runtime:
                    throw std::runtime_error("disk full");
                case Raise::passwordMissing:
                    // The flag picks the line shown: true asks for the password, false calls it
                    // invalid. The exception's own words, "missing" and "wrong", do not appear in
                    // the memo.
                    throw OpenSSL::X509PasswordException("missing", true);
                case Raise::passwordWrong:
                    throw OpenSSL::X509PasswordException("wrong", false);
                case Raise::other:
                    // logic_error is not a runtime_error, so the handler that appends the message
                    // does not take it and it leaves loadAuth.
                    throw std::logic_error("no memo");
            }
        };
        view->setFocus("btnLoadImport");
        if (c.appended) {
            card().loadAuth(auth.get());
        } else {
            EXPECT_THROW(card().loadAuth(auth.get()), std::logic_error);
        }
        view->beforeSetLines = nullptr;
        auto expected = wide(kStandardPayerReport);
        if (c.appended) expected.push_back(*c.appended);
        // The reason is added under the complete report, which was written before the header step
        // failed.
        EXPECT_EQ(memo("memoAuth"), expected);
        // The clear had emptied it, and the hook threw before the new header could be set.
        EXPECT_TRUE(memo("memoHead").empty());
        EXPECT_EQ(view->focused, c.focus);
    }
    // From the load button the other kind passes on too, and the focus is left where it was.
    view->beforeSetLines = [](const std::string&) { throw std::logic_error("no memo"); };
    view->setFocus("btnLoadImport");
    EXPECT_THROW(card().btnLoadImportClick(), std::logic_error);
    view->beforeSetLines = nullptr;
    EXPECT_EQ(view->focused, "btnLoadImport");
}

TEST_F(IdentityCardTest, TheSaveGuardChangesNothing) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // Keeps the save slot busy while the button is pressed. The wait ends after 5 seconds at the
    // latest, so a test that breaks off before the release does not hang the task for good.
    ASSERT_TRUE(presenter->startTask(TaskSlot::Save, "", {}, [released] { released.wait_for(5s); }, {}));
    view->setLines("memoHead", {u"header"});
    view->setFocus("editCertPass");
    card().btnLoadImportClick();
    release.set_value();
    EXPECT_EQ(boxes.calls,
              (std::vector<test_support::BoxCall>{{"message", "", "Please wait until saving is finished"}}));
    EXPECT_EQ(memo("memoAuth"), std::vector<std::u16string>{u"Vyčítané údaje"});
    EXPECT_EQ(memo("memoHead"), std::vector<std::u16string>{u"header"});
    EXPECT_EQ(view->focused, "editCertPass");
    const auto end = std::chrono::steady_clock::now() + 5s;
    // Runs the event loop until the slot is free, for 5 seconds at most, so that the task is over
    // before the fixture is taken down.
    while (presenter->slotBusy(TaskSlot::Save) && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(presenter->slotBusy(TaskSlot::Save));
}

TEST_F(IdentityCardTest, ValidityLinesHoldTheCertificatesDigitsInEveryZone) {
    struct Case {
        const char* zone;
        const char* keystore;
        std::u16string end;
    };
    // A conversion to local time would show in the Bratislava cases: 23:59:59 in November would
    // become 00:59:59 on the 8th, and 08:05:09 in July, with summer time, 10:05:09. The UTC cases
    // give the digits both must keep.
    const Case cases[] = {
        {"UTC", "winter.p12", u"Koniec platnosti certifikátu: Rok: 2049 Mesiac: 11 Deň: 7 Čas: 23:59:59"},
        {"UTC", "summer.p12", u"Koniec platnosti certifikátu: Rok: 2049 Mesiac: 7 Deň: 1 Čas: 08:05:09"},
        {"Europe/Bratislava", "winter.p12",
         u"Koniec platnosti certifikátu: Rok: 2049 Mesiac: 11 Deň: 7 Čas: 23:59:59"},
        {"Europe/Bratislava", "summer.p12",
         u"Koniec platnosti certifikátu: Rok: 2049 Mesiac: 7 Deň: 1 Čas: 08:05:09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.keystore);
        // Must be in force before the import formats the dates; it lasts until the end of the
        // round.
        const ScopedTimeZone zone(c.zone);
        writeFiles(c.keystore, standardPayerXml());
        card().btnLoadImportClick();
        const auto lines = memo("memoAuth");
        // Stops the test on a short report, since entries 3 and 4 are read next without a further
        // check.
        ASSERT_GT(lines.size(), 4u);
        EXPECT_EQ(lines[3], u"Začiatok platnosti certifikátu: Rok: 2020 Mesiac: 1 Deň: 1 Čas: 00:00:00");
        EXPECT_EQ(lines[4], c.end);
    }
}

TEST(IdentityCardAddressTest, BlocksOfThreeToSixLines) {
    struct Case {
        const char* name;
        std::string country, municipality, street, building, postal, registration;
        std::vector<std::string> lines;
    };
    // Country, town and street get a line even when empty; building number, postal code and
    // registration number get one when they hold something. A blank counts as something, so " "
    // gives the label followed by two spaces.
    const Case cases[] = {
        {"all empty", "", "", "", "", "", "", {"Krajina: ", "Mesto: ", "Ulica: "}},
        {"three", "SK", "Nitra", "Dlhá", "", "", "", {"Krajina: SK", "Mesto: Nitra", "Ulica: Dlhá"}},
        {"a blank building number",
         "SK",
         "Nitra",
         "Dlhá",
         " ",
         "",
         "",
         {"Krajina: SK", "Mesto: Nitra", "Ulica: Dlhá", "Číslo budovy:  "}},
        {"six",
         "SK",
         "Nitra",
         "Dlhá",
         "4",
         "94901",
         "1200",
         {"Krajina: SK", "Mesto: Nitra", "Ulica: Dlhá", "Číslo budovy: 4", "PSČ: 94901", "RegNum: 1200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zelvo::bill::PhysicalAddress address;
        const auto cp = [](const std::string& utf8) { return platform::codec::utf8ToWindows1250(utf8); };
        // Empty values are not set at all, so the short cases run on an address whose fields were
        // left untouched.
        if (!c.country.empty()) address.setCountry(cp(c.country));
        if (!c.municipality.empty()) address.setMunicipality(cp(c.municipality));
        if (!c.street.empty()) address.setStreetName(cp(c.street));
        if (!c.building.empty()) address.setBuildingNumber(cp(c.building));
        if (!c.postal.empty()) address.setDeliveryAddress(cp(c.postal));
        if (!c.registration.empty()) address.setPropertyRegistrationNumber(cp(c.registration));
        // showAddress adds to the lines it is given; the entry already there must stay in front.
        std::vector<std::u16string> lines{u"before"};
        IdentityCard::showAddress(address, lines);
        auto expected = wide(c.lines);
        expected.insert(expected.begin(), u"before");
        EXPECT_EQ(lines, expected);
    }
}

}  // namespace
