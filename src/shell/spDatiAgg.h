#pragma once
// The company's cooperative-register data (table datiagg of the common database): the row
// with the latest validity date. Used by the balance document headings and by the XBRL
// instance. Traps nothing: a failing query reaches the caller.
#include <QString>

namespace fer {

// Six texts, all emptied first: the labels of the register number, the category and the
// section ("N. Albo Coop.", "Categoria", "Sezione"), each set only when its value is not
// empty, then the three values (empty when null). No row leaves all six empty.
void LeggDAgg(const QString& codice, QString& lAlbo, QString& lCate, QString& lSezi, QString& albo, QString& cate,
              QString& sezi);

} // namespace fer
