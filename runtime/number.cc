/*
 * Turns single-precision values into 16-bit integers and into printed text. The text is built from
 * decimal digits: to_chars gives 16 of them, these are rounded to 7, trailing zeros go, and the
 * digits left with their power of ten decide between plain and E notation.
 */
#include "runtime/number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace folvane {

int toInteger(Number x, CallSite site) {
  // nearbyint rounds in the default mode, round-half-to-even, without
  // raising the inexact flag.
  const double rounded = std::nearbyint(static_cast<double>(x));
  // Tested after rounding, so -32768.5 passes as -32768 while 32767.5 becomes 32768 and raises.
  // The negated form also catches NaN, and the cast below is undefined for a value out of int's
  // range.
  if (!(rounded >= kIntegerMin && rounded <= kIntegerMax)) raiseError(err::overflow, site);
  return static_cast<int>(rounded);
}

Text numberText(Number value) {
  // Negative zero is not below 0, so it gets the blank.
  Text out(1, value < 0 ? '-' : ' ');
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) {
    out += '0';
    return out;
  }
  if (!std::isfinite(magnitude)) {
    out += std::isnan(magnitude) ? "NAN" : "INF";
    return out;
  }
  // 16 significant digits, correctly rounded: d.ddddddddddddddde[+-]x
  char buf[48];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 15);
  const std::string_view expansion(buf, static_cast<std::size_t>(result.ptr - buf));
  std::string digits(1, expansion[0]);
  digits.append(expansion.substr(2, 15));
  std::string_view exponentText = expansion.substr(expansion.find('e') + 1);
  const bool negativeExponent = exponentText[0] == '-';
  // from_chars accepts no plus sign, so the sign is taken off and applied afterwards.
  exponentText.remove_prefix(1);  // the sign, always present
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
  if (negativeExponent) exponent = -exponent;

  // Round to 7 significant digits on the 8th.
  std::string d = digits.substr(0, 7);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && d[static_cast<std::size_t>(i)] == '9') d[static_cast<std::size_t>(i--)] = '0';
    // All seven digits were nines: 9.999999747e-05 becomes 1000000 with the exponent raised from
    // -5 to -4, which prints as .0001.
    if (i < 0) {
      d = "1000000";
      ++exponent;
    } else {
      ++d[static_cast<std::size_t>(i)];
    }
  }
  d.erase(d.find_last_not_of('0') + 1);
  const int k = static_cast<int>(d.size());
  // 1200 has d = "12", k = 2 and exponent 3, so e = 2.
  const int e = exponent - (k - 1);  // |value| = D x 10^e

  // k + e is the count of digits before the point. .0000001 has k = 1, e = -7 and stays plain;
  // 1.2E-07 has e = -8 and does not; 10000000 has k + e = 8 and does not either.
  if (std::abs(e) <= 7 && k + e <= 7) {
    if (e >= 0) {
      out += d;
      out.append(static_cast<std::size_t>(e), '0');
    } else if (e > -k) {
      // 123.456 has k = 6 and e = -3, so the point goes after the third digit.
      out.append(d, 0, static_cast<std::size_t>(k + e));
      out += '.';
      out.append(d, static_cast<std::size_t>(k + e));
    } else {
      // .001 has k = 1 and e = -3: two zeros, then the digit.
      out += '.';
      out.append(static_cast<std::size_t>(-(k + e)), '0');
      out += d;
    }
    return out;
  }
  out += d[0];
  if (k > 1) {
    out += '.';
    out.append(d, 1);
  }
  const int x = e + k - 1;
  out += 'E';
  out += x < 0 ? '-' : '+';
  const int ax = std::abs(x);
  if (ax < 10) out += '0';
  out += std::to_string(ax);
  return out;
}

}  // namespace folvane
