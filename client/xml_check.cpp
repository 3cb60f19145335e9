// The well-formedness check of the service's XML answers; see xml_check.h.
#include "xml_check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xmlcheck {
namespace {

using Byte = unsigned char;

// One closed span of code points, first to last inclusive. Both bounds fit in 16 bits because
// inRanges refuses every value above U+FFFF before searching.
struct Range {
  uint16_t first;
  uint16_t last;
};

// The characters beyond ASCII that may begin a name, and those that may stand
// in one after its first: XML 1.0's character classes as its fourth edition
// defines them (letters, ideographs, combining marks, digits, extenders),
// which expat applies. They are narrower than the fifth edition's ranges, so
// a name that both editions allow passes, and none of any other kind; no
// character beyond U+FFFF is among them. Answers of the service use ASCII
// names only.
constexpr Range kNameStart[] = {
    {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x131},    {0x134, 0x13E},   {0x141, 0x148},
    {0x14A, 0x17E},   {0x180, 0x1C3},   {0x1CD, 0x1F0},   {0x1F4, 0x1F5},   {0x1FA, 0x217},
    {0x250, 0x2A8},   {0x2BB, 0x2C1},   {0x386, 0x386},   {0x388, 0x38A},   {0x38C, 0x38C},
    {0x38E, 0x3A1},   {0x3A3, 0x3CE},   {0x3D0, 0x3D6},   {0x3DA, 0x3DA},   {0x3DC, 0x3DC},
    {0x3DE, 0x3DE},   {0x3E0, 0x3E0},   {0x3E2, 0x3F3},   {0x401, 0x40C},   {0x40E, 0x44F},
    {0x451, 0x45C},   {0x45E, 0x481},   {0x490, 0x4C4},   {0x4C7, 0x4C8},   {0x4CB, 0x4CC},
    {0x4D0, 0x4EB},   {0x4EE, 0x4F5},   {0x4F8, 0x4F9},   {0x531, 0x556},   {0x559, 0x559},
    {0x561, 0x586},   {0x5D0, 0x5EA},   {0x5F0, 0x5F2},   {0x621, 0x63A},   {0x641, 0x64A},
    {0x671, 0x6B7},   {0x6BA, 0x6BE},   {0x6C0, 0x6CE},   {0x6D0, 0x6D3},   {0x6D5, 0x6D5},
    {0x6E5, 0x6E6},   {0x905, 0x939},   {0x93D, 0x93D},   {0x958, 0x961},   {0x985, 0x98C},
    {0x98F, 0x990},   {0x993, 0x9A8},   {0x9AA, 0x9B0},   {0x9B2, 0x9B2},   {0x9B6, 0x9B9},
    {0x9DC, 0x9DD},   {0x9DF, 0x9E1},   {0x9F0, 0x9F1},   {0xA05, 0xA0A},   {0xA0F, 0xA10},
    {0xA13, 0xA28},   {0xA2A, 0xA30},   {0xA32, 0xA33},   {0xA35, 0xA36},   {0xA38, 0xA39},
    {0xA59, 0xA5C},   {0xA5E, 0xA5E},   {0xA72, 0xA74},   {0xA85, 0xA8B},   {0xA8D, 0xA8D},
    {0xA8F, 0xA91},   {0xA93, 0xAA8},   {0xAAA, 0xAB0},   {0xAB2, 0xAB3},   {0xAB5, 0xAB9},
    {0xABD, 0xABD},   {0xAE0, 0xAE0},   {0xB05, 0xB0C},   {0xB0F, 0xB10},   {0xB13, 0xB28},
    {0xB2A, 0xB30},   {0xB32, 0xB33},   {0xB36, 0xB39},   {0xB3D, 0xB3D},   {0xB5C, 0xB5D},
    {0xB5F, 0xB61},   {0xB85, 0xB8A},   {0xB8E, 0xB90},   {0xB92, 0xB95},   {0xB99, 0xB9A},
    {0xB9C, 0xB9C},   {0xB9E, 0xB9F},   {0xBA3, 0xBA4},   {0xBA8, 0xBAA},   {0xBAE, 0xBB5},
    {0xBB7, 0xBB9},   {0xC05, 0xC0C},   {0xC0E, 0xC10},   {0xC12, 0xC28},   {0xC2A, 0xC33},
    {0xC35, 0xC39},   {0xC60, 0xC61},   {0xC85, 0xC8C},   {0xC8E, 0xC90},   {0xC92, 0xCA8},
    {0xCAA, 0xCB3},   {0xCB5, 0xCB9},   {0xCDE, 0xCDE},   {0xCE0, 0xCE1},   {0xD05, 0xD0C},
    {0xD0E, 0xD10},   {0xD12, 0xD28},   {0xD2A, 0xD39},   {0xD60, 0xD61},   {0xE01, 0xE2E},
    {0xE30, 0xE30},   {0xE32, 0xE33},   {0xE40, 0xE45},   {0xE81, 0xE82},   {0xE84, 0xE84},
    {0xE87, 0xE88},   {0xE8A, 0xE8A},   {0xE8D, 0xE8D},   {0xE94, 0xE97},   {0xE99, 0xE9F},
    {0xEA1, 0xEA3},   {0xEA5, 0xEA5},   {0xEA7, 0xEA7},   {0xEAA, 0xEAB},   {0xEAD, 0xEAE},
    {0xEB0, 0xEB0},   {0xEB2, 0xEB3},   {0xEBD, 0xEBD},   {0xEC0, 0xEC4},   {0xF40, 0xF47},
    {0xF49, 0xF69},   {0x10A0, 0x10C5}, {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103},
    {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C},
    {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150},
    {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165},
    {0x1167, 0x1167}, {0x1169, 0x1169}, {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175},
    {0x119E, 0x119E}, {0x11A8, 0x11A8}, {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8},
    {0x11BA, 0x11BA}, {0x11BC, 0x11C2}, {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9},
    {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45},
    {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D},
    {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4},
    {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4},
    {0x1FF6, 0x1FFC}, {0x2126, 0x2126}, {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182},
    {0x3007, 0x3007}, {0x3021, 0x3029}, {0x3041, 0x3094}, {0x30A1, 0x30FA}, {0x3105, 0x312C},
    {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},
};
// Searched the same way as kNameStart. Both tables must stay sorted by first, without overlaps,
// because inRanges relies on a binary search over them.
constexpr Range kNameChar[] = {
    {0xB7, 0xB7},     {0xC0, 0xD6},     {0xD8, 0xF6},     {0xF8, 0x131},    {0x134, 0x13E},
    {0x141, 0x148},   {0x14A, 0x17E},   {0x180, 0x1C3},   {0x1CD, 0x1F0},   {0x1F4, 0x1F5},
    {0x1FA, 0x217},   {0x250, 0x2A8},   {0x2BB, 0x2C1},   {0x2D0, 0x2D1},   {0x300, 0x345},
    {0x360, 0x361},   {0x386, 0x38A},   {0x38C, 0x38C},   {0x38E, 0x3A1},   {0x3A3, 0x3CE},
    {0x3D0, 0x3D6},   {0x3DA, 0x3DA},   {0x3DC, 0x3DC},   {0x3DE, 0x3DE},   {0x3E0, 0x3E0},
    {0x3E2, 0x3F3},   {0x401, 0x40C},   {0x40E, 0x44F},   {0x451, 0x45C},   {0x45E, 0x481},
    {0x483, 0x486},   {0x490, 0x4C4},   {0x4C7, 0x4C8},   {0x4CB, 0x4CC},   {0x4D0, 0x4EB},
    {0x4EE, 0x4F5},   {0x4F8, 0x4F9},   {0x531, 0x556},   {0x559, 0x559},   {0x561, 0x586},
    {0x591, 0x5A1},   {0x5A3, 0x5B9},   {0x5BB, 0x5BD},   {0x5BF, 0x5BF},   {0x5C1, 0x5C2},
    {0x5C4, 0x5C4},   {0x5D0, 0x5EA},   {0x5F0, 0x5F2},   {0x621, 0x63A},   {0x640, 0x652},
    {0x660, 0x669},   {0x670, 0x6B7},   {0x6BA, 0x6BE},   {0x6C0, 0x6CE},   {0x6D0, 0x6D3},
    {0x6D5, 0x6E8},   {0x6EA, 0x6ED},   {0x6F0, 0x6F9},   {0x901, 0x903},   {0x905, 0x939},
    {0x93C, 0x94D},   {0x951, 0x954},   {0x958, 0x963},   {0x966, 0x96F},   {0x981, 0x983},
    {0x985, 0x98C},   {0x98F, 0x990},   {0x993, 0x9A8},   {0x9AA, 0x9B0},   {0x9B2, 0x9B2},
    {0x9B6, 0x9B9},   {0x9BC, 0x9BC},   {0x9BE, 0x9C4},   {0x9C7, 0x9C8},   {0x9CB, 0x9CD},
    {0x9D7, 0x9D7},   {0x9DC, 0x9DD},   {0x9DF, 0x9E3},   {0x9E6, 0x9F1},   {0xA02, 0xA02},
    {0xA05, 0xA0A},   {0xA0F, 0xA10},   {0xA13, 0xA28},   {0xA2A, 0xA30},   {0xA32, 0xA33},
    {0xA35, 0xA36},   {0xA38, 0xA39},   {0xA3C, 0xA3C},   {0xA3E, 0xA42},   {0xA47, 0xA48},
    {0xA4B, 0xA4D},   {0xA59, 0xA5C},   {0xA5E, 0xA5E},   {0xA66, 0xA74},   {0xA81, 0xA83},
    {0xA85, 0xA8B},   {0xA8D, 0xA8D},   {0xA8F, 0xA91},   {0xA93, 0xAA8},   {0xAAA, 0xAB0},
    {0xAB2, 0xAB3},   {0xAB5, 0xAB9},   {0xABC, 0xAC5},   {0xAC7, 0xAC9},   {0xACB, 0xACD},
    {0xAE0, 0xAE0},   {0xAE6, 0xAEF},   {0xB01, 0xB03},   {0xB05, 0xB0C},   {0xB0F, 0xB10},
    {0xB13, 0xB28},   {0xB2A, 0xB30},   {0xB32, 0xB33},   {0xB36, 0xB39},   {0xB3C, 0xB43},
    {0xB47, 0xB48},   {0xB4B, 0xB4D},   {0xB56, 0xB57},   {0xB5C, 0xB5D},   {0xB5F, 0xB61},
    {0xB66, 0xB6F},   {0xB82, 0xB83},   {0xB85, 0xB8A},   {0xB8E, 0xB90},   {0xB92, 0xB95},
    {0xB99, 0xB9A},   {0xB9C, 0xB9C},   {0xB9E, 0xB9F},   {0xBA3, 0xBA4},   {0xBA8, 0xBAA},
    {0xBAE, 0xBB5},   {0xBB7, 0xBB9},   {0xBBE, 0xBC2},   {0xBC6, 0xBC8},   {0xBCA, 0xBCD},
    {0xBD7, 0xBD7},   {0xBE7, 0xBEF},   {0xC01, 0xC03},   {0xC05, 0xC0C},   {0xC0E, 0xC10},
    {0xC12, 0xC28},   {0xC2A, 0xC33},   {0xC35, 0xC39},   {0xC3E, 0xC44},   {0xC46, 0xC48},
    {0xC4A, 0xC4D},   {0xC55, 0xC56},   {0xC60, 0xC61},   {0xC66, 0xC6F},   {0xC82, 0xC83},
    {0xC85, 0xC8C},   {0xC8E, 0xC90},   {0xC92, 0xCA8},   {0xCAA, 0xCB3},   {0xCB5, 0xCB9},
    {0xCBE, 0xCC4},   {0xCC6, 0xCC8},   {0xCCA, 0xCCD},   {0xCD5, 0xCD6},   {0xCDE, 0xCDE},
    {0xCE0, 0xCE1},   {0xCE6, 0xCEF},   {0xD02, 0xD03},   {0xD05, 0xD0C},   {0xD0E, 0xD10},
    {0xD12, 0xD28},   {0xD2A, 0xD39},   {0xD3E, 0xD43},   {0xD46, 0xD48},   {0xD4A, 0xD4D},
    {0xD57, 0xD57},   {0xD60, 0xD61},   {0xD66, 0xD6F},   {0xE01, 0xE2E},   {0xE30, 0xE3A},
    {0xE40, 0xE4E},   {0xE50, 0xE59},   {0xE81, 0xE82},   {0xE84, 0xE84},   {0xE87, 0xE88},
    {0xE8A, 0xE8A},   {0xE8D, 0xE8D},   {0xE94, 0xE97},   {0xE99, 0xE9F},   {0xEA1, 0xEA3},
    {0xEA5, 0xEA5},   {0xEA7, 0xEA7},   {0xEAA, 0xEAB},   {0xEAD, 0xEAE},   {0xEB0, 0xEB9},
    {0xEBB, 0xEBD},   {0xEC0, 0xEC4},   {0xEC6, 0xEC6},   {0xEC8, 0xECD},   {0xED0, 0xED9},
    {0xF18, 0xF19},   {0xF20, 0xF29},   {0xF35, 0xF35},   {0xF37, 0xF37},   {0xF39, 0xF39},
    {0xF3E, 0xF47},   {0xF49, 0xF69},   {0xF71, 0xF84},   {0xF86, 0xF8B},   {0xF90, 0xF95},
    {0xF97, 0xF97},   {0xF99, 0xFAD},   {0xFB1, 0xFB7},   {0xFB9, 0xFB9},   {0x10A0, 0x10C5},
    {0x10D0, 0x10F6}, {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109},
    {0x110B, 0x110C}, {0x110E, 0x1112}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140},
    {0x114C, 0x114C}, {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1155}, {0x1159, 0x1159},
    {0x115F, 0x1161}, {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167}, {0x1169, 0x1169},
    {0x116D, 0x116E}, {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8},
    {0x11AB, 0x11AB}, {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2},
    {0x11EB, 0x11EB}, {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9},
    {0x1F00, 0x1F15}, {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57},
    {0x1F59, 0x1F59}, {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4},
    {0x1FB6, 0x1FBC}, {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3},
    {0x1FD6, 0x1FDB}, {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x20D0, 0x20DC},
    {0x20E1, 0x20E1}, {0x2126, 0x2126}, {0x212A, 0x212B}, {0x212E, 0x212E}, {0x2180, 0x2182},
    {0x3005, 0x3005}, {0x3007, 0x3007}, {0x3021, 0x302F}, {0x3031, 0x3035}, {0x3041, 0x3094},
    {0x3099, 0x309A}, {0x309D, 0x309E}, {0x30A1, 0x30FA}, {0x30FC, 0x30FE}, {0x3105, 0x312C},
    {0x4E00, 0x9FA5}, {0xAC00, 0xD7A3},

};

