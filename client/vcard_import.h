#pragma once
// The import's policy beside vcard.h's LooksLikeExisting and AddVCards: the
// rule by which a record looks like another, for whoever compares records.
#include <QString>
#include <functional>
#include <vector>

#include "model.h"
#include "vcard.h"

// A record's text by its member: a contact's own, or a card's.
using TRecordTextOf = std::function<const QString&(QString TYContact::*)>;

// The keys by which a record looks like another: each of its two e-mail
// addresses (trimmed, letter case ignored), and its full name (first and
// last, letter case ignored) with each of its phone numbers (digits and '+'
// only). Two records look alike when they have a key in common.
std::vector<QString> LookAlikeKeys(const TRecordTextOf& textOf);
std::vector<QString> LookAlikeKeys(const TYContact& contact);
