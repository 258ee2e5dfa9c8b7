// Plain-text documents, summary slips and bills the bridge hands to its own bill road, against the
// recording stand-in of KovlinkDLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "FakeDeviceModel.h"
#include "ModelTestSupport.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::FmException;
using zelvo::device::QorvConfig;

namespace {

using Calls = std::vector<std::string>;

class PrintingTest : public model_test::DeviceOpsTest {
  protected:
    void SetUp() override {
        DeviceOpsTest::SetUp();
        // PPEK state 2: no fiscal document open, so lines go as non-fiscal announcements.
        fake->setVariable("F11", "F11;1;2;3;4;2");
        auto& c = model->settings();
        c.outWidth = 40;
        c.identHeader.clear();
        c.header.clear();
        c.footer.clear();
    }

    // The device commands of a document, without the PPEK state read before each line.
    Calls printed() {
        Calls out;
        for (auto& call : deviceCalls())
            if (call != var("F11")) out.push_back(call);
        return out;
    }
    std::string begin() const { return "paragonBegin(" + dev + ",0,3,1,0,0,0)"; }
    std::string line(const std::string& text) const {
        return "printAnnouncementNF(" + dev + ",0," + text + ")";
    }
    std::string end() const { return "paragonEnd(" + dev + ",0,0)"; }
    std::string cancel() const { return "destroyParagon(" + dev + ",0,Ukoncenie blocku)"; }
    // The bar-code settings the client sends before every begin.
    std::string barcodeParams() const {
        std::string call = "setBCparm(" + dev;
        for (const auto& p : qorv().barcodeParams) call += "," + std::to_string(p.load());
        return call + ")";
    }
    Calls document(const std::vector<std::string>& lines) const {
        Calls out{barcodeParams(), begin()};
        for (const auto& l : lines) out.push_back(line(l));
        out.push_back(end());
        return out;
    }
};

TEST_F(PrintingTest, TextIsOneDocumentWithALinePerLf) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"empty", "", {}},
        {"trailing LF adds no line", "A\n", {"A"}},
        {"empty line between", "A\n\nB", {"A", "", "B"}},
        {"CR LF line ends", "A\r\nB\r\n", {"A", "B"}},
        {"CR alone does not split", "A\rB", {"AB"}},
        {"only LF", "\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->printText(c.text);
        EXPECT_EQ(printed(), document(c.lines));
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrintingTest, ClosedLinkIsOpenedFirst) {
    disconnect();
    model->printText("A");
    Calls expected{open()};
    for (const auto& call : document({"A"})) expected.push_back(call);
    EXPECT_EQ(printed(), expected);
}

TEST_F(PrintingTest, FailedConnectLeavesUnloggedAndPrintsNothing) {
    disconnect();
    fake->script("openFM", {99});
    EXPECT_THROW(model->printText("A"), zelvo::core::Error);
    EXPECT_EQ(printed(), Calls{open()});
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrintingTest, LinesAreCutToTheWidthLessOneWithRoomForTildeCodes) {
    const std::string fifty(50, 'x');
    const std::string tildes = "~0D~0A" + std::string(44, 'y');
    model->printText(fifty + "\n" + tildes);
    EXPECT_EQ(printed(), document({fifty.substr(0, 39), tildes.substr(0, 45)}));
}

TEST_F(PrintingTest, BarCodeLinePrintsAsBarCode) {
    model->printText("^b5123456^k\r\n");
    EXPECT_EQ(printed(), (Calls{barcodeParams(), begin(), "printBC(" + dev + ",5,123456)", end()}));
}

TEST_F(PrintingTest, RefusedBeginIsCancelledAndPrintedWhenTheStateAllowsIt) {
    fake->script("paragonBegin", {52, 52});  // the client's own retry fails too
    model->printText("A");
    const Calls calls = printed();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(Calls(calls.end() - 3, calls.end()), (Calls{begin(), line("A"), end()}));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), cancel()), 2);  // the client's and the ladder's
    EXPECT_EQ(log.codes(), std::vector<std::int16_t>{52});
}

TEST_F(PrintingTest, RefusedBeginInStateZeroOrOneReachesTheCaller) {
    for (const char* state : {"0", "1"}) {
        SCOPED_TRACE(state);
        fake->setVariable("F11", std::string("F11;1;2;3;4;") + state);
        fake->script("paragonBegin", {52, 52});
        const auto before = log.lines().size();
        EXPECT_THROW(model->printText("A"), zelvo::core::InvalidStateError);
        const Calls calls = printed();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), line("A")), 0);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), end()), 0);
        ASSERT_EQ(log.lines().size(), before + 1);
        EXPECT_EQ(log.lines().back().first, 52);
    }
}

