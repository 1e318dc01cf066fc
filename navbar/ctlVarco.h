#pragma once
// The record navigation bar of the control library trellar: four square picture buttons
// (first, previous, next, last record) around a caption label. The bar moves nothing
// itself: a click on a button raises Click with the button's index (0 first, 1 previous,
// 2 next, 3 last) and disarms the bar, so that every further click is dropped until the
// host calls enable (for any button). The host moves its record set, shows the record and
// enables or disables the buttons.
//
// Failures: enable and disable with an index outside 0..3 throw std::out_of_range (enable
// has already re-armed the bar then). Nothing else fails.
#include <QRect>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class QToolButton;

namespace trellar {

// Where the parts of the bar go for a bar W wide and H high (any unit; the gaps are 10 and
// the minimum width 4H + 40 in the same unit, twips in the bar itself).
struct BarLayout {
    int width = 0;     // the bar's width after the layout (at least 4H + 40)
    QRect label;       // the caption label
    QRect buttons[4];  // the four buttons, square, H on each side
};
BarLayout layoutBar(int width, int height);

// Windows colour values (&H00BBGGRR) of the label, as hosts store them.
constexpr qint32 DefaultForeColor = 0x000000;
constexpr qint32 DefaultBackColor = 0xFFFFFF;

class ctlVarco : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint32 ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(qint32 BackColor READ BackColor WRITE setBackColor)
public:
    explicit ctlVarco(QWidget* parent = nullptr);

    // Disables button `index`; the arming does not change.
    void disable(int index);
    // Arms the bar, then enables button `index`.
    void enable(int index);
    // Sets the caption label's text to the value as text (there is no reading it back).
    void Caption(const QVariant& value);

    qint32 ForeColor() const { return m_foreColor; }
    void setForeColor(qint32 color);
    qint32 BackColor() const { return m_backColor; }
    void setBackColor(qint32 color);

    // The stored properties: "ForeColor" and "BackColor" (a missing one takes its default;
    // one that does not read as a colour value leaves that colour as it is).
    void readProperties(const QVariantMap& stored);
    // The colours to store; a colour equal to its default is left out.
    QVariantMap writeProperties() const;

    // Whether the next click raises Click.
    bool armed() const { return m_armed; }
    QToolButton* button(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void Click(int index);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void cmdBarc_Click(int index);
    void checkIndex(int index) const;
    void applyColors();
    void layOut();

    QToolButton* m_cmdBarc[4] = {};
    QLabel* m_lblBarc = nullptr;
    bool m_armed = true;
    qint32 m_foreColor = DefaultForeColor;
    qint32 m_backColor = DefaultBackColor;
};

} // namespace trellar
