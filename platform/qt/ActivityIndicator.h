// A small spinning indicator that shows work under way; it turns only while animated.
#pragma once

#include <QWidget>

class QTimer;

namespace platform::qt {

class ActivityIndicator : public QWidget {
  public:
    explicit ActivityIndicator(QWidget* parent = nullptr);
    void setAnimating(bool animating);
    bool isAnimating() const;
    QSize sizeHint() const override { return {24, 24}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QTimer* timer_;
    int step_ = 0;
};

}  // namespace platform::qt
