// SPDX-License-Identifier: MIT
#pragma once

// The registry on Windows: the BIOS values Windows writes at boot from the
// firmware's SMBIOS table under HKLM\HARDWARE\DESCRIPTION\System\BIOS
// (Microsoft's "SMBIOS support in Windows"), which any user may read:
// SystemManufacturer answers `manufacturer`, SystemProductName `model` and
// SystemVersion `product-name`, as DMI's fields do on Linux. The HARDWARE
// key is built anew at each boot, so, unlike the SOFTWARE key below, a disk
// copied or restored from another machine never brings that machine's
// values: they lie only where DMI's do (a host nested in a guest). Every
// rule of the Win32 registry lives here: the key opened once and closed
// once, on every path; text (REG_SZ, and REG_EXPAND_SZ as stored) converted
// from UTF-16 to UTF-8 into a 4096-byte buffer and cut at its first NUL (a
// value without one ends with its bytes); REG_BINARY read only with 1 to
// 4096 bytes; any other type, or a value too long for the buffer, named but
// not read.
//
// The host name Hyper-V's data exchange leaves is read here too
// (read_hyperv_host_name), by the same rules for text; it is no BIOS value,
// so REG_BINARY is not read there.
//
// The Win32 calls come from Api, so the binding runs here over the test
// suite's fake:
//   Key   the open key's handle
//   long  open_key(const wchar_t* path, Key* key);
//               // RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, key); 0: success
//   long  query(Key, const wchar_t* name, unsigned long* type, unsigned char* data,
//               unsigned long* size);   // RegQueryValueExW; 0: success
//   void  close(Key);        // RegCloseKey
// None of them may throw.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/system.h"

namespace oxa {

// The registry's value types and answers the binding tells apart (winnt.h,
// winerror.h).
namespace win32 {
inline constexpr unsigned long kRegSz = 1;
inline constexpr unsigned long kRegExpandSz = 2;
inline constexpr unsigned long kRegBinary = 3;
inline constexpr long kErrorFileNotFound = 2;
inline constexpr long kErrorMoreData = 234;

// The types read as text: REG_SZ, and REG_EXPAND_SZ as it is stored (its
// %variables% are not expanded: no vendor's name holds one).
constexpr bool is_text(unsigned long type) { return type == kRegSz || type == kRegExpandSz; }
}  // namespace win32

// The keys read, under HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* kBiosKey = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
inline constexpr const wchar_t* kHypervGuestParametersKey =
    L"SOFTWARE\\Microsoft\\Virtual Machine\\Guest\\Parameters";

// UTF-16 little-endian code units as UTF-8 into `out` (of `capacity`
// bytes), up to the first NUL unit or the end; the UTF-8 length, or -1
// where a surrogate is unpaired or the text does not fit.
inline std::ptrdiff_t utf16_to_utf8(const unsigned char* units, std::size_t count, char* out,
                                    std::size_t capacity) noexcept {
  std::size_t size = 0;
  const auto put = [&](std::uint32_t byte) {
    if (size == capacity) return false;
    out[size++] = static_cast<char>(byte);
    return true;
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = units[2 * i] | (std::uint32_t{units[2 * i + 1]} << 8);
    if (c == 0) break;
    if (c >= 0xDC00 && c <= 0xDFFF) return -1;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 == count) return -1;
      const std::uint32_t low = units[2 * i + 2] | (std::uint32_t{units[2 * i + 3]} << 8);
      if (low < 0xDC00 || low > 0xDFFF) return -1;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    bool fits = true;
    if (c < 0x80) {
      fits = put(c);
    } else if (c < 0x800) {
      fits = put(0xC0 | (c >> 6)) && put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      fits = put(0xE0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3F)) && put(0x80 | (c & 0x3F));
    } else {
      fits = put(0xF0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3F)) && put(0x80 | ((c >> 6) & 0x3F)) &&
             put(0x80 | (c & 0x3F));
    }
    if (!fits) return -1;
  }
  return static_cast<std::ptrdiff_t>(size);
}

