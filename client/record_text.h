#pragma once
// How the review and the merge name a record and write a birthday.
#include <QString>

#include "datetime.h"

class TYContact;

// The contact's display name; without one its company, its e-mail address or
// its business e-mail address (trimmed); empty when it has none of them.
QString ContactNameText(const TYContact& contact);

// "YYYY-MM-DD"; empty for no birthday.
QString BirthdayText(TDateTime birthday);
