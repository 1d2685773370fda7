#include "app/uploader_table.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace folvane {
namespace {

struct SlotView {
  std::string name;
  std::vector<std::string> files;
  bool operator==(const SlotView&) const = default;
};

// Each slot as name(), count() and files() read it; slot() and the walk
// must read the same (they find the records ahead apart, across chunks
// too, and the walk keeps its place in a chunk), and the walk ends with
// the last slot reported.
std::vector<SlotView> slotsOf(UploaderTable::Reader reader) {
  std::vector<SlotView> slots;
  const auto viewOf = [](const UploaderTable::Reader::Slot& read) {
    SlotView view{std::string(read.name), {}};
    for (const std::string_view file : read.files) view.files.emplace_back(file);
    return view;
  };
  UploaderTable::Reader::Walk walk = reader.walk();
  for (std::size_t i = 1; i <= reader.uploaderCount(); ++i) {
    SlotView slot{std::string(reader.name(i)), {}};
    for (const std::string_view file : reader.files(i)) slot.files.emplace_back(file);
    EXPECT_EQ(slot.files.size(), reader.count(i)) << "slot " << i;
    const UploaderTable::Reader::Slot atOnce = reader.slot(i);
    EXPECT_EQ(atOnce.count, reader.count(i)) << "slot " << i;
    EXPECT_TRUE(viewOf(atOnce) == slot) << "slot " << i;
    if (i <= reader.reportedUploaderCount()) {
      EXPECT_FALSE(walk.done()) << "slot " << i;
      if (walk.done()) break;
      const UploaderTable::Reader::Slot walked = walk.next();
      EXPECT_EQ(walked.count, reader.count(i)) << "slot " << i;
      EXPECT_TRUE(viewOf(walked) == slot) << "slot " << i;
    }
    slots.push_back(slot);
  }
  EXPECT_TRUE(walk.done());
  return slots;
}

// The table is read only through the reader placeHeld hands out: the table
// itself has no reader, and a reader is had no other way.
template <typename T>
concept ReadsSlots = requires(const T& t) {
  t.uploaderCount();
  t.firstUploadSeen();
  t.reportedUploaderCount();
  t.name(1);
  t.count(1);
  t.files(1);
  t.slot(1);
};
static_assert(ReadsSlots<UploaderTable::Reader>);
static_assert(!ReadsSlots<UploaderTable>);
static_assert(!std::is_default_constructible_v<UploaderTable::Reader>);
static_assert(!std::is_constructible_v<UploaderTable::Reader, const UploaderTable&>);
static_assert(!std::is_constructible_v<UploaderTable::Reader, UploaderTable&>);
static_assert(
    std::is_same_v<decltype(std::declval<UploaderTable&>().placeHeld()), UploaderTable::Reader>);

// A table and the plain map it must agree with: every upload goes to
// both, and the table, once placed, must read slot for slot as the map.
struct ModelledTable {
  UploaderTable table;
  std::vector<SlotView> model;
  std::map<std::string, std::size_t> slotOf;