// Finds the first range whose first is above c; only the range just before it can hold c. Example:
// c = 0xD7 in kNameStart lands after {0xC0, 0xD6}, and since 0xD7 is above that range's last, the
// result is false.
template <size_t N>
bool inRanges(const Range (&ranges)[N], uint32_t c) {
  // No range reaches beyond 16 bits, so larger values fail at once without a search.
  if (c > 0xFFFF) return false;
  const Range* after = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                        [](uint32_t v, const Range& r) { return v < r.first; });
  // When after is the first range, c lies below every range.
  return after != std::begin(ranges) && c <= after[-1].last;
}

// Bit flags in kAsciiName. kStart marks a byte that may begin a name, kChar one that may follow
// the first; letters, '_' and ':' carry both.
enum : uint8_t { kStart = 1, kChar = 2 };

// The ASCII characters of names; every byte that is not ASCII is 0 here and
// looked at by itself.
constexpr std::array<uint8_t, 256> makeAsciiNameTable() {
  std::array<uint8_t, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[size_t(c)] = kStart | kChar;
  for (int c = 'a'; c <= 'z'; ++c) table[size_t(c)] = kStart | kChar;
  // A colon is accepted like a letter anywhere in a name; no namespace rule is checked here.
  table['_'] = table[':'] = kStart | kChar;
  // Digits, '.' and '-' may only follow the first character, so "<1a>" fails as a name.
  for (int c = '0'; c <= '9'; ++c) table[size_t(c)] = kChar;
  table['.'] = table['-'] = kChar;
  return table;
}
// Built at compile time; every byte from 0x80 up stays 0, which sends such names to
// nameBeyondAscii.
constexpr std::array<uint8_t, 256> kAsciiName = makeAsciiNameTable();

