// Writes a synthetic callers log in the board's style, for the benchmarks.
//
//   make_log --out FILE [--size BYTES] [--uploads N] [--uploaders N]
//            [--upload-share F] [--seed N]
//
// BYTES may end in K, M or G (powers of 1024). The log has an opening line,
// one block per caller (header, name line, activity lines, some of them with
// commas, upload lines for the callers who upload) and a closing line; every
// line ends in a carriage return and a line feed. The log stops after the
// caller that reaches --size bytes or --uploads uploads, whichever comes first.
//
// Uploader names are upper-case letters and blanks; file names are 8.3 upper
// case. No activity line holds a lower-case "at" before its file name, a
// comma inside a name, "CALLER #" or "This callers log was ended", so every
// upload is cut where the board's operator expects it.
//
// The first N uploading callers are the N distinct uploaders, in a scrambled
// order; later uploading callers are drawn at random among them. The choice
// of uploader uses its own random stream, so logs that differ only in
// --uploaders have the same callers, uploads and file names up to where the
// size cuts them (longer names fill the size a little sooner).
//
// A summary goes to standard output as key=value lines: bytes, callers,
// uploads, uploaders (distinct ones seen), name_bytes (the distinct names as
// the report keeps them, trailing blank included), file_bytes (all uploaded
// file names) and table_bytes (their sum).

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // 0 <= result < n.
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
  // 0 <= result < 1.
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 48> kFirstNames = {
    "JOHN",   "MARY",  "ROBERT", "LINDA",  "JAMES",  "SUSAN", "DAVID", "KAREN",  "MIKE",  "LISA",
    "STEVE",  "NANCY", "PAUL",   "DONNA",  "MARK",   "CAROL", "KEVIN", "SANDRA", "BRIAN", "SHARON",
    "GEORGE", "LAURA", "EDWARD", "DIANE",  "RONALD", "JOYCE", "KENNY", "GLORIA", "JERRY", "EVELYN",
    "DENNIS", "JUDY",  "WALTER", "CHERYL", "PETER",  "RUTH",  "HENRY", "IRENE",  "FRANK", "JEAN",
    "CARL",   "ALICE", "ROGER",  "JOAN",   "KEITH",  "ELSIE", "WAYNE", "BONNIE"};

constexpr std::array<std::string_view, 48> kLastNames = {
    "SMITH",   "JONES",   "BROWN",  "MILLER",  "WILSON",  "MOORE",   "TAYLOR",  "ANDERSON",
    "THOMAS",  "JACKSON", "WHITE",  "HARRIS",  "MARTIN",  "GARCIA",  "CLARK",   "LEWIS",
    "ROBINS",  "WALKER",  "YOUNG",  "ALLEN",   "KING",    "WRIGHT",  "SCOTT",   "GREEN",
    "BAKER",   "ADAMS",   "NELSON", "HILL",    "CAMPOS",  "MITCH",   "ROBERTS", "TURNER",
    "PHILIPS", "PARKER",  "EVANS",  "EDWARDS", "COLLINS", "STEWART", "MORRIS",  "ROGERS",
    "REED",    "COOK",    "MORGAN", "BELL",    "MURPHY",  "BAILEY",  "RIVERA",  "COOPER"};

constexpr std::array<std::string_view, 8> kExtensions = {"ZIP", "ARJ", "LZH", "EXE",
                                                         "TXT", "GIF", "ZOO", "PAK"};

constexpr std::array<std::string_view, 12> kTowns = {
    "HOUSTON, TX", "DALLAS, TX", "TULSA, OK",  "DENVER, CO", "OMAHA, NE", "RENO, NV",
    "BOISE, ID",   "ALBANY, NY", "AUSTIN, TX", "TAMPA, FL",  "SALEM, OR", "DOVER, DE"};

// The name of uploader (or caller) number `index`: a first and a last name,
// and for large indexes a middle word of letters that keeps every name apart.
std::string personName(std::uint64_t index) {
  std::string name(kFirstNames[index % kFirstNames.size()]);
  std::uint64_t rest = index / kFirstNames.size();
  name += ' ';
  const std::uint64_t middle = rest / kLastNames.size();
  if (middle > 0) {
    std::uint64_t m = middle - 1;
    std::string word;
    do {
      word += static_cast<char>('A' + m % 26);
      m /= 26;
    } while (m > 0);
    name += word;
    name += ' ';
  }
  name += kLastNames[rest % kLastNames.size()];
  return name;
}

