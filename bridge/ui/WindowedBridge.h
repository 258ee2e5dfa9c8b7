// The bridge with its windows, for a program entry that includes no Qt.
#pragma once

namespace zelvo::ui {

// Runs the windowed bridge on the calling thread until it ends; always 0.
int runWindowedBridge();

}  // namespace zelvo::ui