// Char ::= #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF]
bool isXmlChar(uint32_t c) {
  // Below 0x20 only tab, LF and CR are XML characters, so for instance 0x0B is refused.
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  // This leaves out the surrogates D800–DFFF and the pair FFFE/FFFF. For example, &#xD800; and
  // &#xFFFF; both fail.
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// These are the four bytes of XML white space. Other controls are never skipped as space.
bool isSpace(Byte c) {
  return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// A single forward pass over the bytes with the cursor p_, building no tree. The first problem
// throws a Fault holding its offset from base_. Element nesting is only counted, and end-tag names
// are left to the tree.
class Scanner {
 public:
  // The text is read as unsigned bytes so that comparisons with 0x80 and the table lookups work
  // for every byte.
  Scanner(const char* text, size_t size, const Options& options)
      : base_(reinterpret_cast<const Byte*>(text)),
        p_(base_),
        end_(base_ + size),
        asciiOnly_(options.asciiOnly) {}

  // Scanning begins at byte offset start, yet every fault offset is still measured from the
  // beginning of text.
  void document(size_t start);
  void content();

 private:
  // Both helpers are [[noreturn]], so callers go on as if each check had passed. A plain fault
  // carries no encoding name; badEncoding names the one the body is read in.
  [[noreturn]] void fault(const Byte* at, std::string what) const {
    throw Fault{size_t(at - base_), std::move(what), nullptr};
  }
  [[noreturn]] void badEncoding(const Byte* at, const char* what) const {
    throw Fault{size_t(at - base_), what, asciiOnly_ ? "US-ASCII" : "UTF-8"};
  }

  size_t left() const { return size_t(end_ - p_); }
  // The length test comes first, so memcmp never reads past end_.
  bool startsWith(std::string_view s) const {
    return left() >= s.size() && std::memcmp(p_, s.data(), s.size()) == 0;
  }
  // Returns whether anything was skipped. Callers use this where XML requires white space: between
  // attributes, after a processing-instruction target, and in the declaration.
  bool skipSpace() {
    const Byte* from = p_;
    while (p_ < end_ && isSpace(*p_)) ++p_;
    return p_ != from;
  }

  template <Byte A, Byte B, Byte C>
  void skipPlain();
  uint32_t decode();
  void character();
  std::string_view name(const char* missing);
  std::string_view nameBeyondAscii(const char* missing);
  void reference();
  bool startTag();
  void attributeValue(Byte quote);
  void checkUnique();
  void endTag();
  void comment();
  void cdata();
  void processingInstruction();
  void declaration();
  bool elementContent(bool piece);

  // base_ is kept only to turn positions into fault offsets; end_ points one past the last byte.
  const Byte* const base_;
  const Byte* p_;
  const Byte* const end_;
  const bool asciiOnly_;
  // The name is a view into the input text, and at is where the name begins, used to report a
  // repeat.
  struct Attribute {
    std::string_view name;
    const Byte* at;
  };
  // Reused for every tag (it is cleared in startTag), so its storage survives across tags.
  std::vector<Attribute> attributes_;
};

// Advances to the first byte that is A, B or C, a control (white space
// included) or not ASCII: the bytes that need a closer look. The rest, most
// of a body, is passed 16 bytes at a time.
template <Byte A, Byte B, Byte C>
void Scanner::skipPlain() {
#if defined(__SSE2__)
  // As signed bytes, the controls and every byte that is not ASCII are below 0x20.
  const __m128i low = _mm_set1_epi8(0x20);
  // Callers that care about one byte pass it three times, as in skipPlain<'-', '-', '-'>.
  const __m128i a = _mm_set1_epi8(char(A)), b = _mm_set1_epi8(char(B)), c = _mm_set1_epi8(char(C));
  // An unaligned 16-byte load needs 16 bytes left; the final shorter piece goes to the scalar loop
  // below.
  while (left() >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_));
    // Each lane of marked is all ones where a byte is a control, not ASCII, or one of A, B and C.
    const __m128i marked = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(v, low), _mm_cmpeq_epi8(v, a)),
                                        _mm_or_si128(_mm_cmpeq_epi8(v, b), _mm_cmpeq_epi8(v, c)));
    // movemask packs one bit per lane, and the count of trailing zeros is the index of the first
    // marked byte. For example, mask 0b1000 advances p_ by 3.
    if (const int mask = _mm_movemask_epi8(marked)) {
      p_ += __builtin_ctz(unsigned(mask));
      return;
    }
    // No byte in these 16 needs a look, so all of them are passed.
    p_ += 16;
  }