// An 8.3 upper-case file name: 3 to 8 letters and digits, a dot, an extension.
std::string fileName(Random& random) {
  static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name;
  const std::uint64_t stem = 3 + random.below(6);
  for (std::uint64_t i = 0; i < stem; ++i) {
    // Start with a letter, as most names do.
    name += kChars[random.below(i == 0 ? 26 : kChars.size())];
  }
  name += '.';
  name += kExtensions[random.below(kExtensions.size())];
  return name;
}

// Local date and time of the board, advanced caller by caller.
class BoardClock {
 public:
  void advance(std::uint64_t seconds) {
    seconds_ += seconds;
    while (seconds_ >= 86400) {
      seconds_ -= 86400;
      nextDay();
    }
  }
  // 'hh:mm:ss'
  std::string time() const {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(seconds_ / 3600),
                  static_cast<unsigned>(seconds_ / 60 % 60), static_cast<unsigned>(seconds_ % 60));
    return text;
  }
  // 'mm-dd-yyyy'
  std::string date() const {
    char text[16];
    std::snprintf(text, sizeof text, "%02u-%02u-%04u", month_, day_, year_);
    return text;
  }

 private:
  void nextDay() {
    static constexpr std::array<unsigned, 12> kDays = {31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};
    const bool leap = year_ % 4 == 0 && (year_ % 100 != 0 || year_ % 400 == 0);
    const unsigned days = kDays[month_ - 1] + (month_ == 2 && leap ? 1 : 0);
    if (++day_ > days) {
      day_ = 1;
      if (++month_ > 12) {
        month_ = 1;
        ++year_;
      }
    }
  }

  unsigned year_ = 1994;
  unsigned month_ = 1;
  unsigned day_ = 2;
  std::uint64_t seconds_ = 10 * 3600;
};

struct Options {
  std::string out;
  std::uint64_t size = 16ULL << 20;
  std::uint64_t uploads = 0;  // 0: no limit
  std::uint64_t uploaders = 1000;
  double uploadShare = 0.5;
  std::uint64_t seed = 1;
};

[[noreturn]] void usage(const char* message) {
  std::fprintf(stderr,
               "make_log: %s\n"
               "usage: make_log --out FILE [--size BYTES[K|M|G]] [--uploads N] "
               "[--uploaders N] [--upload-share F] [--seed N]\n",
               message);
  std::exit(2);
}

std::uint64_t parseCount(const char* text, bool allowSuffix) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text) usage("not a number");
  std::uint64_t scale = 1;
  if (allowSuffix && *end != '\0') {
    switch (*end++) {
      case 'K':
      case 'k':
        scale = 1ULL << 10;
        break;
      case 'M':
      case 'm':
        scale = 1ULL << 20;
        break;
      case 'G':
      case 'g':
        scale = 1ULL << 30;
        break;
      default:
        usage("size suffix must be K, M or G");
    }
  }
  if (*end != '\0') usage("not a number");
  return value * scale;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) usage("option without a value");
    const char* value = argv[++i];
    if (option == "--out") {
      options.out = value;
    } else if (option == "--size") {
      options.size = parseCount(value, true);
    } else if (option == "--uploads") {
      options.uploads = parseCount(value, false);
    } else if (option == "--uploaders") {
      options.uploaders = parseCount(value, false);
    } else if (option == "--upload-share") {
      char* end = nullptr;
      options.uploadShare = std::strtod(value, &end);
      if (*end != '\0' || options.uploadShare < 0 || options.uploadShare > 1) {
        usage("--upload-share takes a value from 0 to 1");
      }
    } else if (option == "--seed") {
      options.seed = parseCount(value, false);
    } else {
      usage("unknown option");
    }
  }
  if (options.out.empty()) usage("--out is required");
  if (options.uploaders == 0) usage("--uploaders must be at least 1");
  return options;
}