// A failed line leaves the document open; the next document's refused begin cancels it.
TEST_F(PrintingTest, FailedLineLeavesTheDocumentForTheNextBeginToCancel) {
    fake->script(line("B"), {7});
    EXPECT_THROW(model->printText("A\nB\nC"), zelvo::core::InvalidResponseError);
    EXPECT_EQ(printed(), (Calls{barcodeParams(), begin(), line("A"), line("B")}));
    EXPECT_TRUE(log.lines().empty());

    fake->script("paragonBegin", {52, 52});
    model->printText("D");
    const Calls calls = printed();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), cancel()), 2);
    EXPECT_EQ(Calls(calls.end() - 3, calls.end()), (Calls{begin(), line("D"), end()}));
}

TEST_F(PrintingTest, SlipIsFramedWithHeadersFooterAndPaperCut) {
    struct Case {
        const char* name;
        std::string identHeader, header, text, footer;
        std::vector<std::string> lines;
    };
    const std::string cut = "~0D~0A~1D~56~42~01";
    const std::vector<Case> cases = {
        {"all empty", "", "", "X", "", {"", "X" + cut}},
        {"slip ends its line", "", "", "X\r\n", "", {"", "X", cut}},
        {"settings texts", "FIRMA", "HLAVA\r\n", "X\r\n", "PATA", {"FIRMA", "HLAVA", "X", "PATA" + cut}},
        // '^' codes of the slip and its settings texts are replaced as in any bill.
        {"codes", "", "^B\r\n", "A^LB^t\r\n", "^^", {"", "~1B~21", "A", "B", "^" + cut}},
    };
    settings.printerSeqConfig.boldFont = "0x1B,0x21";
    model.reset();
    model = makeModel();  // takes the printer sequences
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& s = model->settings();
        s.identHeader = c.identHeader;
        s.header = c.header;
        s.footer = c.footer;
        model->printSlip(c.text);
        EXPECT_EQ(printed(), document(c.lines));
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PrintingTest, RefusedSlipIsLoggedAndPrintsNothing) {
    try {
        model->printSlip("A\x1B#B");
        ADD_FAILURE() << "no error";
    } catch (const FmException& e) {
        EXPECT_EQ(e.code(), -553);
    }
    EXPECT_TRUE(printed().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].first, -999);
    EXPECT_EQ(log.lines()[0].second, W1250("Nepovolená sekvencia v doklade").str());
}

// A device failure of the begin is logged by the ladder and again by the slip.
TEST_F(PrintingTest, SlipDeviceFailureIsLoggedTwice) {
    fake->script("paragonBegin", {7});
    EXPECT_THROW(model->printSlip("X"), zelvo::core::InvalidResponseError);
    EXPECT_EQ(log.codes(), (std::vector<std::int16_t>{7, -999}));
}

// Reports from the tray menu print on the user-interface thread; a bill in work keeps the device.
TEST_F(PrintingTest, HolderOfTheDevicePrintsOthersAreRefused) {
    std::promise<void> held;
    std::promise<void> done;
    std::thread worker([&] {
        auto hold = model->tryDeviceUse();
        model->printText("A");  // the holder itself prints
        held.set_value();
        done.get_future().wait();
    });
    held.get_future().wait();
    EXPECT_EQ(printed(), document({"A"}));
    EXPECT_THROW(model->printText("B"), zelvo::model::DeviceBusyError);
    EXPECT_THROW(model->printSlip("B"), zelvo::model::DeviceBusyError);
    done.set_value();
    worker.join();
    EXPECT_TRUE(printed().empty());
}

// The form learns whether its document went on the bill road or was dropped.
TEST_F(PrintingTest, SubmittedBillTellsWhetherTheBillRoadTookIt) {
    const std::string bill =
        "\x1Bn"
        "A\r\n\x1B"
        "e";
    ASSERT_FALSE(model->isAccepting());
    EXPECT_FALSE(model->submitTextBill(bill));
    EXPECT_TRUE(ui.calls().empty());

    ui.holdStart = true;
    model->acceptNextBill();
    EXPECT_TRUE(model->submitTextBill(bill));
    ASSERT_TRUE(ui.waitFor("start", std::chrono::seconds(10)));
    // A second document while the first is in work is dropped, not queued.
    model->acceptNextBill();
    EXPECT_FALSE(model->submitTextBill(bill));
    ui.releaseStart();
    model->joinWorker();
    const auto calls = ui.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
}

}  // namespace
