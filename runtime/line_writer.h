// The output statements a report is made of, on one file channel: whole
// lines, a text that leaves its line open, a line with a count in it, and
// a run of items to their zones. Each call gives the same bytes, the same
// writes of the file and the same errors as the print statement it stands
// for (print_output.h), written beside each below.
//
// On a disk file without a line width, the report's case, no print rule
// has anything to decide: every statement is its bytes appended to the
// channel's buffer. The writer looks at the channel once, when it is made,
// and then appends each statement's bytes straight to that buffer in a few
// fixed pieces (a count's digits formatted here), with no lookup of the
// channel, no statement state and no library call; a statement that does
// not fit in the room left goes through the channel's own writes, which
// write the full block out just where the print statement would. On any
// other channel (a device, a file with a line width, a file not open for
// output) every call is the print statement itself.
//
// The channel stays the one looked at while the writer is used: only a
// failed write removes it, and that raises its error, which ends the run.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "runtime/output_buffer.h"
#include "runtime/run_time_error.h"

namespace folvane {

// A count's print item, as printCount writes it: the sign character, the
// plain digits and a blank. Formatted two digits at a time into `buf`;
// returns the bytes of buf it takes.
std::string_view countItemText(long long count, std::array<char, 24>& buf) noexcept;

class LineWriter {
 public:
  // For file n; nothing is looked up until the first statement when n is
  // not open.
  explicit LineWriter(int n) noexcept;

  // selectOutput(n); printText(text, endOfLine).
  void line(std::string_view text, CallSite site = CallSite::current()) {
    if (direct_ != nullptr && text.size() + 2 <= direct_->room()) {
      direct_->appendLine(text);
      return;
    }
    lineByChannel(text, site);
  }

  // The same for a literal: its bytes copied as one piece of a fixed size.
  template <std::size_t N>
  void line(const char (&text)[N], CallSite site = CallSite::current()) {
    if (direct_ != nullptr && N + 1 <= direct_->room()) {
      direct_->appendFixedLine<N - 1>(text);
      return;
    }
    lineByChannel(std::string_view(text, N - 1), site);
  }

  // selectOutput(n); printText(text, none); endStatement().
  void text(std::string_view text, CallSite site = CallSite::current()) {
    if (direct_ != nullptr && text.size() <= direct_->room()) {
      direct_->append(text);
      return;
    }
    textByChannel(text, site);
  }

  // selectOutput(n); printText(lead, none); printCount(count, none);
  // printText(tail, endOfLine).
  void countLine(std::string_view lead, long long count, std::string_view tail,
                 CallSite site = CallSite::current()) {
    std::array<char, 24> buf;
    const std::string_view item = countItemText(count, buf);
    if (direct_ != nullptr && lead.size() + item.size() + tail.size() + 2 <= direct_->room()) {
      direct_->append(lead);
      direct_->append(item);
      direct_->appendLine(tail);
      return;
    }
    countLineByChannel(lead, count, tail, site);
  }

  // The same with a literal lead and tail, each copied as one piece of a
  // fixed size.
  template <std::size_t L, std::size_t T>
  void countLine(const char (&lead)[L], long long count, const char (&tail)[T],
                 CallSite site = CallSite::current()) {
    std::array<char, 24> buf;
    const std::string_view item = countItemText(count, buf);
    if (direct_ != nullptr && L + item.size() + T + 1 <= direct_->room()) {
      direct_->appendFixedBeforeLineEnd<L - 1>(lead);
      direct_->append(item);
      direct_->appendFixedLine<T - 1>(tail);
      return;
    }
    countLineByChannel(std::string_view(lead, L - 1), count, std::string_view(tail, T - 1), site);
  }

  // line(first); text(middle); line(last): the three statements, their
  // bytes appended at once when the buffer has room for them all (and so
  // for each in turn), else one after another.
  void lineTextLine(std::string_view first, std::string_view middle, std::string_view last,
                    CallSite site = CallSite::current()) {
    if (direct_ != nullptr && first.size() + middle.size() + last.size() + 4 <= direct_->room()) {
      direct_->appendJoinedLine(first, std::string_view("\r\n"), middle, last);
      return;
    }
    line(first, site);
    text(middle, site);
    line(last, site);
  }

  // line(first); text(middle); countLine(lead, count, tail): the same.
  void lineTextCountLine(std::string_view first, std::string_view middle, std::string_view lead,
                         long long count, std::string_view tail,
                         CallSite site = CallSite::current()) {
    std::array<char, 24> buf;
    const std::string_view item = countItemText(count, buf);
    if (direct_ != nullptr &&
        first.size() + middle.size() + lead.size() + item.size() + tail.size() + 4 <=
            direct_->room()) {
      direct_->appendJoinedLine(first, std::string_view("\r\n"), middle, lead, item, tail);
      return;
    }
    line(first, site);
    text(middle, site);
    countLine(lead, count, tail, site);
  }

  // printEachToZone(n, items).
  void eachToZone(std::span<const std::string_view> items, CallSite site = CallSite::current()) {
    std::size_t done = 0;
    if (direct_ != nullptr) {
      done = direct_->appendShortPlainToZone(items, kZone);
      if (done == items.size()) return;
    }
    eachToZoneByChannel(items.subspan(done), site);
  }

 private:
  static constexpr ZoneStep kZone{14};

  void lineByChannel(std::string_view text, CallSite site);
  void textByChannel(std::string_view text, CallSite site);
  void countLineByChannel(std::string_view lead, long long count, std::string_view tail,
                          CallSite site);
  void eachToZoneByChannel(std::span<const std::string_view> items, CallSite site);

  int number_;
  // The buffer of a disk file without a line width; null: print statements.
  OutputBuffer* direct_ = nullptr;
};

}  // namespace folvane
