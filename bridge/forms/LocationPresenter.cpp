/*
 * Turns the form's edits into a location object and back, and hands the object to the model when
 * the operator saves. btnSaveClick lets readLocation build the object and passes it to the model's
 * saveLocation; locations coming from the model travel the other way through showLocation, which
 * attachModel installs as the model's callback. Coordinates are shown, filtered and checked with
 * the one decimal separator taken at construction.
 */
#include "bridge/forms/LocationPresenter.h"

#include "bridge/core/FmException.h"
#include "bridge/core/Languages.h"
#include "bridge/core/NumberConversions.h"
#include "bridge/core/Utils.h"
#include "bridge/model/ZelvoModel.h"
#include "platform/Cp1250Literal.h"

using zelvo::core::ConversionError;
using zelvo::core::floatToStr;
using zelvo::core::floatToStrF;
using zelvo::core::FmException;
using zelvo::core::isControlKey;
using zelvo::core::numericKeyFilter;
using zelvo::core::uniToLongDouble;
using zelvo::core::userSeparatorByte;
namespace Lang = zelvo::core::Lang;

namespace zelvo::forms {

namespace {

constexpr int kEscape = 27;

}  // namespace

const std::array<const char*, 8> LocationPresenter::kEdits{
    "editPosX", "editPosY", "editCity", "editStreet", "editPsc", "editPrn", "editHouseNumber", "editOther"};

LocationPresenter::LocationPresenter(LocationView& view, Boxes& boxes, char separator)
    : view_(view), boxes_(boxes), separator_(separator) {}

LocationPresenter::LocationPresenter(LocationView& view, Boxes& boxes)
    : LocationPresenter(view, boxes, userSeparatorByte()) {}

// The callback holds a bare pointer to this presenter, so the presenter must outlive the model's
// use of it.
void LocationPresenter::attachModel(ZelvoModel* m) {
    model = m;
    if (m) m->locationCallback = [this](const zelvo::bill::Location& location) { showLocation(location); };
}

// The loop builds `reduced` only as a check; the value returned is parsed from the full text. With
// ',' as separator "48.7,1" reduces to "48,71", because '.' and ',' both count as the separator
// and only the first one is kept. A minus counts only in front.
double LocationPresenter::coordinate(const std::string& edit) const {
    const std::string text = view_.text(edit);
    // Only ASCII digits, separators and the minus count, and those are the same in Windows-1250.
    const std::u16string wide(text.begin(), text.end());
    // uniToLongDouble reads a reduction that is no number as 0; that would register GPS 0,0.
    std::string reduced;
    bool separator = false;
    for (char16_t ch : wide) {
        if (ch >= u'0' && ch <= u'9') {
            reduced += static_cast<char>(ch);
        } else if ((ch == u'.' || ch == u',') && !separator) {
            reduced += separator_;
            separator = true;
        } else if (ch == u'-' && reduced.empty()) {
            reduced += '-';
        }
    }
    // Rejects reductions such as "-" or "-,", which have characters but no digit.
    if (!reduced.empty() && reduced.find_first_of("0123456789") == std::string::npos)
        throw ConversionError("'" + reduced + "' is not a valid floating point value");
    return static_cast<double>(uniToLongDouble(wide));
}

// The order of the tests is the precedence: both coordinates win over an address, and an address
// over the free text. A group counts only when its required edits are filled, so editPosX alone
// beside a street and a city gives an address. Postal code and both numbers are optional and set
// only when present.
std::unique_ptr<zelvo::bill::Location> LocationPresenter::readLocation() {
    auto filled = [this](const char* edit) { return !view_.text(edit).empty(); };
    try {
        if (filled("editPosY") && filled("editPosX")) {
            const double x = coordinate("editPosX");
            const double y = coordinate("editPosY");
            return std::make_unique<zelvo::bill::Gps>(x, y);
        }
        if (filled("editStreet") && filled("editCity")) {
            auto address = std::make_unique<zelvo::bill::Address>();
            address->setMunicipality(view_.text("editCity"));
            address->setStreetName(view_.text("editStreet"));
            if (filled("editPsc")) address->setDeliveryAddress(view_.text("editPsc"));
            if (filled("editPrn")) address->setPropertyRegistrationNumber(view_.text("editPrn"));
            if (filled("editHouseNumber")) address->setBuildingNumber(view_.text("editHouseNumber"));
            return address;
        }
        if (filled("editOther")) return std::make_unique<zelvo::bill::Other>(view_.text("editOther"));
        boxes_.message(W1250("Nie su vyplnené potrebné údaje"));
    } catch (const FmException& e) {
        boxes_.message(e.what());
    }
    return nullptr;
}

// All edits are emptied first, whatever the kind of location. Coordinates left from an earlier one
// would otherwise win in readLocation over the address just shown.
void LocationPresenter::showLocation(const zelvo::bill::Location& location) {
    for (const char* edit : kEdits) view_.setText(edit, "");
    if (const auto* address = dynamic_cast<const zelvo::bill::Address*>(&location)) {
        view_.setText("editCity", address->municipality());
        view_.setText("editStreet", address->streetName());
        view_.setText("editHouseNumber", address->buildingNumber());
        view_.setText("editPsc", address->deliveryAddress());
        view_.setText("editPrn", address->propertyRegistrationNumber());
    } else if (const auto* gps = dynamic_cast<const zelvo::bill::Gps*>(&location)) {
        view_.setText("editPosX", floatToStr(gps->axisX(), separator_));
        view_.setText("editPosY", floatToStr(gps->axisY(), separator_));
    } else if (const auto* other = dynamic_cast<const zelvo::bill::Other*>(&location)) {
        view_.setText("editOther", other->text());
    }
}

// The object stays owned here and ends with this call; the model gets a plain pointer to it. A
// refusal or an FmException leaves btnSave enabled for another try. After acceptance it is
// disabled, and MainPresenter::end enables it again on the location window once a bill is done.
void LocationPresenter::btnSaveClick() {
    if (!model) return;
    const std::unique_ptr<zelvo::bill::Location> location = readLocation();
    if (!location) return;
    bool taken = false;
    try {
        taken = model->saveLocation(location.get());
    } catch (const FmException& e) {
        boxes_.message(e.what());
        return;
    }
    if (!taken) {
        boxes_.message(Lang::tr("billNotAccepted", W1250("Doklad nebol prijatý na tlač, skúste to znova")));
        return;
    }
    view_.setEnabled("btnSave", false);
}

void LocationPresenter::btnCancelClick() { view_.close(); }

void LocationPresenter::FormKeyDown(int& key) {
    if (key != kEscape) return;
    key = 0;
    view_.close();
}

// The separator goes through unsigned char so that a byte above 127 is not sign-extended before it
// is compared with the UTF-16 key. Control keys pass the filter. With ',' as separator, a second
// ',' typed into "48,7" is dropped.
void LocationPresenter::editPosXKeyPress(const std::string& sender, char16_t& key) {
    if (sender.empty()) return;
    if (!numericKeyFilter(key, static_cast<char16_t>(static_cast<unsigned char>(separator_))) &&
        !isControlKey(key)) {
        key = 0;
        return;
    }
    if (key == static_cast<unsigned char>(separator_) &&
        view_.text(sender).find(separator_) != std::string::npos)
        key = 0;
}

// X holds the longitude and Y the latitude, the reverse of the order of the parameters.
void LocationPresenter::locationLocationChanged(double, double, double newLatitude, double newLongitude) {
    view_.setText("editPosY", floatToStrF(newLatitude, 13, 10, separator_));
    view_.setText("editPosX", floatToStrF(newLongitude, 13, 10, separator_));
}

void LocationPresenter::locationSensorChoosing(int sensorCount, int&) {
    boxes_.message("Ahoj" + std::to_string(sensorCount - 1));
}

}  // namespace zelvo::forms
