// The code pages on ICU. The Windows tables are opened by their exact ICU names: the short
// aliases ("gbk", "cp936", "big5") resolve to other tables that differ from what Windows does
// (0x80 as the euro sign, the user-defined areas, a few symbols).
#include "platform/codepage/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "platform/codepage/icu_converter.h"
#include "text/fatal_error.h"

namespace zorvane::platform {

void ConverterCloser::operator()(UConverter* converter) const noexcept { ucnv_close(converter); }

namespace {

const char* IcuName(UINT codePage) {
  switch (codePage) {
    case CP_ACP:
    case CP_GBK:
      return kIcuCodePage936;
    case CP_BIG5:
      return "windows-950-2000";
    case CP_UTF8:
      return "UTF-8";
    default:
      return nullptr;
  }
}

// One converter per code page and thread: an ICU converter holds state and must not be used by
// two threads at once. Gives nullptr for a code page we do not know.
UConverter* ConverterFor(UINT codePage) {
  const char* name = IcuName(codePage);
  if (name == nullptr) return nullptr;
  thread_local std::array<Converter, 3> converters;
  Converter& slot = converters[codePage == CP_UTF8 ? 2 : codePage == CP_BIG5 ? 1 : 0];
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
      slot.reset();
      return nullptr;
    }
    // Windows encodes with its best-fit mappings unless told not to; ICU keeps them as
    // fallbacks.
    ucnv_setFallback(slot.get(), 1);
  }
  ucnv_reset(slot.get());
  return slot.get();
}

// Decoding: a byte sequence that is not valid in the code page (or not assigned in it) becomes
// U+FFFD in UTF-8 and the code page's default character "?" in the others, once per sequence.
void SubstituteToUnicode(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                         UConverterCallbackReason reason, UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  const UChar substitute = *static_cast<const UChar*>(context);
  ucnv_cbToUWriteUChars(args, &substitute, 1, 0, status);
}

// Encoding: a character that the code page lacks becomes the default character, once per
// UTF-16 unit, and the caller learns that it was used.
struct FromUnicodeDefault {
  char bytes[2] = {'?', 0};
  int32_t length = 1;
  bool used = false;
};

void SubstituteFromUnicode(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                           int32_t length, UChar32, UConverterCallbackReason reason,
                           UErrorCode* status) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  auto* substitute = static_cast<FromUnicodeDefault*>(const_cast<void*>(context));
  substitute->used = true;
  *status = U_ZERO_ERROR;
  for (int32_t i = 0; i < length && U_SUCCESS(*status); ++i) {
    ucnv_cbFromUWriteBytes(args, substitute->bytes, substitute->length, 0, status);
  }
}

// Decodes `bytes` with `converter`, appending to `units`; false when ICU fails.
bool DecodeWithIcu(UConverter* converter, std::string_view bytes, std::u16string& units) {
  // Every byte gives at most one unit, except a four-byte UTF-8 sequence that gives two.
  const std::size_t start = units.size();
  units.resize(start + bytes.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t written =
      ucnv_toUChars(converter, units.data() + start, static_cast<int32_t>(bytes.size() + 1),
                    bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return false;
  units.resize(start + static_cast<std::size_t>(written));
  return true;
}

// The units are working storage: running out of it ends the program, as it does for values.
std::optional<std::u16string> Decode(UINT codePage, std::string_view bytes) try {
  UConverter* converter = ConverterFor(codePage);
  if (converter == nullptr || bytes.size() > INT32_MAX / 2) return std::nullopt;
  static constexpr UChar kReplacement = 0xFFFD;
  static constexpr UChar kDefault = u'?';
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter, SubstituteToUnicode,
                      codePage == CP_UTF8 ? &kReplacement : &kDefault, nullptr, nullptr, &status);
  std::u16string units;
  if (codePage != CP_GBK && codePage != CP_ACP) {
    if (!DecodeWithIcu(converter, bytes, units)) return std::nullopt;
    return units;
  }
  // In code page 936 a byte below 0x80 is ASCII wherever a character begins; it may also be the
  // second byte of a character whose first byte is 0x81 to 0xFE. So the text splits, at every ASCII
  // byte that begins a character, into runs of ASCII, copied as they are, and stretches of other
  // characters, which ICU decodes exactly as it would within the whole text. A page of markup is
  // mostly ASCII, and this is several times faster there.
  units.reserve(bytes.size());
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t j = i;
    while (j < bytes.size() && byteAt(j) < 0x80) ++j;
    for (; i < j; ++i) units.push_back(static_cast<char16_t>(byteAt(i)));
    if (j == bytes.size()) break;
    std::size_t k = j;
    while (k < bytes.size() && byteAt(k) >= 0x80) {
      k += byteAt(k) >= 0x81 && byteAt(k) <= 0xFE ? 2 : 1;
    }
    k = std::min(k, bytes.size());
    if (!DecodeWithIcu(converter, bytes.substr(j, k - j), units)) return std::nullopt;
    i = k;
  }
  return units;
} catch (const std::bad_alloc&) {
  OutOfStorage((bytes.size() + 1) * sizeof(char16_t));
}

// The bytes are working storage, as the units of Decode are.
std::optional<std::string> Encode(UINT codePage, std::u16string_view units,
                                  FromUnicodeDefault& substitute) try {
  UConverter* converter = ConverterFor(codePage);
  if (converter == nullptr || units.size() > INT32_MAX / 4) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (codePage == CP_UTF8) {
    // Only a lone surrogate is unencodable in UTF-8; Windows writes U+FFFD for it.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                          &status);
  } else {
    ucnv_setFromUCallBack(converter, SubstituteFromUnicode, &substitute, nullptr, nullptr, &status);
  }
  std::string bytes(units.size() * 3 + 1, '\0');
  status = U_ZERO_ERROR;
  const int32_t written =
      ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()), units.data(),
                      static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(written));
  return bytes;
} catch (const std::bad_alloc&) {
  OutOfStorage(units.size() * 3 + 1);
}

