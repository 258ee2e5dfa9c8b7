// The activity indicator shows work only while it animates: an idle window must not look busy.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/qt/ActivityIndicator.h"

namespace {

// The pixels of the indicator's picture that differ from its background.
int paintedPixels(platform::qt::ActivityIndicator& indicator) {
    indicator.resize(indicator.sizeHint());
    const QImage image = indicator.grab().toImage();
    const QRgb background = image.pixel(0, 0);
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) painted += image.pixel(x, y) != background;
    return painted;
}

TEST(ActivityIndicatorTest, PaintsDotsOnlyWhileAnimating) {
    platform::qt::ActivityIndicator indicator;
    EXPECT_EQ(paintedPixels(indicator), 0);
    indicator.setAnimating(true);
    EXPECT_GT(paintedPixels(indicator), 0);
    indicator.setAnimating(false);
    EXPECT_EQ(paintedPixels(indicator), 0);
}

}  // namespace