#endif
  // This is the same test in scalar form. It handles the tail and builds without SSE2. DEL (0x7F)
  // passes as plain, since XML allows it.
  while (p_ < end_) {
    const Byte x = *p_;
    if (x < 0x20 || x >= 0x80 || x == A || x == B || x == C) return;
    ++p_;
  }
}

// The character of several bytes at p_ (or, for a body in US-ASCII, the
// refusal of its first byte); advances past it.
uint32_t Scanner::decode() {
  const Byte* const at = p_;
  const unsigned c = *p_;
  // In US-ASCII mode any byte from 0x80 up is refused at once, before any UTF-8 check.
  if (asciiOnly_) badEncoding(at, "a byte that is not ASCII");
  int length = 0;
  // Each lead byte below may narrow this range. Bytes after the second only need the 10xxxxxx
  // pattern.
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 could only start overlong forms. Lone continuation bytes (80–BF) and F5–FF fall
  // through to the invalid-byte fault.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // A second byte of at least A0 keeps a three-byte value at 0x800 or above.
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    // Second bytes A0–BF after ED would encode D800–DFFF.
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    // A second byte of at least 90 keeps four-byte values at 0x10000 or above.
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    badEncoding(at, "an invalid byte");
  }
  // p_ still equals at here, so left() counts from the lead byte, and this check comes before
  // at[1] is read.
  if (left() < size_t(length)) badEncoding(at, "a truncated character");
  if (at[1] < lo || at[1] > hi) badEncoding(at, "an invalid byte sequence");
  // Keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // Example: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  uint32_t value = c & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    // For the second byte this test is already implied by lo and hi, but the loop applies it to
    // every continuation byte.
    if ((at[k] & 0xC0) != 0x80) badEncoding(at, "an invalid byte sequence");
    value = (value << 6) | (at[k] & 0x3F);
  }
  p_ += length;
  // FFFE and FFFF are valid UTF-8 but not XML characters, so the fault names no encoding.
  // Surrogates cannot arrive here, because of the ED rule.
  if (value == 0xFFFE || value == 0xFFFF) fault(at, "a character that XML does not allow");
  return value;
}

