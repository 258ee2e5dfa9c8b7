// Device programming exports: fiscalisation, clock, VAT, parameters, header texts, euro rate, graphic
// headers.
#include <cmath>
#include <cstdio>
#include <limits>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kovlink/BmpReader.h"
#include "kovlink/CommandExport.h"
#include "kovlink/KovlinkDLL.h"
#include "kovlink/Lumor06FMException.h"

using namespace kovlink;

namespace {

// Command codes of this group. They are named because some are shared by several exports: the
// three setVAT forms all send kVat, and both euro rate forms send kEuroExchangeRate.
constexpr unsigned char kFiscalization = 0xB0;
constexpr unsigned char kEuroExchangeRate = 0xB2;
constexpr unsigned char kHeader = 0xBC;
constexpr unsigned char kParameter = 0xBD;
constexpr unsigned char kVat = 0xBE;
constexpr unsigned char kDateTime = 0xBF;
constexpr unsigned char kAdditionalHeader = 0xC1;
constexpr unsigned char kAdditionalFooter = 0xC2;
// The first and third of these codes also select the image store in loadImage, so a new graphic
// code needs a branch there as well.
constexpr unsigned char kGhmmc = 0xD0;
constexpr unsigned char kGhnv = 0xD1;
constexpr unsigned char kGhmmc1 = 0xD2;

// Sent for an image index that was never prepared.
const std::string kNoImage(4, '\0');

// Integer part, truncated toward zero; values no integer holds are pinned to its range.
long long integerPart(double v) {
    // NaN has to be caught first: it fails both range tests below, and converting it to an integer
    // is undefined behaviour.
    if (std::isnan(v)) return 0;
    const double t = std::trunc(v);
    // The limit lies a little below the largest long long, about 9.223e18, so that the cast at the
    // end is defined for whatever gets past both tests. Within the range the fraction is dropped:
    // 19.9 gives 19 and -19.9 gives -19.
    if (t >= 9.2e18) return std::numeric_limits<long long>::max();
    if (t <= -9.2e18) return std::numeric_limits<long long>::min();
    return static_cast<long long>(t);
}

// Default stream notation: six significant digits, no trailing zeros.
std::string defaultDouble(double v) {
    // The classic locale keeps the decimal point a point even if the host program has set another
    // global locale. 1.19 gives "1.19", 0.1234567 gives "0.123457", and 1000000 gives "1e+06".
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << v;
    return os.str();
}

int textCommand(int device, unsigned char code, std::string_view text) {
    return sendFrame(device, code, [&](CommandFrame& f) { f.text(text); });
}

// All three setVAT forms end here. The rate is cut to its whole part, so 19.9 is sent as 19, while
// the reverse constant keeps its fraction. A negative constant, or NaN, which also fails the
// comparison, is sent as an empty field, so the frame keeps four fields either way.
int vatCommand(int device, const char* password, char vat, double vatValue, double reverseConstant) {
    return sendFrame(device, kVat, [&](CommandFrame& f) {
        f.text(orEmpty(password))
            .character(vat)
            .integer(integerPart(vatValue))
            .raw(reverseConstant >= 0 ? defaultDouble(reverseConstant) : std::string());
    });
}

// Both rate exports meet here, so the rate is sent with four decimals whichever form the caller
// used.
int euroRate(int device, double rate) {
    return sendFrame(device, kEuroExchangeRate, [&](CommandFrame& f) { f.decimal(rate, 4); });
}

// Returns a reference, either into the store or to the constant placeholder. An element erased
// from the store would leave it dangling, so use it while the session is held.
const std::string& storedImage(const std::map<int, std::string>& store, int index) {
    const auto it = store.find(index);
    return it == store.end() ? kNoImage : it->second;
}

// One body for both codes, which have their own rasters of the same picture: kGhmmc takes the row
// raster, and the other branch takes the band raster. An unprepared index is not an error here;
// the placeholder is sent in its place.
int loadImage(int device, unsigned char code, int imageNumber, int leftSpacing) {
    return runCommand([&](DeviceSession& s) {
        const auto& store = code == kGhmmc ? s.ghmmcImages : s.ghmmc1Images;
        s.commandWithBlocks(CommandFrame(s, device, code).integer(imageNumber).integer(leftSpacing).bytes(),
                            storedImage(store, imageNumber));
    });
}

}  // namespace

