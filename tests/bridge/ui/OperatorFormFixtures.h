// Fixtures of the small operator forms: a form's window over its presenter on the offscreen platform,
// and the presenter with the real model against the simulated PPEKK (bills read back from debug.txt).
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "bridge/config/Configuration.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/support/ModalRun.h"
#include "tests/support/RecordingUi.h"

namespace operator_forms {

// The window and a presenter that takes it as its view, with the comma as decimal separator.
template <typename Window, typename Presenter>
class FormWindowTest : public testing::Test {
  protected:
    FormWindowTest() { window.setPresenter(&form); }
    template <typename T = QWidget>
    T* find(const char* name) {
        return window.template findChild<T*>(name);
    }
    void key(QWidget* to, int k, const QString& text) { test_support::pressKey(to, k, text); }
    // Runs `steps` inside the modal show; true when the form closed on its own.
    bool whileOpen(std::function<void()> steps) {
        return test_support::runWhileOpen(
            window, [this] { window.exec(); }, steps);
    }

    Window window;
    test_support::RecordingBoxes boxes;
    Presenter form{window, boxes, ','};
};

// The real model with debug.txt on; a subclass hands `model` to its presenter.
class FormModelTest : public model_test::ModelSimTest {
  protected:
    void SetUp() override {
        ModelSimTest::SetUp();
        settings.debug = true;
        model = makeModel();
    }
    void TearDown() override {
        model->joinWorker();
        model.reset();
        ModelSimTest::TearDown();
    }
    // Runs `click` with intake open and waits for the worker.
    void sendBill(const std::function<void()>& click) {
        model->acceptNextBill();
        click();
        model->joinWorker();
    }
    // The bill texts in debug.txt without their time lines (one bill expected).
    std::string debugBill() const {
        const std::string path = file("debug") + "/debug.txt";
        if (!model_test::exists(path)) return {};
        const std::string text = model_test::readFile(path);
        return text.size() < 23 ? text : text.substr(23);  // CR LF, the time, CR LF
    }

    std::unique_ptr<zelvo::model::ZelvoModel> model;
};

}  // namespace operator_forms
