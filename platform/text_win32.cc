/*
 * Each direction calls the Windows converter twice: first with no output buffer to learn the
 * length, then to fill a string of exactly that length.
 */
#include "platform/text_win32.h"

#include <windows.h>

namespace folvane {

namespace {

constexpr UINT kCodePage437 = 437;

std::wstring toWide(UINT codePage, std::string_view bytes) {
  // The converter fails on a length of 0, so empty text returns before it; a failed sizing call
  // also ends as an empty string.
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), n);
  return wide;
}

}  // namespace

std::wstring wideFromBytes(std::string_view bytes) { return toWide(kCodePage437, bytes); }

std::string bytesFromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  // With an explicit length, no terminating null is looked for or counted.
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr,
                                    0, "?", nullptr);
  std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(kCodePage437, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), n, "?",
                        nullptr);
  }
  return bytes;
}

}  // namespace folvane