// p_ at a control or a byte that is not ASCII, in text.
void Scanner::character() {
  // Callers reach this at a byte that skipPlain stopped on and that is not one of their own
  // markers.
  const Byte c = *p_;
  if (c >= 0x80) {
    // Only validity matters here; the decoded value is dropped.
    decode();
  } else if (isSpace(c)) {
    // Tab, LF and CR are kept raw in text. A space never stops skipPlain, so it does not arrive
    // here.
    ++p_;
  } else if (c == 0) {
    fault(p_, "a NUL character");
  } else {
    // This covers 0x01–0x1F apart from tab, LF and CR.
    fault(p_, "a control character that XML does not allow");
  }
}

// A name of ASCII characters is passed in one loop; one with other
// characters is read again by nameBeyondAscii.
std::string_view Scanner::name(const char* missing) {
  // The returned view points into the input and stays valid only as long as the text does.
  const Byte* const start = p_;
  if (p_ < end_ && (kAsciiName[*p_] & kStart)) {
    ++p_;
    while (p_ < end_ && (kAsciiName[*p_] & kChar)) ++p_;
    // The name ended at the end of the text or at an ASCII byte, which is the delimiter and is not
    // part of the name. If it ended at a byte from 0x80 up, the whole name is read again.
    if (p_ == end_ || *p_ < 0x80) return {reinterpret_cast<const char*>(start), size_t(p_ - start)};
  }
  // A first byte that is not an ASCII name start also lands here, so that nameBeyondAscii can
  // fault with the caller's message or read a non-ASCII start.
  p_ = start;
  return nameBeyondAscii(missing);
}

std::string_view Scanner::nameBeyondAscii(const char* missing) {
  const Byte* const start = p_;
  // An empty remainder gets the caller's message, for example "a '<' that begins no tag".
  if (p_ == end_) fault(p_, missing);
  if (*p_ < 0x80) {
    // An ASCII byte that cannot begin a name, such as a digit or a space, gets the caller's
    // message at that byte.
    if (!(kAsciiName[*p_] & kStart)) fault(p_, missing);
    ++p_;
  } else if (!inRanges(kNameStart, decode())) {
    fault(start, "a character that cannot begin a name");
  }
  // Runs of ASCII name bytes alternate with single characters beyond ASCII until a byte ends the
  // name.
  for (;;) {
    while (p_ < end_ && (kAsciiName[*p_] & kChar)) ++p_;
    if (p_ == end_ || *p_ < 0x80) break;
    const Byte* const at = p_;
    // The fault points at that character itself, not at the start of the name.
    if (!inRanges(kNameChar, decode())) fault(at, "a character that cannot stand in a name");
  }
  return {reinterpret_cast<const char*>(start), size_t(p_ - start)};
}

