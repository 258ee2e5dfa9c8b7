// The E-Kasa card against real identity files: keystores made once with the openssl command, the
// identification and authentication files written into a model test's scratch folder, and the dialog
// with a real model on the simulated PPEKK, run on the user-interface thread.
#pragma once

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/core/Base64.h"
#include "bridge/core/Languages.h"
#include "bridge/forms/IdentityCard.h"
#include "bridge/forms/SettingsPresenter.h"
#include "platform/Codec.h"
#include "platform/qt/QtDispatcher.h"
#include "tests/bridge/core/ScratchDir.h"
#include "tests/bridge/identity/IdentityFixtures.h"
#include "tests/bridge/model/ModelTestSupport.h"
#include "tests/bridge/forms/RoutedDeviceCalls.h"
#include "tests/support/FakeSettingsView.h"
#include "tests/support/KeystoreScript.h"
#include "tests/support/RecordingUi.h"
#include "tests/support/ScopedTimeZone.h"

namespace identity_card_test {

inline const std::string kRegisterCode = "88812345678900001";
inline const std::string kPassword = "heslo";

// Keystores with one leaf key, password "heslo", valid from 2020-01-01 00:00:00:
//   winter.p12  ends 2049-11-07 23:59:59
//   summer.p12  ends 2049-07-01 08:05:09
// The subject lists CN, OU "first", O, an empty description, OU with the register code, C and an
// organizationIdentifier, in that order; the issuer is C, O and CN of a test authority.
class CardKeystores {
  public:
    static const CardKeystores& get() {
        static const CardKeystores instance;
        return instance;
    }
    std::string bytes(const std::string& name) const { return ScratchDir::read(dir_.file(name)); }

  private:
    CardKeystores() { test_support::runKeystoreScript(dir_.path(), kScript); }

    ScratchDir dir_;

    static constexpr const char* kScript = R"SH(set -e
cat > ca.cnf <<'CNF'
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[ any ]
commonName = optional
[ req ]
distinguished_name = dn
string_mask = utf8only
prompt = no
[ dn ]
CN = Test CA
O = Testovací úrad
C = SK
CNF
cat > leaf.cnf <<'CNF'
[ req ]
distinguished_name = dn
string_mask = utf8only
prompt = no
[ dn ]
CN = Žltý kôň
0.OU = first
O = Firma s.r.o.
description =
1.OU = 88812345678900001
C = SK
organizationIdentifier = VATSK-2020123456
CNF
: > index.txt
echo 01 > serial
openssl req -x509 -config ca.cnf -utf8 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key \
    -out ca.pem -days 3650
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out leaf.key
openssl req -new -config leaf.cnf -utf8 -key leaf.key -out leaf.csr
sign() {
    openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in leaf.csr -out "$1.pem" -preserveDN \
        -notext -utf8 -startdate 20200101000000Z -enddate "$2"
    openssl pkcs12 -export -inkey leaf.key -in "$1.pem" -passout pass:heslo -out "$1.p12"
}
sign winter 20491107235959Z
sign summer 20490701080509Z
)SH";
};

// A standard register of a VAT payer whose premises name only country, town and street.
inline std::string standardPayerXml() {
    std::string xml = kIdentificationXml;
    for (const char* element : {"<ns:BuildingNumber>7</ns:BuildingNumber>",
                                "<ns:PropertyRegistrationNumber>88</ns:PropertyRegistrationNumber>",
                                "<ns:PostalCode>01001</ns:PostalCode>"})
        xml = replaced(xml, element, "");
    return xml;
}

// A portable register of a company that pays no VAT.
inline std::string portableNonPayerXml() {
    std::string xml = replaced(kIdentificationXml, "<ns:IcDph>SK2020123456</ns:IcDph>", "");
    return replaced(xml, "<ns:CashRegisterType>STANDARD</ns:CashRegisterType>",
                    "<ns:CashRegisterType>PORTABLE</ns:CashRegisterType>");
}

inline std::string authXml(const std::string& keystore) {
    const std::string bytes = CardKeystores::get().bytes(keystore);
    return authenticationXml(zelvo::core::base64Encode(bytes.data(), bytes.size()), kRegisterCode);
}

using test_support::ScopedTimeZone;

inline std::vector<std::u16string> wide(const std::vector<std::string>& utf8) {
    std::vector<std::u16string> out;
    for (const auto& line : utf8) out.push_back(platform::codec::utf8ToUtf16(line));
    return out;
}

// The dialog with a real model and a fake view, run on the test's own (user-interface) thread.
class CardTest : public model_test::ModelSimTest {
  protected:
    // Declared first: made before the forms and gone after them.
    test_support::RoutedDeviceCalls routedDeviceCalls;
    void SetUp() override {
        ModelSimTest::SetUp();
        platform::setUiDispatcher(&qt);
        // Every language key shows its default text until a test loads a language file.
        test_support::writeFile(file("exe") + "/NONE.lang", "[OTHER]\n");
        zelvo::core::Lang::setLanguage("NONE");
        authPath = file("auth.xml");
        idPath = file("id.xml");
        writeFiles("winter.p12", standardPayerXml());
        model = makeModel();
        auto made = std::make_unique<test_support::FakeSettingsView>();
        view = made.get();
        presenter =
            std::make_unique<zelvo::forms::SettingsPresenter>(std::move(made), boxes, files, progress);
        presenter->setDevice(&client());
        presenter->setModel(model.get());
        presenter->setSettings(&model->settings());
        view->setText("editAuthPath", authPath);
        view->setText("editIdPath", idPath);
        view->setText("editCertPass", kPassword);
        view->setLines("memoAuth", {u"Vyčítané údaje"});
    }
    void TearDown() override {
        presenter.reset();
        model.reset();
        ModelSimTest::TearDown();
    }
    void writeFiles(const std::string& keystore, const std::string& identification) {
        test_support::writeFile(authPath, authXml(keystore));
        test_support::writeFile(idPath, identification);
    }
    zelvo::forms::IdentityCard& card() { return presenter->identityCard(); }
    std::vector<std::u16string> memo(const char* name) const { return view->lines(name); }

    platform::qt::QtDispatcher qt;
    std::string authPath, idPath;
    std::unique_ptr<zelvo::model::ZelvoModel> model;
    test_support::RecordingBoxes boxes;
    test_support::RecordingFileDialog files;
    test_support::RecordingConfigMainWindow progress;
    test_support::FakeSettingsView* view = nullptr;
    std::unique_ptr<zelvo::forms::SettingsPresenter> presenter;
};

}  // namespace identity_card_test
