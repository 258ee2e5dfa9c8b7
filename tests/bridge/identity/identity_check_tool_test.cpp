/*
 * Runs the program at IDENTITY_CHECK_PATH through the shell and checks its exit status, standard
 * output and standard error. The fixture's constructor writes the two XML inputs to a scratch
 * directory; run() adds the password file, sends both output streams to files there and reads them
 * back. Valid data gives status 0, a wrong password 1, and an absent input file or wrong usage 2.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "bridge/core/Base64.h"
#include "tests/bridge/core/ScratchDir.h"
#include "tests/bridge/identity/IdentityFixtures.h"
#include "tests/bridge/identity/Keystores.h"

using zelvo::core::base64Encode;

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

class IdentityCheckToolTest : public testing::Test {
  protected:
    IdentityCheckToolTest() {
        const std::string keystore = Keystores::get().bytes("good.p12");
        ScratchDir::write(dir_.file("auth.xml"),
                          authenticationXml(base64Encode(keystore.data(), keystore.size()), kTestOrp));
        ScratchDir::write(dir_.file("ident.xml"), kIdentificationXml);
    }

    // Runs the tool with `arguments`, the password on standard input.
    ToolRun run(const std::string& arguments, const std::string& password) {
        ScratchDir::write(dir_.file("password"), password + "\n");
        // The arguments are pasted in unquoted and must bring their own quotes, as files() does;
        // the quotes around the paths here keep blanks from splitting them.
        const std::string command = std::string("'") + IDENTITY_CHECK_PATH + "' " + arguments + " < '" +
                                    dir_.file("password") + "' > '" + dir_.file("out") + "' 2> '" +
                                    dir_.file("err") + "'";
        const int status = std::system(command.c_str());
        // WEXITSTATUS means something only after a normal exit; -1 marks any other end and cannot
        // match a real status, which lies in 0 to 255.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ScratchDir::read(dir_.file("out")),
                ScratchDir::read(dir_.file("err"))};
    }
    std::string files() const { return "'" + dir_.file("auth.xml") + "' '" + dir_.file("ident.xml") + "'"; }

    ScratchDir dir_;
};

TEST_F(IdentityCheckToolTest, ValidImportPrintsTheVerdictAndTheHeader) {
    const ToolRun result = run(files(), kTestPassword);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Vstupné údaje sú platné\n\n"
              "Predajňa Žilina\nŽltý kôň s.r.o.\nHlavná 12\n81101 Bratislava\nSlovenská republika\n"
              "Prevádzka\nNárodná 88\\7\n01001 Žilina\n"
              "KP: 88812345678900001\nIČO: 12345678\nDIČ: 2020123456\nIČ DPH: SK2020123456\n");
}

TEST_F(IdentityCheckToolTest, RefusalsAndFaultsHaveTheirOwnExitStatus) {
    // A wrong password counts as a verdict, so its text is expected on standard output, while the
    // absent file below is reported on standard error.
    ToolRun result = run(files(), "zle");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "Heslo k EET certifikatu je nespravne\n");

    result = run("'" + dir_.file("missing.xml") + "' '" + dir_.file("ident.xml") + "'", kTestPassword);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "Autentifikačný úbor: '" + dir_.file("missing.xml") + "' neexistuje!\n");

    result = run(files() + " " + kTestPassword, kTestPassword);  // no password among the arguments
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("usage"), std::string::npos);
}

}  // namespace
