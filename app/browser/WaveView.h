#pragma once

#include <QWidget>
#include <functional>
#include <vector>

// The inspector's waveform: a row of rounded bars scaled to the loudest peak, the bars already
// played in the accent colour, a thin position line, and a click turned into a seek fraction.
// It knows nothing of players or files. Sizes are logical pixels.
class WaveView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal horizontalInset = 12;
    static constexpr qreal verticalInset = 7;

    explicit WaveView(QWidget *parent = nullptr);

    const std::vector<float> &peaks() const { return m_peaks; }
    void setPeaks(std::vector<float> peaks);            // always redraws
    double progress() const { return m_progress; }
    void setProgress(double progress);                  // redraws only on a change

    // Called with a fraction 0…1 when the view is pressed.
    std::function<void(double)> seek;

    // The drawing area: the bounds inset 12 horizontally and 7 vertically.
    QRectF plotRect() const;
    // The seek fraction for a press at x (view coordinates).
    double fractionAt(qreal x) const;

    // One bar of the current drawing, for tests and the checks.
    struct Bar {
        QRectF rect;
        bool played;
    };
    QList<Bar> bars() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    QSize sizeHint() const override;

private:
    std::vector<float> m_peaks;
    double m_progress = 0;
};
