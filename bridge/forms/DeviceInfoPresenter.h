// The diagnostic information form without its widgets: the report written at each showing, the two
// system tools, Escape.
#pragma once

#include <string>
#include <vector>

#include "bridge/forms/Services.h"

namespace zelvo::model {
class ZelvoModel;
}

namespace zelvo::forms {

// The form's controls as the presenter sees them; Windows-1250 texts.
class DeviceInfoView {
  public:
    virtual ~DeviceInfoView() = default;
    // memoInfo's lines, replaced in one batch.
    virtual void setReport(const std::vector<std::string>& lines) = 0;
    virtual void close() = 0;
};

// The running system as the report's first line describes it.
struct SystemDescription {
    std::string name;  // the distribution's name
    int major = 0;     // of the kernel
    int minor = 0;
    int build = 0;  // the kernel's patch level
    bool is64Bit = false;
};

class DeviceInfoPresenter {
  public:
    // The system's own tools for devices and for system information; installed or not.
    static constexpr const char* kDeviceManagerProgram = "lshw-gtk";
    static constexpr const char* kSystemInformationProgram = "hardinfo";

    DeviceInfoPresenter(DeviceInfoView& view, Boxes& boxes, Shell& shell);

    void setModel(zelvo::model::ZelvoModel* model) { model_ = model; }

    // Writes the report. A failure the report does not take in stops it: the lines written so far stay
    // and the error box shows the failure.
    void FormShow();
    void buttonHardwareClick();
    void buttonInfoClick();
    // Escape (27) closes the form and becomes 0; other keys pass unchanged.
    void FormKeyDown(int& key);

    std::string listenerText() const;
    // The program's folder, without a trailing '/'.
    static std::string appDirectory();

    // "%s (Version %d.%d, Build %d, %s)" with the 32- or 64-bit edition.
    static std::string operatingSystemText(const SystemDescription& system);
    // From /etc/os-release and uname.
    static SystemDescription runningSystem();

    // The report's lines as FormShow writes them; what leaves it cut the report there.
    void writeReport(std::vector<std::string>& lines);

    // The tools started; tests put other names here.
    std::string deviceManagerProgram = kDeviceManagerProgram;
    std::string systemInformationProgram = kSystemInformationProgram;

  private:
    DeviceInfoView& view_;
    Boxes& boxes_;
    Shell& shell_;
    zelvo::model::ZelvoModel* model_ = nullptr;
};

}  // namespace zelvo::forms
