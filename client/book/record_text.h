#pragma once
// Texts made of a record's fields, the same wherever the program shows,
// writes or reads them: the name a contact goes by, its birthday as a date,
// and line breaks as the record keeps them.
#include <QString>

#include "datetime.h"

class TYContact;

// What names a contact that has no name of its own: its company, else its
// e-mail address, else its business e-mail address (trimmed); empty when it
// has none of them.
QString NameStandIn(const TYContact& contact);

// The contact's display name; without one NameStandIn.
QString ContactNameText(const TYContact& contact);

// "YYYY-MM-DD"; empty for no birthday.
QString BirthdayText(TDateTime birthday);

// The text with every CR LF, lone CR and lone LF written as CR LF, the line
// break the record keeps.
QString WithCrLf(const QString& text);