// Lines of one caller are built here and written in large blocks.
class LogWriter {
 public:
  explicit LogWriter(std::FILE* file) : file_(file) { buffer_.reserve(kBlock + 4096); }
  ~LogWriter() { flush(); }
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  void line(std::string_view text) {
    buffer_ += text;
    buffer_ += "\r\n";
    bytes_ += text.size() + 2;
    if (buffer_.size() >= kBlock) flush();
  }
  std::uint64_t bytes() const { return bytes_; }
  void flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      std::perror("make_log: write");
      std::exit(1);
    }
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  std::FILE* file_;
  std::string buffer_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  std::FILE* file = std::fopen(options.out.c_str(), "wb");
  if (file == nullptr) {
    std::perror("make_log: open");
    return 1;
  }

  Random random(options.seed);                    // callers, lines, files
  Random chooser(options.seed ^ 0x5DEECE66DULL);  // which uploader
  BoardClock clock;
  std::vector<bool> seen(options.uploaders, false);
  std::uint64_t callers = 0, uploads = 0, uploadingCallers = 0, distinct = 0;
  std::uint64_t nameBytes = 0, fileBytes = 0;
  // A step coprime to the number of uploaders scrambles their first order.
  std::uint64_t step = 7919;
  while (options.uploaders > 1 && std::gcd(step, options.uploaders) != 1) ++step;

  // Only the length of the closing line matters before it is written.
  const std::size_t closingSize = std::string_view("This callers log was ended ").size() + 10 + 1 +
                                  8 + std::string_view("!<<<<<<<<<<<<").size();
  {
    LogWriter log(file);
    log.line("            This callers log was started " + clock.date() + " " + clock.time() +
             ". <<<");
    log.line("");
    std::string line;
    while (log.bytes() + closingSize + 2 < options.size &&
           (options.uploads == 0 || uploads < options.uploads)) {
      ++callers;
      clock.advance(30 + random.below(900));
      const bool uploadsNow = random.unit() < options.uploadShare;
      std::uint64_t person;
      if (uploadsNow) {
        person = uploadingCallers < options.uploaders
                     ? (uploadingCallers * step) % options.uploaders
                     : chooser.below(options.uploaders);
        ++uploadingCallers;
      } else {
        // Callers who only download come from the same town as the uploaders.
        person = random.below(options.uploaders + 500);
      }
      const std::string name = personName(person);

      log.line("******************* CALLER #" + std::to_string(callers) + " *******************");
      log.line(name + " called at " + clock.time() + " on " + clock.date());
      log.line("Connected at " + std::string(random.below(2) ? "14400" : "2400") +
               " bps using Node " + std::to_string(1 + random.below(4)));
      log.line("From " + std::string(kTowns[random.below(kTowns.size())]));
      const std::uint64_t activities = 2 + random.below(5);
      for (std::uint64_t a = 0; a < activities; ++a) {
        switch (random.below(4)) {
          case 0:
            log.line("Downloaded " + fileName(random));
            break;
          case 1:
            log.line("Read messages in conference " + std::to_string(random.below(20)) + ", " +
                     std::to_string(random.below(60)) + " new");
            break;
          case 2:
            log.line("Opened door " + std::to_string(1 + random.below(9)) + ", returned at " +
                     clock.time());
            break;
          default:
            log.line("Read bulletin " + std::to_string(1 + random.below(12)));
            break;
        }
      }
      if (uploadsNow) {
        if (!seen[person]) {
          seen[person] = true;
          ++distinct;
          nameBytes += name.size() + 1;  // the blank before "called" is kept
        }
        const std::uint64_t roll = random.below(10);
        const std::uint64_t files = roll < 5 ? 1 : roll < 8 ? 2 : 3;
        for (std::uint64_t f = 0; f < files; ++f) {
          clock.advance(20 + random.below(400));
          const std::string upload = fileName(random);
          log.line("Uploaded " + upload + " at " + clock.time() + ", " +
                   std::to_string(1000 + random.below(2000000)) + " bytes");
          ++uploads;
          fileBytes += upload.size();
        }
      }
      clock.advance(60 + random.below(1800));
      log.line("Time on line: " + std::to_string(1 + random.below(59)) + " minutes, " +
               std::to_string(random.below(60)) + " seconds");
      log.line("Logged off at " + clock.time());
      log.line("");
    }
    log.line("This callers log was ended " + clock.date() + " " + clock.time() + "!<<<<<<<<<<<<");
    log.flush();
    std::printf(
        "bytes=%llu\ncallers=%llu\nuploads=%llu\nuploaders=%llu\nname_bytes=%llu\n"
        "file_bytes=%llu\ntable_bytes=%llu\n",
        static_cast<unsigned long long>(log.bytes()), static_cast<unsigned long long>(callers),
        static_cast<unsigned long long>(uploads), static_cast<unsigned long long>(distinct),
        static_cast<unsigned long long>(nameBytes), static_cast<unsigned long long>(fileBytes),
        static_cast<unsigned long long>(nameBytes + fileBytes));
  }
  if (std::fclose(file) != 0) {
    std::perror("make_log: close");
    return 1;
  }
  if (distinct < options.uploaders) {
    std::fprintf(stderr, "make_log: only %llu of %llu uploaders fit in the log\n",
                 static_cast<unsigned long long>(distinct),
                 static_cast<unsigned long long>(options.uploaders));
  }
  return 0;
}
