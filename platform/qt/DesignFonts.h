// The forms were drawn with Windows fonts (Tahoma, MS Sans Serif, Calibri, Segoe UI, Consolas). Their
// layouts fit only with fonts of the same widths, so each is mapped to an installed metric-compatible
// face: Wine's Tahoma, Carlito for Calibri, Liberation for Arial, MS Sans Serif and Courier New.
#pragma once

namespace platform::qt {

// Once, after the application object exists and before the first form is built.
void useDesignFonts();

}  // namespace platform::qt