// The default character as Windows takes it: the first character of the given text, a single
// zero byte when that text is empty, "?" when none is given.
FromUnicodeDefault DefaultFrom(const char* defaultChar) {
  FromUnicodeDefault substitute;
  if (defaultChar == nullptr) return substitute;
  substitute.bytes[0] = defaultChar[0];
  const auto lead = static_cast<unsigned char>(defaultChar[0]);
  if (lead >= 0x81 && lead != 0xFF && defaultChar[1] != 0) {
    substitute.bytes[1] = defaultChar[1];
    substitute.length = 2;
  }
  return substitute;
}

// Traditional to simplified, one two-byte character of code page 936 for another; made at
// build time from Unihan by tools/make_simplified_table.py.
struct SimplifiedPair {
  std::uint16_t traditional;
  std::uint16_t simplified;
};
constexpr SimplifiedPair kSimplifiedPairs[] = {
#include "simplified_table.inc"  // NOLINT(bugprone-suspicious-include): generated data
};

std::uint16_t SimplifiedForm(std::uint16_t character) {
  const auto* found = std::lower_bound(
      std::begin(kSimplifiedPairs), std::end(kSimplifiedPairs), character,
      [](const SimplifiedPair& pair, std::uint16_t key) { return pair.traditional < key; });
  return found != std::end(kSimplifiedPairs) && found->traditional == character ? found->simplified
                                                                                : character;
}

}  // namespace

std::u16string DecodeCodePage(UINT codePage, std::string_view bytes) {
  return Decode(codePage, bytes).value_or(std::u16string());
}

std::string EncodeCodePage(UINT codePage, std::u16string_view units) {
  FromUnicodeDefault substitute;
  return Encode(codePage, units, substitute).value_or(std::string());
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* source, int sourceLength,
                        char16_t* destination, int capacity) {
  if (flags != 0 || source == nullptr || sourceLength == 0 || sourceLength < -1 || capacity < 0 ||
      (capacity > 0 && destination == nullptr)) {
    return 0;
  }
  const std::size_t length =
      sourceLength == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceLength);
  const std::optional<std::u16string> units = Decode(codePage, std::string_view(source, length));
  if (!units || units->size() > INT_MAX) return 0;
  const int needed = static_cast<int>(units->size());
  if (capacity == 0) return needed;
  if (needed > capacity) return 0;
  std::copy(units->begin(), units->end(), destination);
  return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* source, int sourceLength,
                        char* destination, int capacity, const char* defaultChar,
                        BOOL* usedDefaultChar) {
  if (flags != 0 || source == nullptr || sourceLength == 0 || sourceLength < -1 || capacity < 0 ||
      (capacity > 0 && destination == nullptr)) {
    return 0;
  }
  // UTF-8 has no default character, and Windows refuses one.
  if (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefaultChar != nullptr)) return 0;
  const std::size_t length = sourceLength == -1 ? std::char_traits<char16_t>::length(source) + 1
                                                : static_cast<std::size_t>(sourceLength);
  FromUnicodeDefault substitute = DefaultFrom(defaultChar);
  const std::optional<std::string> bytes =
      Encode(codePage, std::u16string_view(source, length), substitute);
  if (!bytes || bytes->size() > INT_MAX) return 0;
  if (usedDefaultChar != nullptr) *usedDefaultChar = substitute.used ? 1 : 0;
  const int needed = static_cast<int>(bytes->size());
  if (capacity == 0) return needed;
  if (needed > capacity) return 0;
  std::memcpy(destination, bytes->data(), bytes->size());
  return needed;
}

int LCMapStringA(DWORD locale, DWORD flags, const char* source, int sourceLength, char* destination,
                 int capacity) {
  // The user's and the system's default locale are Chinese (PRC) here, as is 2052 itself.
  constexpr DWORD kUserDefault = 0x0400;
  constexpr DWORD kSystemDefault = 0x0800;
  if ((locale != LOCALE_ZH_CN && locale != kUserDefault && locale != kSystemDefault) ||
      flags != LCMAP_SIMPLIFIED_CHINESE || source == nullptr || sourceLength == 0 ||
      sourceLength < -1 || capacity < 0 || (capacity > 0 && destination == nullptr)) {
    return 0;
  }
  const std::size_t length =
      sourceLength == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceLength);
  if (length > INT_MAX) return 0;
  const int needed = static_cast<int>(length);
  if (capacity == 0) return needed;
  if (needed > capacity) return 0;
  // Walk by characters: a lead byte (0x81..0xFE) with a valid trail byte (0x40..0xFE but not
  // 0x7F) is one two-byte character; every other byte stands alone and is copied unchanged.
  std::size_t i = 0;
  while (i < length) {
    const auto lead = static_cast<unsigned char>(source[i]);
    const auto trail = i + 1 < length ? static_cast<unsigned char>(source[i + 1]) : 0;
    if (lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F) {
      const auto character = static_cast<std::uint16_t>(lead << 8 | trail);
      const std::uint16_t mapped = SimplifiedForm(character);
      destination[i] = static_cast<char>(mapped >> 8);
      destination[i + 1] = static_cast<char>(mapped & 0xFF);
      i += 2;
    } else {
      destination[i] = source[i];
      ++i;
    }
  }
  return needed;
}

}  // namespace zorvane::platform
