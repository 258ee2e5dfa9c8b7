// Test keystores made once per test program with the openssl command, in a scratch folder.
#pragma once

#include <string>
#include <vector>

#include "tests/bridge/core/ScratchDir.h"
#include "tests/support/KeystoreScript.h"

// The register code the test certificates carry as their OU.
inline const std::string kTestOrp = "88812345678900001";
inline const std::string kTestPassword = "heslo";

class Keystores {
  public:
    // Keystores (all with the same leaf key):
    //   good.p12     modern ciphers, password "heslo", CA certificate beside the leaf; ends 2049-07-01 12:00
    //   legacy.p12   RC2-40 and 3DES with a SHA-1 MAC, password "heslo"
    //   empty.p12    protected by the empty password
    //   nokey.p12    the certificate alone
    //   expired.p12  validity ended in 2021
    //   twoou.p12    a subject with two OU entries
    //   noou.p12     a subject without OU
    //   slow.p12, slowlegacy.p12  600001 iterations (modern and legacy); limit.p12 600000
    //   scrypt.p8    the leaf key alone, encrypted with scrypt at openssl's N=16384 r=8 p=1 (DER)
    //   good.der     good.pem's certificate (DER)
    static const Keystores& get() {
        static const Keystores instance;
        return instance;
    }

    std::string path(const std::string& name) const { return dir_.file(name); }
    std::string bytes(const std::string& name) const { return ScratchDir::read(path(name)); }

  private:
    Keystores() { test_support::runKeystoreScript(dir_.path(), kScript); }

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
string_mask = default
[ dn ]
CNF
sed 's/string_mask = default/string_mask = utf8only/' ca.cnf > utf8.cnf
: > index.txt
echo 01 > serial
openssl req -x509 -config utf8.cnf -utf8 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key \
    -out ca.pem -subj "/C=SK/O=Testovací úrad/CN=Test CA" -days 3650
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out leaf.key
sign() {
    openssl req -new -config ca.cnf -utf8 -key leaf.key -subj "$2" -out "$1.csr"
    openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in "$1.csr" -out "$1.pem" -preserveDN \
        -notext -utf8 -startdate "$3" -enddate "$4"
}
sign good "/C=SK/O=Firma s.r.o./OU=88812345678900001/CN=Žltý kôň" 20200101000000Z 20490701120000Z
sign expired "/C=SK/O=Firma/OU=88812345678900001/CN=Stary" 20200101000000Z 20210101000000Z
sign twoou "/C=SK/OU=first/OU=88812345678900001/CN=x" 20200101000000Z 20490101000000Z
sign noou "/C=SK/O=Firma/CN=x" 20200101000000Z 20490101000000Z
export_p12() { out=$1; shift; openssl pkcs12 -export "$@" -out "$out"; }
export_p12 good.p12 -inkey leaf.key -in good.pem -certfile ca.pem -passout pass:heslo
export_p12 legacy.p12 -legacy -inkey leaf.key -in good.pem -passout pass:heslo
export_p12 empty.p12 -inkey leaf.key -in good.pem -passout pass:
export_p12 nokey.p12 -nokeys -in good.pem -passout pass:heslo
export_p12 expired.p12 -inkey leaf.key -in expired.pem -passout pass:heslo
export_p12 twoou.p12 -inkey leaf.key -in twoou.pem -passout pass:heslo
export_p12 noou.p12 -inkey leaf.key -in noou.pem -passout pass:heslo
export_p12 slow.p12 -inkey leaf.key -in good.pem -passout pass:heslo -iter 600001
export_p12 slowlegacy.p12 -legacy -inkey leaf.key -in good.pem -passout pass:heslo -iter 600001
export_p12 limit.p12 -inkey leaf.key -in good.pem -passout pass:heslo -iter 600000
openssl pkcs8 -topk8 -scrypt -in leaf.key -passout pass:heslo -outform DER -out scrypt.p8
openssl x509 -in good.pem -outform DER -out good.der
)SH";
};
