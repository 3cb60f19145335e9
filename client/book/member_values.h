#pragma once
// Copying and comparing one member of a record (kContactMembers): by value,
// the user fields by what they hold (a copy owns user fields of its own).
#include <algorithm>
#include <memory>

#include "model.h"

template <typename T>
bool SameMemberValue(const T& a, const T& b) {
  return a == b;
}
inline bool SameMemberValue(const TUserFieldList& a, const TUserFieldList& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return *x == *y; });
}

template <typename T>
void CopyMemberValue(T& to, const T& from) {
  to = from;
}
inline void CopyMemberValue(TUserFieldList& to, const TUserFieldList& from) {
  to.clear();
  to.reserve(from.size());
  for (const auto& field : from) to.push_back(std::make_unique<TYUserField>(*field));
}
