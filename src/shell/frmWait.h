#pragma once
// The wait window: "Attendi per favore ...", a line of text that the caller sets at each
// phase and the animated picture Loading.gif of the program folder.
#include <QWidget>

class QLabel;
class QMovie;

namespace fer {

class frmWait : public QWidget {
    Q_OBJECT
public:
    explicit frmWait(QWidget* parent = nullptr);
    QLabel* Label1() const { return m_label1; }
    QLabel* Label2() const { return m_label2; }
    QLabel* Gif89a1() const { return m_picture; }
    QMovie* movie() const { return m_movie; }
    // Sets the phase text and repaints it at once.
    void setPhase(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QLabel* m_label1;
    QLabel* m_label2;
    QLabel* m_picture;
    QMovie* m_movie;
};

} // namespace fer
