// The folder where the PPEKK leaves receipt pictures for e-mail, and where the bridge files them.
#pragma once

#include <chrono>
#include <string>

#include "bridge/device/DeviceClock.h"

namespace zelvo::device {

// One picture found in the spool; all texts empty when none was found.
struct EmailImage {
    std::string path;
    std::string recipient;   // the picture's name up to its last '_'
    std::string documentId;  // left for the sender to fill
};

// The folder EMAIL beside the program, created when missing; "" when it cannot be had.
std::string emailDirectory();

// How long a picture's size and time must stay still before it is taken (the PPEKK may be writing it).
inline constexpr std::chrono::milliseconds kEmailImageSettle{200};

// The first picture (name ending in "png") in name order whose size and time did not change while
// the clock paused; later ones stay for later calls. A picture that could not be moved is skipped.
EmailImage listEmailImages(DeviceClock& clock = DeviceClock::system());

// Move the picture into the subfolder ok or fail. A file of the same name there is never replaced:
// the picture takes the first free name with a suffix ("name-1.png"). One that cannot be moved at
// all is logged once and never handed out again. Nothing happens without the spool folder.
void moveToEmailOk(const std::string& path);
void moveToEmailFail(const std::string& path);

}  // namespace zelvo::device