// p_ at '&': a character reference to a character of XML or a reference to
// one of the five predefined entities (the only ones, as no document type
// is accepted).
void Scanner::reference() {
  // Every fault of this reference points at its '&'.
  const Byte* const at = p_++;
  if (p_ < end_ && *p_ == '#') {
    ++p_;
    // Only a lowercase 'x' marks hex. In "&#X41;" the 'X' is no digit, so no digits are read and
    // the reference faults.
    const bool hex = p_ < end_ && *p_ == 'x';
    if (hex) ++p_;
    const Byte* const digits = p_;
    uint32_t value = 0;
    for (; p_ < end_; ++p_) {
      const unsigned c = *p_, lower = c | 0x20;
      unsigned digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (hex && lower >= 'a' && lower <= 'f')
        digit = lower - 'a' + 10;
      else
        break;
      // Capped just above the last character, so that no number overflows.
      value = std::min<uint32_t>(value * (hex ? 16 : 10) + digit, 0x110000);
    }
    // This refuses "&#;", a reference cut off by the end of the text, and "&#65 " without its ';'.
    if (p_ == digits || p_ == end_ || *p_ != ';')
      fault(at, "a character reference that is not well-formed");
    ++p_;
    // "&#0;" and "&#xD800;" fail here, while "&#13;" passes because 0xD is an XML character.
    if (!isXmlChar(value))
      fault(at, "a character reference to a character that XML does not allow");
    return;
  }
  // This reports an ASCII byte that cannot begin a name at the '&', where name() would report the
  // byte after it. A byte beyond ASCII is left for name() to judge.
  if (p_ == end_ || (*p_ < 0x80 && !(kAsciiName[*p_] & kStart)))
    fault(at, "a '&' that begins no reference");
  const std::string_view entity = name("a '&' that begins no reference");
  // "&amp x" fails here, since ';' must follow the name directly.
  if (p_ == end_ || *p_ != ';') fault(at, "a '&' that begins no reference");
  ++p_;
  // Matching is exact and case-sensitive, so "&AMP;" is reported as an undefined entity.
  for (const char* known : {"lt", "gt", "amp", "quot", "apos"})
    if (entity == known) return;
  fault(at, "a reference to the undefined entity \"" + std::string(entity) + '"');
}

// p_ at the '<' of a start tag; says whether the element is empty ("/>").
bool Scanner::startTag() {
  // The '<' is skipped; white space before the name fails, because a space cannot begin a name.
  ++p_;
  name("a '<' that begins no tag");
  // The list is scoped to this tag, so duplicates are never looked for across tags.
  attributes_.clear();
  bool empty = false;
  for (;;) {
    // This is recorded before the tests below, so that <a x="1"y="2"> faults at y for lack of
    // white space.
    const bool spaced = skipSpace();
    if (p_ == end_) fault(p_, "the document ends inside a tag");
    if (*p_ == '>') {
      ++p_;
      break;
    }
    if (*p_ == '/') {
      // "/ >" is refused; the '/' must touch the '>'.
      if (left() < 2 || p_[1] != '>') fault(p_, "a '/' in a tag not followed by '>'");
      p_ += 2;
      empty = true;
      break;
    }
    // skipSpace has already passed tab, LF and CR, so any control still here makes character()
    // throw with its own message.
    if (*p_ < 0x20) character();  // a control: refused as such
    if (!spaced) fault(p_, "an attribute not preceded by white space");
    const Byte* const at = p_;
    // The position is stored with the name, so that a repeat can be reported where it stands.
    attributes_.push_back({name("a tag that is not well-formed"), at});
    // White space is allowed on both sides of '='.
    skipSpace();
    if (p_ == end_ || *p_ != '=') fault(p_, "an attribute without '='");
    ++p_;
    skipSpace();
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) fault(p_, "an attribute value without quotes");
    // The opening quote is consumed here and passed on, so the value ends only at the same quote
    // character.
    attributeValue(*p_++);
  }
  // A lone attribute cannot repeat, so the check is skipped.
  if (attributes_.size() > 1) checkUnique();
  return empty;
}

void Scanner::attributeValue(Byte quote) {
  for (;;) {
    // skipPlain needs its bytes at compile time, hence one call for each quote. The other kind of
    // quote passes as plain text.
    if (quote == '"')
      skipPlain<'"', '<', '&'>();
    else
      skipPlain<'\'', '<', '&'>();
    if (p_ == end_) fault(p_, "the document ends inside an attribute value");
    const Byte c = *p_;
    if (c == quote) {
      ++p_;
      return;
    }
    // A raw '<' is never allowed in a value. Tab, LF and CR go through character() and are kept.
    if (c == '<')
      fault(p_, "a '<' in an attribute value");
    else if (c == '&')
      reference();
    else
      character();
  }
}

// No attribute name twice in one tag. A tag has few attributes: compared in
// pairs; many are sorted first, so that no tag costs quadratic time.
void Scanner::checkUnique() {
  auto repeated = [this](const Attribute& a) {
    fault(a.at, "the attribute \"" + std::string(a.name) + "\" given twice in one tag");
  };
  const size_t n = attributes_.size();
  // Up to 8 attributes need at most 28 comparisons, which is cheaper than sorting. The earliest
  // second occurrence in the text is reported.
  if (n <= 8) {
    for (size_t i = 1; i < n; ++i)
      for (size_t j = 0; j < i; ++j)
        if (attributes_[i].name == attributes_[j].name) repeated(attributes_[i]);
    return;
  }
  // Equal names end up adjacent in text order, so the fault names the later occurrence of the
  // alphabetically first repeated name. The reordering does no harm, because the list is cleared
  // at the next tag.
  std::sort(attributes_.begin(), attributes_.end(), [](const Attribute& a, const Attribute& b) {
    return a.name != b.name ? a.name < b.name : a.at < b.at;
  });
  for (size_t i = 1; i < n; ++i)
    if (attributes_[i].name == attributes_[i - 1].name) repeated(attributes_[i]);
}

