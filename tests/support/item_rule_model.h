// Test support: the item rule read straight off the bytes of a disk file,
// byte by byte, to check the block-wise item reader against: every item,
// every end-of-file answer and the error that ends the reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace folvane::testsupport {

class ItemRuleModel {
 public:
  explicit ItemRuleModel(std::string bytes) : data_(std::move(bytes)) {}

  // The next item, or the error number that the read raises (5 for an item
  // too long, 62 past the end).
  struct Result {
    int error = 0;
    std::string item;
  };

  Result read() {
    collected_.clear();
    int first;
    do {
      first = take();
    } while (first == ' ');
    if (first == kEnd) return {62, {}};
    if (first == '"') {
      if (!collect('"')) return {5, {}};
      for (;;) {
        const int b = take();
        if (b == kEnd || b == '"') break;
        if (b == 0) continue;
        if (!collect(static_cast<char>(b))) return {5, {}};
      }
      int next;
      do {
        next = take();
      } while (next == ' ');
      if (next == 13) {
        afterCarriageReturn();
      } else if (next != ',' && next != kEnd) {
        untake();
      }
    } else {
      untake();
      for (;;) {
        const int b = take();
        if (b == kEnd || b == ',') break;
        if (b == 13) {
          afterCarriageReturn();
          break;
        }
        if (b == 0) continue;
        if (b == 10) {
          // A run of line feeds and one carriage return after it are passed over.
          int next;
          do {
            next = take();
          } while (next == 10);
          if (next != 13 && next != kEnd) untake();
          continue;
        }
        if (!collect(static_cast<char>(b))) return {5, {}};
      }
    }
    return {0, value(collected_)};
  }

  // What the end-of-file test gives: -1 at the end, 0 otherwise.
  int endOfFile() {
    if (take() == kEnd) return -1;
    untake();
    return 0;
  }

  // How many bytes of the file are behind the reading.
  std::size_t position() const { return pos_; }

  // The value of collected bytes: leading blanks, tabs and line feeds
  // dropped, then the bytes inside a leading quote (to the end when it is
  // not closed), or those up to a comma less their trailing blanks.
  static std::string value(const std::string& collected) {
    std::size_t begin = 0;
    while (begin < collected.size() &&
           (collected[begin] == ' ' || collected[begin] == '\t' || collected[begin] == '\n')) {
      ++begin;
    }
    if (begin < collected.size() && collected[begin] == '"') {
      const std::size_t close = collected.find('"', begin + 1);
      return collected.substr(begin + 1,
                              close == std::string::npos ? std::string::npos : close - begin - 1);
    }
    std::size_t end = collected.find(',', begin);
    if (end == std::string::npos) end = collected.size();
    while (end > begin && collected[end - 1] == ' ') --end;
    return collected.substr(begin, end - begin);
  }

 private:
  static constexpr int kEnd = -1;
  static constexpr std::size_t kItemLimit = 32767;  // collected bytes that raise 5

  // The next byte, or kEnd; a byte 26 ends the data for good and stays unread.
  int take() {
    if (!more_) return kEnd;
    if (pos_ == data_.size()) {
      more_ = false;
      return kEnd;
    }
    const auto b = static_cast<unsigned char>(data_[pos_++]);
    if (b == 26) {
      --pos_;
      more_ = false;
      return kEnd;
    }
    return b;
  }
  void untake() { --pos_; }
  void afterCarriageReturn() {
    const int next = take();
    if (next != 10 && next != kEnd) untake();
  }
  bool collect(char c) {
    collected_.push_back(c);
    return collected_.size() < kItemLimit;
  }

  std::string data_;
  std::size_t pos_ = 0;
  bool more_ = true;
  std::string collected_;
};

}  // namespace folvane::testsupport