template <class Api>
class Win32Registry : public Api {
 public:
  using Key = typename Api::Key;

  // One value, read on construction. Used in place: `text` points into it.
  class Value {
   public:
    Value(Api& api, Key key, RegistryKey which) noexcept {
      unsigned long type = 0;
      unsigned long size = sizeof raw_;
      const long status = api.query(key, value_name(which), &type, raw_, &size);
      if (status != 0 && status != win32::kErrorMoreData) return;  // absent, or not ours to read
      const bool whole = status == 0 && size <= sizeof raw_;
      if (win32::is_text(type)) {
        value_.kind = ValueKind::string;
        if (!whole) return;
        // A NUL in the buffer keeps the text a C string, as the other
        // platforms' are: the last byte is never filled.
        const std::ptrdiff_t length = utf16_to_utf8(raw_, size / 2, text_, sizeof text_ - 1);
        if (length < 0) return;
        value_.readable = true;
        value_.text = std::string_view(text_, static_cast<std::size_t>(length));
      } else if (type == win32::kRegBinary) {
        value_.kind = ValueKind::data;
        value_.data_length = static_cast<std::int64_t>(size);
        if (!whole || !data_length_is_read(value_.data_length)) return;
        value_.readable = true;
        value_.text = std::string_view(reinterpret_cast<const char*>(raw_), size);
      } else {
        value_.kind = ValueKind::other;
      }
    }
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    ~Value() = default;

    [[nodiscard]] RegistryValue get() const noexcept { return value_; }

   private:
    static const wchar_t* value_name(RegistryKey key) noexcept {
      switch (key) {
        case RegistryKey::manufacturer:
          return L"SystemManufacturer";
        case RegistryKey::model:
          return L"SystemProductName";
        case RegistryKey::product_name:
          return L"SystemVersion";
      }
      return L"";
    }

    RegistryValue value_;
    // UTF-16 of up to 4096 units, and its UTF-8.
    unsigned char raw_[2 * kIdentityBufferSize] = {};
    char text_[kIdentityBufferSize] = {};
  };

  // The open BIOS key, closed once when it goes.
  class Device {
   public:
    explicit Device(Api& api) noexcept : api_(api) {
      if (api.open_key(kBiosKey, &key_) != 0) key_ = nullptr;
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() {
      if (key_ != nullptr) api_.close(key_);
    }
    explicit operator bool() const noexcept { return key_ != nullptr; }
    [[nodiscard]] Value read(RegistryKey key) const noexcept { return Value(api_, key_, key); }

   private:
    Api& api_;
    Key key_ = nullptr;
  };

  [[nodiscard]] Device platform_device() noexcept { return Device(*this); }
};

// WindowsSystem::hyperv_host_name through Api: "" where Windows holds no
// such key or value, nothing where it cannot be read (another error, a type
// that is not text, more than kHostNameUnits units, not valid UTF-16).
template <class Api>
std::optional<std::string> read_hyperv_host_name(Api& api) {
  typename Api::Key key{};
  const long opened = api.open_key(kHypervGuestParametersKey, &key);
  if (opened == win32::kErrorFileNotFound) return std::string();
  if (opened != 0) return std::nullopt;
  // The longest name and its NUL.
  unsigned char raw[2 * (kHostNameUnits + 1)] = {};
  unsigned long type = 0;
  unsigned long size = sizeof raw;
  const long status = api.query(key, L"PhysicalHostName", &type, raw, &size);
  api.close(key);
  if (status == win32::kErrorFileNotFound) return std::string();
  if (status != 0 || !win32::is_text(type) || size > sizeof raw) return std::nullopt;
  const std::size_t units = size / 2;
  if (units == kHostNameUnits + 1 && (raw[size - 2] | raw[size - 1]) != 0)
    return std::nullopt;  // no NUL: longer
  char text[kHostNameLimit];
  const std::ptrdiff_t length = utf16_to_utf8(raw, units, text, sizeof text);
  if (length < 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace oxa
