#pragma once
// A read-only box for a long compound name, made of capitalised words run together (the
// element names of the taxonomy: "ContiOrdineBeniTerziPressoImpresa..."). A name longer
// than the box wraps between its words, never inside one; copying it gives the name as it
// is.
#include <QPlainTextEdit>

namespace fer::controls {

// The name with a break opportunity (a zero-width space) before each word of it: a capital
// that follows a small letter or a digit.
QString breakableName(const QString& name);

class NameBox : public QPlainTextEdit {
public:
    explicit NameBox(QWidget* parent = nullptr);
    void setName(const QString& name);
    QString name() const { return m_name; }

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString m_name;
};

} // namespace fer::controls