// p_ at "</". The tree judges the rest: that the name is the one of the
// element it closes (whose name was checked here), then white space and '>'.
void Scanner::endTag() {
  // The caller has checked that two bytes remain. The bytes between "</" and '>' are not examined
  // here, not even for their encoding.
  const Byte* const close = static_cast<const Byte*>(std::memchr(p_ + 2, '>', left() - 2));
  if (!close) fault(p_, "an end tag that is not closed");
  p_ = close + 1;
}

// p_ at "<!--".
void Scanner::comment() {
  const Byte* const at = p_;
  // The four bytes of "<!--" are passed.
  p_ += 4;
  for (;;) {
    // Only '-' needs a closer look; controls and bytes beyond ASCII go to character().
    skipPlain<'-', '-', '-'>();
    if (p_ == end_) fault(at, "a comment that is not closed");
    if (*p_ != '-') {
      character();
    } else if (left() >= 2 && p_[1] == '-') {
      // "--" must close the comment, so "<!-- a -- b -->" fails, and so does a comment ending in
      // "--->".
      if (left() < 3 || p_[2] != '>') fault(p_, "\"--\" inside a comment");
      p_ += 3;
      return;
    } else {
      // A single '-' is ordinary comment text.
      ++p_;
    }
  }
}

// p_ at "<![CDATA[".
void Scanner::cdata() {
  const Byte* const at = p_;
  // The nine bytes of "<![CDATA[" are passed.
  p_ += 9;
  for (;;) {
    skipPlain<']', ']', ']'>();
    if (p_ == end_) fault(at, "a CDATA section that is not closed");
    if (*p_ != ']') {
      character();
    } else if (startsWith("]]>")) {
      p_ += 3;
      return;
    } else {
      ++p_;
    }
  }
}

// p_ at "<?", anywhere but at the very beginning of the document.
void Scanner::processingInstruction() {
  const Byte* const at = p_;
  p_ += 2;
  const std::string_view target = name("a processing instruction without a target");
  // The test ignores case and needs exactly three bytes, so "XmL" is refused while
  // "xml-stylesheet" passes.
  if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
      (target[2] | 0x20) == 'l')
    fault(at, "an XML declaration that does not open the document");
  // A target alone, as in "<?t?>", is complete.
  if (startsWith("?>")) {
    p_ += 2;
    return;
  }
  // Data after the target must be set off by white space.
  if (!skipSpace()) fault(p_, "a processing instruction whose target is not followed by a space");
  for (;;) {
    // Only '?' needs a closer look; a '?' not followed by '>' is part of the data.
    skipPlain<'?', '?', '?'>();
    if (p_ == end_) fault(at, "a processing instruction that is not closed");
    if (*p_ != '?') {
      character();
    } else if (startsWith("?>")) {
      p_ += 2;
      return;
    } else {
      ++p_;
    }
  }
}

// p_ at "<?xml" and white space: version, then encoding and standalone when
// given, in this order.
void Scanner::declaration() {
  const Byte* const at = p_;
  // Every problem in the declaration is reported at the "<?xml" with one message.
  auto bad = [&] { fault(at, "an XML declaration that is not well-formed"); };
  // Each pseudo-attribute: name, '=', a quoted value (returned).
  auto value = [&](std::string_view pseudo) {
    p_ += pseudo.size();
    skipSpace();
    if (p_ == end_ || *p_ != '=') bad();
    ++p_;
    skipSpace();
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) bad();
    const Byte quote = *p_++;
    const Byte* const from = p_;
    while (p_ < end_ && *p_ != quote) ++p_;
    if (p_ == end_) bad();
    return std::string_view(reinterpret_cast<const char*>(from), size_t(p_++ - from));
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isLetter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
  // The caller has ensured that a white-space byte follows "<?xml".
  p_ += 5;
  // The version is required, and it must come first.
  if (!skipSpace() || !startsWith("version")) bad();
  const std::string_view version = value("version");
  // The version must be "1." followed by at least one digit: "1.0" and "1.10" pass, while "1." and
  // "2.0" fail.
  if (version.size() < 3 || !version.starts_with("1.") ||
      !std::all_of(version.begin() + 2, version.end(), isDigit))
    bad();
  // Each later pseudo-attribute must be set off by white space.
  bool spaced = skipSpace();
  if (spaced && startsWith("encoding")) {
    const std::string_view encoding = value("encoding");
    // Only the form of the encoding name is checked here: a letter, then letters, digits, '.', '_'
    // or '-'.
    if (encoding.empty() || !isLetter(encoding[0]) ||
        !std::all_of(encoding.begin(), encoding.end(), [&](char c) {
          return isLetter(c) || isDigit(c) || c == '.' || c == '_' || c == '-';
        }))
      bad();
    spaced = skipSpace();
  }
  if (spaced && startsWith("standalone")) {
    const std::string_view standalone = value("standalone");
    // Only lowercase "yes" or "no" is accepted.
    if (standalone != "yes" && standalone != "no") bad();
    skipSpace();
  }
  // Anything else fails, including a wrong order: in standalone="no" encoding="UTF-8", the
  // encoding is left over at this point.
  if (!startsWith("?>")) bad();
  p_ += 2;
}

