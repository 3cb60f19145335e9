#pragma once
// What one reading thread keeps from one contact to the next while it reads
// a contact list: the texts that recur and the local-time offsets of whole
// days. A context belongs to one thread at a time; the contact-list reader
// (contact_list_reader.h) gives each of its workers one of its own, and a
// single read makes its own.
#include <QString>
#include <cstdint>
#include <cstring>
#include <memory>

#include "datetime.h"

// The texts that recur from one contact to the next (names, places,
// employers, user fields; kContactTextFields says which). Short ones are
// kept: a text read before becomes one more reference to the same string
// instead of another allocation and conversion; longer ones are converted
// every time. Direct-mapped on a hash of the bytes; a slot holds the bytes
// themselves, so a hit is always the same text.
class TRecurringTexts {
 public:
  // The text of UTF-8 bytes (null for none).
  QString text(const char* utf8) {
    if (!utf8) return QString();
    uint32_t hash = 2166136261u;  // FNV-1a
    size_t size = 0;
    while (size <= kLongest && utf8[size]) hash = (hash ^ uint8_t(utf8[size++])) * 16777619u;
    if (size > kLongest) return QString::fromUtf8(utf8, qsizetype(size + std::strlen(utf8 + size)));
    if (!slots_) slots_ = std::make_unique<Slot[]>(kSlots);
    Slot& slot = slots_[(hash ^ (hash >> 15)) % kSlots];
    if (slot.size == size && !slot.value.isNull() && std::memcmp(slot.bytes, utf8, size) == 0)
      return slot.value;
    QString value = QString::fromUtf8(utf8, qsizetype(size));
    slot.size = static_cast<unsigned char>(size);
    std::memcpy(slot.bytes, utf8, size);
    slot.value = value;
    return value;
  }

 private:
  static constexpr size_t kLongest = 23;  // longer texts are converted every time
  static constexpr size_t kSlots = 512;
  struct Slot {
    unsigned char size = 0;
    char bytes[kLongest];
    QString value;
  };
  std::unique_ptr<Slot[]> slots_;
};

// A context lives for one read (a download, a store's answer): it asks for
// the zone settings at its first date only.
struct TReadingContext {
  TRecurringTexts texts;
  TDayOffsets days{TDayOffsets::Zone::settledOnce};
};