  // The upload, in both; the index in the model of its uploader.
  std::size_t upload(const std::string& name, const std::string& file) {
    table.addUpload(name, file);
    const auto [it, isNew] = slotOf.emplace(name, model.size());
    if (isNew) model.push_back({name, {}});
    model[it->second].files.push_back(file);
    return it->second;
  }
  void expectSlotsOfTheModel() {
    const UploaderTable::Reader reader = table.placeHeld();
    ASSERT_EQ(reader.uploaderCount(), model.size());
    EXPECT_TRUE(slotsOf(reader) == model);
  }
};

void keepsEveryTextAfter(int others);

TEST(UploaderTable, StartsWithOneEmptySlotButReportsNoUploader) {
  UploaderTable table;
  const UploaderTable::Reader reader = table.placeHeld();
  EXPECT_EQ(reader.uploaderCount(), 1u);
  EXPECT_FALSE(reader.firstUploadSeen());
  EXPECT_EQ(reader.reportedUploaderCount(), 0u);
  EXPECT_EQ(slotsOf(reader), (std::vector<SlotView>{{"", {}}}));
}

TEST(UploaderTable, GroupsInOrderOfFirstUpload) {
  UploaderTable table;
  table.addUpload("A ", "1.ZIP");
  table.addUpload("B ", "2.ZIP");
  table.addUpload("A ", "3.ZIP");
  table.addUpload("C ", "4.ZIP");
  table.addUpload("A ", "3.ZIP");  // the same file twice is kept twice
  const UploaderTable::Reader reader = table.placeHeld();
  EXPECT_TRUE(reader.firstUploadSeen());
  EXPECT_EQ(reader.reportedUploaderCount(), 3u);
  EXPECT_EQ(slotsOf(reader),
            (std::vector<SlotView>{
                {"A ", {"1.ZIP", "3.ZIP", "3.ZIP"}}, {"B ", {"2.ZIP"}}, {"C ", {"4.ZIP"}}}));
}

TEST(UploaderTable, NamesDifferingInCaseOrBlanksAreDifferentUploaders) {
  UploaderTable table;
  table.addUpload("", "E.ZIP");  // before any caller header
  table.addUpload("ann ", "1");
  table.addUpload("ANN ", "2");
  table.addUpload("ANN", "3");
  table.addUpload("", "F.ZIP");
  const UploaderTable::Reader reader = table.placeHeld();
  EXPECT_EQ(slotsOf(reader),
            (std::vector<SlotView>{
                {"", {"E.ZIP", "F.ZIP"}}, {"ann ", {"1"}}, {"ANN ", {"2"}}, {"ANN", {"3"}}}));
  EXPECT_EQ(reader.reportedUploaderCount(), 4u);
}

TEST(UploaderTable, GrowsPastOneHundredUploadersAndFiftyFiles) {
  UploaderTable table;
  for (int i = 0; i < 250; ++i) {
    for (int j = 0; j <= i % 3; ++j)
      table.addUpload("U" + std::to_string(i), "F" + std::to_string(j));
  }
  for (int j = 0; j < 120; ++j) table.addUpload("U7", "G" + std::to_string(j));
  const UploaderTable::Reader reader = table.placeHeld();
  ASSERT_EQ(reader.uploaderCount(), 250u);
  EXPECT_EQ(reader.name(1), "U0");
  EXPECT_EQ(reader.name(250), "U249");
  EXPECT_EQ(reader.count(250), 1u);  // 249 % 3 == 0: one file
  ASSERT_EQ(reader.count(8), 2u + 120u);
  const std::vector<SlotView> slots = slotsOf(reader);
  EXPECT_EQ(slots[7].files[1], "F1");
  EXPECT_EQ(slots[7].files[2], "G0");
  EXPECT_EQ(slots[7].files[121], "G119");
}

// Past the size at which uploads are held back and placed in batches, the
// table holds what it holds when every upload is placed at once: batches
// that end within a caller's uploads, a reader asking between two uploads
// of one caller, and names new and old in one batch.
TEST(UploaderTable, UploadsHeldBackLandAsIfPlacedAtOnce) {
  ModelledTable t;
  std::mt19937 random(2026);
  for (int i = 0; i < 200000; ++i) {
    const std::string name = "CALLER " + std::to_string(random() % 60000) + " ";
    const int files = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < files; ++f) {
      const std::size_t slot = t.upload(name, "F" + std::to_string(i) + "." + std::to_string(f));
      if (i % 50000 == 7 && f == 0) {
        // A reader in the middle sees every upload so far.
        const UploaderTable::Reader reader = t.table.placeHeld();
        ASSERT_EQ(reader.uploaderCount(), t.model.size()) << "after upload " << i;
        ASSERT_EQ(reader.count(slot + 1), t.model[slot].files.size());
      }
    }
  }
  t.expectSlotsOfTheModel();
}

// Once uploads are held back, a new name that comes back within its batch
// after another caller's upload is still one slot, with both files.
TEST(UploaderTable, ANewNameBackWithinItsBatchKeepsOneSlot) {
  ModelledTable t;
  // Enough names for an index larger than the cache.
  for (int i = 0; i < 40000; ++i) t.upload("OLD " + std::to_string(i), "A.ZIP");
  for (int k = 0; k < 64; ++k) {
    const std::string name = "NEW " + std::to_string(k);
    t.upload(name, "B.ZIP");
    t.upload("OLD " + std::to_string(k), "C.ZIP");
    t.upload(name, "D.ZIP");
  }
  t.expectSlotsOfTheModel();
}

// Texts of every length a text can have, any bytes, uploaders that come
// back at random: enough files for many blocks per slot and many chunks of
// the store, checked against a plain model of the table. Once placed as
// they come, and once held back in batches behind enough other names for
// an index larger than the cache (texts short and long take apart paths
// there).
TEST(UploaderTable, KeepsEveryTextAcrossBlocksAndChunks) {
  for (const int others : {0, 40000}) {
    SCOPED_TRACE(others);
    keepsEveryTextAfter(others);
  }
}

