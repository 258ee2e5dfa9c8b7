// The location registration form without its widgets: GPS coordinates, a physical address or a free
// description, built into a location and handed to the model's bill road.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "bridge/bill/Location.h"
#include "bridge/forms/Services.h"

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

// The widgets as the presenter sees them, by control name; texts are Windows-1250.
class LocationView {
  public:
    virtual ~LocationView() = default;
    virtual void setText(const std::string& name, const std::string& text) = 0;
    virtual std::string text(const std::string& name) const = 0;
    virtual void setEnabled(const std::string& name, bool enabled) = 0;
    virtual void close() = 0;
};

class LocationPresenter {
  public:
    using ZelvoModel = zelvo::model::ZelvoModel;

    // The form's eight edits, in the order showLocation empties them.
    static const std::array<const char*, 8> kEdits;

    // `separator`: the decimal separator of the user's regional settings.
    LocationPresenter(LocationView& view, Boxes& boxes, char separator);
    LocationPresenter(LocationView& view, Boxes& boxes);

    // The model as the end of the start-up load hands it over: the member, and showLocation as the
    // model's location callback. Null leaves the form without a model.
    void attachModel(ZelvoModel* m);

    // None when nothing is to be registered; the operator has then been told why. ConversionError for
    // a coordinate text that reduces to no number.
    std::unique_ptr<zelvo::bill::Location> readLocation();
    void showLocation(const zelvo::bill::Location& location);

    void btnSaveClick();
    void btnCancelClick();
    // Key codes by reference; 0 when swallowed.
    void FormKeyDown(int& key);
    // `sender`: the edit's name, empty when the sender is no edit. The typed character by reference;
    // 0 when discarded.
    void editPosXKeyPress(const std::string& sender, char16_t& key);
    void swUseGpsClick() {}
    // The location sensor's events; no sensor is built, so nothing calls these.
    void locationLocationChanged(double oldLatitude, double oldLongitude, double newLatitude,
                                 double newLongitude);
    void locationSensorChoosing(int sensorCount, int& chosen);

    ZelvoModel* model = nullptr;

  private:
    double coordinate(const std::string& edit) const;

    LocationView& view_;
    Boxes& boxes_;
    char separator_;
};

}  // namespace zelvo::forms