extern "C" {

int fiscalization(int device, const char* password, const char* dkp) {
    callLog("fiscalization", "device ", device, ", password ", kMasked, ", dkp ", orEmpty(dkp));
    return sendFrame(device, kFiscalization,
                     [&](CommandFrame& f) { f.text(orEmpty(password)).text(orEmpty(dkp)); });
}

int setDateTime(int device, const char* date) {
    callLog("setDateTime", "device ", device, ", date ", orEmpty(date));
    return textCommand(device, kDateTime, orEmpty(date));
}

int setVAT(int device, const char* password, char vat, double vatValue, double reverseConstant) {
    callLog("setVAT", "device ", device, ", password ", kMasked, ", vat ", vat, ", vatValue ", vatValue,
            ", reverseConstant ", reverseConstant);
    return vatCommand(device, password, vat, vatValue, reverseConstant);
}

int setVAT_str(int device, const char* password, const char* vat, double vatValue, double reverseConstant) {
    // Logged as setVAT logs: the one VAT character that is sent.
    callLog("setVAT", "device ", device, ", password ", kMasked, ", vat ", firstByte(vat), ", vatValue ",
            vatValue, ", reverseConstant ", reverseConstant);
    return vatCommand(device, password, firstByte(vat), vatValue, reverseConstant);
}

int setVAT_int(int device, const char* password, const char* vat, int vatValue, int reverseConstant) {
    // Logged as setVAT logs: the VAT character and the divided values that are sent.
    const double value = vatValue / 100.0;
    // Hundredths become units: 119 gives 1.19. A negative input stays negative, so -1 gives -0.01
    // and vatCommand sends an empty constant. The rate is divided likewise but loses its fraction
    // later: 1999 is logged as 19.99 and sent as 19.
    const double constant = reverseConstant / 100.0;
    callLog("setVAT_int", "device ", device, ", password ", kMasked, ", vat ", firstByte(vat), ", vatValue ",
            value, ", reverseConstant ", constant);
    return vatCommand(device, password, firstByte(vat), value, constant);
}

// The password is the first field of the frame, ahead of the parameter's number and value; neither
// number is checked against a range here.
int setParameter(int device, const char* password, int paramNumber, int paramValue) {
    callLog("setParameter", "device ", device, ", password ", kMasked, ", paramNumber ", paramNumber,
            ", paramValue ", paramValue);
    return sendFrame(device, kParameter, [&](CommandFrame& f) {
        f.text(orEmpty(password)).integer(paramNumber).integer(paramValue);
    });
}

int setHeader(int device, const char* password, int rowNumber, const char* text) {
    callLog("setHeader ", "device ", device, ", password ", kMasked, ", rowNumber ", rowNumber, ", text ",
            orEmpty(text));
    return sendFrame(device, kHeader, [&](CommandFrame& f) {
        f.text(orEmpty(password)).integer(rowNumber).text(orEmpty(text));
    });
}

int setAdditionalHeader(int device, const char* text) {
    callLog("setAdditionalHeader ", "device ", device, ", text ", orEmpty(text));
    return textCommand(device, kAdditionalHeader, orEmpty(text));
}

int setAdditionalFooter(int device, const char* text) {
    callLog("setAdditionalFooter ", "device ", device, ", text ", orEmpty(text));
    return textCommand(device, kAdditionalFooter, orEmpty(text));
}

int setEuroExchangeRate(int device, double exchangeRate) {
    callLog("setEuroExchangeRate ", "device ", device, ", exchangeRate ", exchangeRate);
    return euroRate(device, exchangeRate);
}

// The integer counts ten-thousandths, matching the four decimals euroRate sends: 301260 becomes
// 30.1260. The log line shows the undivided integer.
int setEuroExchangeRate_int(int device, int exchangeRate_2) {
    callLog("setEuroExchangeRate_int ", "device ", device, ", exchangeRate_2 ", exchangeRate_2);
    return euroRate(device, exchangeRate_2 / 10000.0);
}

// Reads a bitmap file and keeps three renderings of it in the session for the later load calls;
// nothing is sent to the device here. The images belong to the session, so they have to be
// prepared on the session that will load them.
int prepareGraphicHeader(int imageIndex, const char* fileName) {
    const std::string name = orEmpty(fileName);
    callLog("prepareGraphicHeader ", "imageIndex ", imageIndex, ", fileName ", name);
    // Under the session lock, so that a load running on another thread never sees a half-written store.
    return runCommand([&](DeviceSession& s) {
        std::fprintf(stderr, "Path: %s\n", name.c_str());
        HeaderBitmap bitmap;
        try {
            bitmap = readHeaderBitmap(name);
        } catch (const Lumor06FMException& e) {
            if (e.code == kBitmapNotMono) std::fprintf(stderr, "OK\n");  // a bitmap, only not a 1-bit one
            throw;
        }
        std::fprintf(stderr, "OK\n");
        // All three rasters are made before the session is touched, so an exception up to this
        // point leaves its stores unchanged. The row raster serves loadGHMMC, the band raster
        // loadGHMMC1 and the column raster loadGHNV.
        std::string row = rowRaster(bitmap), band = bandRaster(bitmap), column = columnRaster(bitmap);
        // Moved after the rasters are built, because they read the bitmap. Unlike the stores
        // below, this member is replaced on each successful read.
        s.headerBitmap = std::move(bitmap);
        // An index keeps its first image.
        s.ghmmcImages.emplace(imageIndex, std::move(row));
        // Like the other two emplace calls, this does nothing when the index is already taken.
        // Preparing index 1 twice therefore succeeds both times but keeps sending the first
        // picture.
        s.ghmmc1Images.emplace(imageIndex, std::move(band));
        s.ghnvImages.emplace(imageIndex, std::move(column));
    });
}

int loadGHMMC(int device, int imageNumber, int leftSpacing) {
    callLog("loadGHMMC ", "device ", device, ", imageNumber ", imageNumber, ", leftSpacing ", leftSpacing);
    return loadImage(device, kGhmmc, imageNumber, leftSpacing);
}

int loadGHMMC1(int device, int imageNumber, int leftSpacing) {
    callLog("loadGHMMC1 ", "device ", device, ", imageNumber ", imageNumber, ", leftSpacing ", leftSpacing);
    return loadImage(device, kGhmmc1, imageNumber, leftSpacing);
}

int loadGHNV(int device, int imageCount, int leftSpacing1, int leftSpacing2, int leftSpacing3,
             int leftSpacing4, int leftSpacing5, int leftSpacing6) {
    callLog("loadGHNV ", "device ", device, ", imageCount ", imageCount, ", leftSpacing1 ", leftSpacing1,
            ", leftSpacing2 ", leftSpacing2, ", leftSpacing3 ", leftSpacing3, ", leftSpacing4 ", leftSpacing4,
            ", leftSpacing5 ", leftSpacing5, ", leftSpacing6 ", leftSpacing6);
    // There are six spacings, so a larger count ends here with result 0 and no command sent.
    if (imageCount > 6) return 0;
    return runCommand([&](DeviceSession& s) {
        std::vector<std::string> images;  // a count below 1 sends no image
        // Images are numbered from 1: a count of 3 takes indexes 1, 2 and 3. An index that was not
        // prepared contributes the placeholder, so the number of images still matches the count in
        // the command.
        for (int i = 1; i <= imageCount; ++i) images.push_back(storedImage(s.ghnvImages, i));
        std::string spacings;
        for (int v : {leftSpacing1, leftSpacing2, leftSpacing3, leftSpacing4, leftSpacing5, leftSpacing6}) {
            // Pads a single digit to two, so 5 becomes "05" and 12 stays "12". The six spacings
            // are joined without separators and sent whatever the image count is. The result is 12
            // characters long when each value lies between 0 and 99; this is not checked here.
            if (v < 10) spacings += '0';
            spacings += std::to_string(v);
        }
        // The command goes first, since it announces how many images follow. It and the blocks run
        // inside the same runCommand call.
        s.driver->sendCommand(CommandFrame(s, device, kGhnv).integer(imageCount).raw(spacings).bytes());
        try {
            // The second argument marks the last image: with three images it is false, false,
            // true. With none, the loop sends nothing.
            for (std::size_t i = 0; i < images.size(); ++i)
                s.driver->sendBlocks(images[i], i + 1 == images.size());
        } catch (const std::exception& e) {
            // Printed just for the console; rethrowing is what lets runCommand see the failure.
            std::fprintf(stderr, "%s\n", e.what());
            throw;  // the transfer failed: the caller learns it
        }
    });
}

}  // extern "C"