void keepsEveryTextAfter(int others) {
  std::mt19937 random(1994);
  const std::size_t longLengths[] = {0, 32, 33, 44, 45, 127, 128, 1000, 16383, 16384, 32767};
  const auto text = [&](std::size_t length) {
    std::string bytes(length, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    return bytes;
  };
  const auto someLength = [&] {
    return random() % 50 == 0 ? longLengths[random() % std::size(longLengths)] : random() % 13;
  };
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back(text(someLength()));

  ModelledTable t;
  for (int i = 0; i < others; ++i) t.upload("OTHER " + std::to_string(i), "A.ZIP");
  for (int i = 0; i < 15000; ++i) {
    const std::string& name = names[random() % names.size()];
    const int files = 1 + static_cast<int>(random() % 3);  // a caller's uploads in a row
    for (int f = 0; f < files; ++f) t.upload(name, text(someLength()));
  }
  t.expectSlotsOfTheModel();
}

// Names and files of every length up to past the 32 bytes that are copied
// as words (a length's words overlap in as many ways as there are
// lengths), with bytes that differ at every place, land as in a plain map:
// placed as they come, and held back behind enough names for an index
// larger than the cache.
TEST(UploaderTable, TextsOfEveryShortLengthLandAsInAPlainMap) {
  for (const int others : {0, 40000}) {
    SCOPED_TRACE(others);
    ModelledTable t;
    for (int i = 0; i < others; ++i) t.upload("OTHER " + std::to_string(i), "A.ZIP");
    const auto text = [](std::size_t length, int seed) {
      std::string bytes(length, '\0');
      for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>('A' + (seed * 7 + static_cast<int>(i) * 3) % 26);
      }
      return bytes;
    };
    for (int round = 0; round < 3; ++round) {
      for (std::size_t n = 0; n <= 34; ++n) {
        for (std::size_t f = 0; f <= 34; f += 1 + round) {
          // The same name comes back in a later round; names of one length
          // differ from each other in one byte.
          std::string name = text(n, 1);
          if (n > 0) name[(f + round) % n] = static_cast<char>('a' + f % 3);
          t.upload(name, text(f, round + static_cast<int>(n)));
          t.upload(name, text((f + 5) % 35, round));
        }
      }
    }
    t.expectSlotsOfTheModel();
  }
}

// Each uploader's record holds a short name and its first files; a longer
// name, and the files past the record's room, go to the store. Names of
// the lengths around the record's room, and files that fill it to the last
// byte or miss by one, each with a plain model of the table.
TEST(UploaderTable, NamesAndFilesAroundTheRecordsRoomLandAsInAPlainMap) {
  const std::size_t nameLengths[] = {0, 1, 9, 30, 39, 40, 43, 44, 45, 64, 200, 32767};
  const std::size_t fileLengths[] = {0, 1, 3, 4, 12, 13, 43, 44, 127, 128, 1100};
  for (const std::size_t fileLength : fileLengths) {
    SCOPED_TRACE(fileLength);
    ModelledTable t;
    for (int round = 0; round < 6; ++round) {
      for (const std::size_t nameLength : nameLengths) {
        std::string name(nameLength, static_cast<char>('a' + nameLength % 26));
        if (!name.empty()) name.back() = ' ';
        // The second round's files are one byte longer: a record filled to
        // the last byte, then one that a file misses by one.
        t.upload(name, std::string(fileLength + static_cast<std::size_t>(round % 2),
                                   static_cast<char>('0' + round)));
      }
    }
    t.expectSlotsOfTheModel();
  }
}

// A table moved keeps what it holds, and goes on growing.
TEST(UploaderTable, AMovedTableKeepsItsUploads) {
  UploaderTable table;
  for (int i = 0; i < 40000; ++i) table.addUpload("U" + std::to_string(i % 35000), "F.ZIP");
  UploaderTable moved = std::move(table);
  moved.addUpload("U1", "G.ZIP");
  moved.addUpload("NEW ", "H.ZIP");
  const UploaderTable::Reader reader = moved.placeHeld();
  ASSERT_EQ(reader.uploaderCount(), 35001u);
  EXPECT_EQ(reader.count(2), 3u);
  EXPECT_EQ(reader.name(35001), "NEW ");
}

// A reader is right until the next upload: one read after an upload was
// held back would miss it, and a debug build stops there.
TEST(UploaderTableDeathTest, AReaderAfterAnUploadHeldBackIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is in debug builds only";
#else
  UploaderTable table;
  // Enough names for an index larger than the cache.
  for (int i = 0; i < 40000; ++i) table.addUpload("OLD " + std::to_string(i), "A.ZIP");
  const UploaderTable::Reader reader = table.placeHeld();
  EXPECT_EQ(reader.uploaderCount(), 40000u);
  table.addUpload("NEW ", "B.ZIP");
  EXPECT_DEATH(static_cast<void>(reader.uploaderCount()), "an upload added after placeHeld");
  EXPECT_DEATH(static_cast<void>(reader.count(1)), "an upload added after placeHeld");
  EXPECT_EQ(table.placeHeld().uploaderCount(), 40001u);
#endif
}

TEST(UploaderTable, ATextLongerThanATextCanBeIsRefusedAndChangesNothing) {
  UploaderTable table;
  const std::string tooLong(32768, 'x');
  EXPECT_THROW(table.addUpload(tooLong, "F.ZIP"), std::bad_alloc);
  EXPECT_THROW(table.addUpload("ANN ", tooLong), std::bad_alloc);
  EXPECT_FALSE(table.placeHeld().firstUploadSeen());
  EXPECT_EQ(table.placeHeld().uploaderCount(), 1u);
  table.addUpload("ANN ", std::string(32767, 'y'));
  EXPECT_EQ(slotsOf(table.placeHeld()),
            (std::vector<SlotView>{{"ANN ", {std::string(32767, 'y')}}}));
}

}  // namespace
}  // namespace folvane
