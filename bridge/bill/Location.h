// Where the cash register sells: GPS coordinates, a physical address or a free description.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace zelvo::bill {

using XmlChildren = std::vector<std::pair<std::string, std::string>>;

class Location {
  public:
    virtual ~Location() = default;
    // Human-readable Windows-1250 text, lines ended by CR LF.
    virtual void print(std::ostream& out) const = 0;
    virtual std::string tagName() const = 0;
    virtual XmlChildren children() const = 0;
    virtual bool isValid() const = 0;
    // 0 GPS, 1 address, 2 free description.
    virtual int kind() const = 0;
};

class Gps : public Location {
  public:
    Gps(double axisX, double axisY) : axisX_(axisX), axisY_(axisY) {}  // -1.0: not given

    double axisX() const { return axisX_; }
    double axisY() const { return axisY_; }

    void print(std::ostream& out) const override;
    std::string tagName() const override { return "ekasa:Gps"; }
    XmlChildren children() const override;
    bool isValid() const override { return axisY_ > -1.0 && axisX_ > -1.0; }
    int kind() const override { return 0; }

  private:
    double axisX_;
    double axisY_;
};

// Setters take 1 to 255 bytes and throw FmException -507 otherwise, keeping the old value.
class Address : public Location {
  public:
    void setBuildingNumber(const std::string& value);
    void setMunicipality(const std::string& value);
    void setDeliveryAddress(const std::string& value);  // the postal code
    void setPropertyRegistrationNumber(const std::string& value);
    void setStreetName(const std::string& value);

    std::string buildingNumber() const { return buildingNumber_; }
    std::string municipality() const { return municipality_; }
    std::string deliveryAddress() const { return deliveryAddress_; }
    std::string propertyRegistrationNumber() const { return propertyRegistrationNumber_; }
    std::string streetName() const { return streetName_; }

    void print(std::ostream& out) const override;
    std::string tagName() const override { return "ekasa:PhysicalAddress"; }
    XmlChildren children() const override;
    bool isValid() const override { return !municipality_.empty() && !streetName_.empty(); }
    int kind() const override { return 1; }

  private:
    std::string buildingNumber_;
    std::string municipality_;
    std::string deliveryAddress_;
    std::string propertyRegistrationNumber_;
    std::string streetName_;
};

// The address of the identity data, with its country.
class PhysicalAddress : public Address {
  public:
    void setCountry(const std::string& value);
    std::string country() const { return country_; }

    void print(std::ostream& out) const override;
    bool isValid() const override { return !country_.empty() && Address::isValid(); }

  private:
    std::string country_;
};

class Other : public Location {
  public:
    // FmException -507 unless the description has 1 to 255 bytes.
    explicit Other(std::string text);

    std::string text() const { return text_; }

    void print(std::ostream& out) const override;
    std::string tagName() const override { return "ekasa:Other"; }
    XmlChildren children() const override { return {}; }
    bool isValid() const override { return true; }
    int kind() const override { return 2; }

  private:
    std::string text_;
};

}  // namespace zelvo::bill
