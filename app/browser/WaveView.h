#pragma once

#include <QWidget>
#include <optional>
#include <vector>

// The inspector's waveform: a row of rounded bars scaled to the loudest peak, the bars already
// played in the accent colour, a thin position line, and a click turned into a seek fraction.
// A press-and-drag selects a part of the sound (drawn in the palette's selection colours), and a
// drag that starts inside that part asks for it to be dragged out. A press only seeks once it
// has stayed a click, so no drag ever moves the position; inside the part the pointer holds the
// part, and never seeks. It knows nothing of players or files: positions are fractions of the
// length. Sizes are logical pixels.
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

    // The selected part as fractions (start < end), drawn over the bars; none by default.
    struct Selection {
        double start = 0;
        double end = 0;
        bool operator==(const Selection &) const = default;
    };
    const std::optional<Selection> &selection() const { return m_selection; }
    void setSelection(std::optional<Selection> selection);   // redraws on a change
    // Where the selection is drawn: its span of the plot, as tall as the plot; empty without one.
    QRectF selectionRect() const;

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

signals:
    // The view was clicked outside the selection, at a fraction 0…1: on the release, at the
    // press's place (the press seeks at once when there is no waveform to select from).
    void seek(double fraction);
    // A drag across the waveform has selected the part from `start` to `end` (fractions,
    // start < end) and the button is released. The owner answers with setSelection.
    void select(double start, double end);
    // A press outside the selection has taken it away.
    void deselect();
    // The button went down inside the selection: a drag of it may follow.
    void pressInSelection();
    // A drag that began inside the selection has moved past the drag distance.
    void dragSelection();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    QSize sizeHint() const override;

private:
    // What a press with the left button turned into so far.
    enum class Gesture { none, pressed, selecting, pressedInSelection, draggedOut };

    std::vector<float> m_peaks;
    double m_progress = 0;
    std::optional<Selection> m_selection;
    Gesture m_gesture = Gesture::none;
    QPointF m_pressPosition;
};