// After the start tag of an element: its content up to its end tag. Returns
// false when the text ends first (ParseXml's tree reports the open
// element); for a piece, everything must be closed within it.
bool Scanner::elementContent(bool piece) {
  // The element whose start tag was just read counts as 1; for a piece it stands for the unseen
  // enclosing element.
  size_t depth = 1;
  for (;;) {
    // Between two tags there is mostly no text or a short one.
    if (p_ < end_ && *p_ != '<') skipPlain<'<', '&', ']'>();
    if (p_ == end_) {
      // A piece may end only with all of its own elements closed. A document returns false and
      // leaves the report to the tree.
      if (piece && depth != 1) fault(p_, "an element that is not closed");
      return false;
    }
    switch (*p_) {
      // Raw white-space controls are allowed in text; any other control goes to character() in the
      // default case.
      case '\n':
      case '\t':
      case '\r':
        ++p_;
        break;
      case '&':
        reference();
        break;
      case ']':
        // "]]>" is not allowed in character data, while a single ']' is ordinary text.
        if (startsWith("]]>")) fault(p_, "\"]]>\" in text");
        ++p_;
        break;
      case '<':
        // A '<' as the very last byte cannot begin any markup.
        if (left() < 2) fault(p_, "the document ends inside a tag");
        switch (p_[1]) {
          case '/': {
            const Byte* const at = p_;
            endTag();
            // Only the depth is counted; whether the names match is not checked here.
            if (--depth == 0) {
              // Depth 0 in a piece means an end tag for an element outside the piece.
              if (piece) fault(at, "an end tag of the element the piece stands in");
              return true;
            }
            break;
          }
          case '!':
            if (startsWith("<!--"))
              comment();
            else if (startsWith("<![CDATA["))
              cdata();
            else if (startsWith("<!DOCTYPE"))
              fault(p_, "a document type declaration inside an element");
            else
              fault(p_, "a '<!' that begins no comment or CDATA section");
            break;
          case '?':
            processingInstruction();
            break;
          default:
            // An empty element ("/>") opens nothing, so the depth grows only for a real start tag.
            // Any other byte after '<' is judged by startTag's name check.
            if (!startTag()) ++depth;
        }
        break;
      default:
        // The bytes here are controls other than tab, LF and CR, or bytes beyond ASCII.
        character();
    }
  }
}

void Scanner::document(size_t start) {
  // The cursor is placed at start.
  p_ = base_ + start;
  // A declaration is recognised only here, followed by white space. "<?xml?>" goes on as a
  // processing instruction and fails there, since its target is "xml".
  if (startsWith("<?xml") && left() > 5 && isSpace(p_[5])) declaration();
  // This stays false until the first start tag, so that a text of only white space, comments or
  // processing instructions fails at its end.
  bool rootSeen = false;
  for (;;) {
    // White space is allowed between top-level items.
    skipSpace();
    if (p_ == end_) {
      if (!rootSeen) fault(p_, "no root element");
      return;
    }
    if (*p_ != '<') {
      // A fault in the character itself comes first.
      const Byte* const at = p_;
      // For example, a NUL before the root is reported as a NUL rather than as stray text.
      if (*p_ < 0x20 || *p_ >= 0x80) character();
      fault(at, "text outside the root element");
    }
    // A lone '<' at the end skips these tests, and startTag then faults for want of a name.
    if (left() >= 2) {
      if (p_[1] == '?') {
        processingInstruction();
        continue;
      }
      if (p_[1] == '!') {
        if (startsWith("<!--")) {
          comment();
          continue;
        }
        if (startsWith("<!DOCTYPE"))
          fault(p_, "a document type declaration (the service's answers hold none)");
        // A CDATA section at the top level counts as text outside the root.
        if (startsWith("<![CDATA[")) fault(p_, "text outside the root element");
        fault(p_, "a '<!' that begins no comment");
      }
      if (p_[1] == '/') fault(p_, "an end tag outside the root element");
    }
    // The root element, or a further one, which ParseXml's tree reports
    // by its name.
    rootSeen = true;
    // After the root closes, the loop goes on, so comments and processing instructions after it
    // pass. If the text ends inside the root, the scan stops here with no fault.
    if (!startTag() && !elementContent(false)) return;
  }
}

void Scanner::content() {
  // A piece is read as the content of an element that has no start tag in the text.
  elementContent(true);
}

}  // namespace

// Returns normally only when the scan finds no problem, and throws a Fault at the first one.
void CheckDocument(const char* text, size_t size, size_t start, const Options& options) {
  Scanner(text, size, options).document(start);
}

// Uses default-constructed Options, so the encoding mode is whatever their default sets.
void CheckContent(const char* text, size_t size) {
  Scanner(text, size, Options()).content();
}

}  // namespace xmlcheck
