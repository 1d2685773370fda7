#include "runtime/text.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace folvane {

Text makeText(std::string_view bytes, CallSite site) {
  try {
    return Text(bytes);
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

int position(std::string_view text, std::string_view pattern) noexcept {
  if (text.empty()) return 0;
  if (pattern.empty()) return 1;
  // string_view::find returns the leftmost match, the same one a scan for
  // the first byte with a compare at each hit would find.
  const std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string_view leftView(std::string_view text, int n, CallSite site) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  return text.substr(0, static_cast<std::size_t>(n));
}

Text left(std::string_view text, int n, CallSite site) {
  return makeText(leftView(text, n, site), site);
}

Text right(std::string_view text, int n, CallSite site) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
  return makeText(text.substr(text.size() - count), site);
}

std::string_view middleView(std::string_view text, int start, int n, CallSite site) {
  if (n < 0) raiseError(err::illegalFunctionCall, site);
  if (start < 1) raiseError(err::illegalFunctionCall, site);
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from >= text.size()) return {};
  return text.substr(from, static_cast<std::size_t>(n));
}

Text middle(std::string_view text, int start, int n, CallSite site) {
  return makeText(middleView(text, start, n, site), site);
}

void assign(Text& destination, std::string_view source, CallSite site) {
  try {
    destination.assign(source);
  } catch (const std::bad_alloc&) {
    raiseError(err::outOfStringSpace, site);
  }
}

int length(std::string_view text) noexcept { return static_cast<int>(text.size()); }

std::strong_ordering compareText(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  const int bytes = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (bytes != 0) return bytes < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

}  // namespace folvane
