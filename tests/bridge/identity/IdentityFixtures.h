// Identification and authentication XML documents for the identity tests.
#pragma once

#include <stdexcept>
#include <string>

// A standard register in an envelope, every element with a namespace prefix.
inline const std::string kIdentificationXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<env:Envelope xmlns:env="urn:e" xmlns:ns="urn:n">
  <ns:IdentityData>
    <ns:Dic>2020123456</ns:Dic>
    <ns:Ico>12345678</ns:Ico>
    <ns:IcDph>SK2020123456</ns:IcDph>
    <ns:CorporateBodyFullName>Žltý kôň s.r.o.</ns:CorporateBodyFullName>
    <ns:PhysicalAddress>
      <ns:Country>Slovenská republika</ns:Country>
      <ns:Municipality>Bratislava</ns:Municipality>
      <ns:StreetName>Hlavná</ns:StreetName>
      <ns:BuildingNumber>12</ns:BuildingNumber>
      <ns:PropertyRegistrationNumber>345</ns:PropertyRegistrationNumber>
      <ns:PostalCode>81101</ns:PostalCode>
    </ns:PhysicalAddress>
    <ns:OrganizationUnit>
      <ns:OrganizationUnitName>Predajňa Žilina</ns:OrganizationUnitName>
      <ns:CashRegisterCode>88812345678900001</ns:CashRegisterCode>
      <ns:CashRegisterType>STANDARD</ns:CashRegisterType>
      <ns:PhysicalAddress>
        <ns:Country>SK</ns:Country>
        <ns:Municipality>Žilina</ns:Municipality>
        <ns:StreetName>Národná</ns:StreetName>
        <ns:BuildingNumber>7</ns:BuildingNumber>
        <ns:PropertyRegistrationNumber>88</ns:PropertyRegistrationNumber>
        <ns:PostalCode>01001</ns:PostalCode>
      </ns:PhysicalAddress>
    </ns:OrganizationUnit>
  </ns:IdentityData>
</env:Envelope>
)";

// `text` with its first `from` replaced; a fixture that no longer holds `from` is a broken test.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto pos = text.find(from);
    if (pos == std::string::npos) throw std::logic_error("fixture lacks " + from);
    return text.replace(pos, from.size(), to);
}

// An authentication file carrying `keystoreBase64`.
inline std::string authenticationXml(const std::string& keystoreBase64, const std::string& alias) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<a:CashRegisterAuthentication xmlns:a="urn:a">
  <a:KeyStore>
    <a:CertificateAlias>)" +
           alias + R"(</a:CertificateAlias>
    <a:KeyStoreType>PKCS12</a:KeyStoreType>
    <a:Data>)" +
           keystoreBase64 + R"(</a:Data>
  </a:KeyStore>
</a:CashRegisterAuthentication>
)";
}
