#include "app/uploader_table.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

namespace folvane {
namespace {

struct SlotView {
  std::string name;
  std::vector<std::string> files;
  bool operator==(const SlotView&) const = default;
};

std::vector<SlotView> slotsOf(const UploaderTable& table) {
  std::vector<SlotView> slots;
  for (std::size_t i = 1; i <= table.uploaderCount(); ++i) {
    SlotView slot{std::string(table.name(i)), {}};
    for (const std::string_view file : table.files(i)) slot.files.emplace_back(file);
    EXPECT_EQ(slot.files.size(), table.count(i)) << "slot " << i;
    slots.push_back(slot);
  }
  return slots;
}

TEST(UploaderTable, StartsWithOneEmptySlotButReportsNoUploader) {
  UploaderTable table;
  EXPECT_EQ(table.uploaderCount(), 1u);
  EXPECT_FALSE(table.firstUploadSeen());
  EXPECT_EQ(table.reportedUploaderCount(), 0u);
  EXPECT_EQ(slotsOf(table), (std::vector<SlotView>{{"", {}}}));
}

TEST(UploaderTable, GroupsInOrderOfFirstUpload) {
  UploaderTable table;
  table.addUpload("A ", "1.ZIP");
  table.addUpload("B ", "2.ZIP");
  table.addUpload("A ", "3.ZIP");
  table.addUpload("C ", "4.ZIP");
  table.addUpload("A ", "3.ZIP");  // the same file twice is kept twice
  EXPECT_TRUE(table.firstUploadSeen());
  EXPECT_EQ(table.reportedUploaderCount(), 3u);
  EXPECT_EQ(slotsOf(table),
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
  EXPECT_EQ(slotsOf(table),
            (std::vector<SlotView>{
                {"", {"E.ZIP", "F.ZIP"}}, {"ann ", {"1"}}, {"ANN ", {"2"}}, {"ANN", {"3"}}}));
  EXPECT_EQ(table.reportedUploaderCount(), 4u);
}

TEST(UploaderTable, GrowsPastOneHundredUploadersAndFiftyFiles) {
  UploaderTable table;
  for (int i = 0; i < 250; ++i) {
    for (int j = 0; j <= i % 3; ++j)
      table.addUpload("U" + std::to_string(i), "F" + std::to_string(j));
  }
  for (int j = 0; j < 120; ++j) table.addUpload("U7", "G" + std::to_string(j));
  ASSERT_EQ(table.uploaderCount(), 250u);
  EXPECT_EQ(table.name(1), "U0");
  EXPECT_EQ(table.name(250), "U249");
  EXPECT_EQ(table.count(250), 1u);  // 249 % 3 == 0: one file
  ASSERT_EQ(table.count(8), 2u + 120u);
  const std::vector<SlotView> slots = slotsOf(table);
  EXPECT_EQ(slots[7].files[1], "F1");
  EXPECT_EQ(slots[7].files[2], "G0");
  EXPECT_EQ(slots[7].files[121], "G119");
}

// Past the size at which uploads are held back and placed in batches, the
// table holds what it holds when every upload is placed at once: batches
// that end within a caller's uploads, a reader asking between two uploads
// of one caller, and names new and old in one batch.
TEST(UploaderTable, UploadsHeldBackLandAsIfPlacedAtOnce) {
  UploaderTable table;
  std::vector<SlotView> model;
  std::map<std::string, std::size_t> slotOf;
  std::mt19937 random(2026);
  for (int i = 0; i < 200000; ++i) {
    const std::string name = "CALLER " + std::to_string(random() % 60000) + " ";
    const int files = 1 + static_cast<int>(random() % 3);
    for (int f = 0; f < files; ++f) {
      const std::string file = "F" + std::to_string(i) + "." + std::to_string(f);
      table.addUpload(name, file);
      const auto [it, isNew] = slotOf.emplace(name, model.size());
      if (isNew) model.push_back({name, {}});
      model[it->second].files.push_back(file);
      if (i % 50000 == 7 && f == 0) {
        // A reader in the middle sees every upload so far.
        ASSERT_EQ(table.uploaderCount(), model.size()) << "after upload " << i;
        ASSERT_EQ(table.count(it->second + 1), model[it->second].files.size());
      }
    }
  }
  ASSERT_EQ(table.uploaderCount(), model.size());
  EXPECT_TRUE(slotsOf(table) == model);
}

// Once uploads are held back, a new name that comes back within its batch
// after another caller's upload is still one slot, with both files.
TEST(UploaderTable, ANewNameBackWithinItsBatchKeepsOneSlot) {
  UploaderTable table;
  std::vector<SlotView> model;
  std::map<std::string, std::size_t> slotOf;
  const auto upload = [&](const std::string& name, const std::string& file) {
    table.addUpload(name, file);
    const auto [it, isNew] = slotOf.emplace(name, model.size());
    if (isNew) model.push_back({name, {}});
    model[it->second].files.push_back(file);
  };
  // Enough names for an index larger than the cache.
  for (int i = 0; i < 40000; ++i) upload("OLD " + std::to_string(i), "A.ZIP");
  for (int k = 0; k < 64; ++k) {
    const std::string name = "NEW " + std::to_string(k);
    upload(name, "B.ZIP");
    upload("OLD " + std::to_string(k), "C.ZIP");
    upload(name, "D.ZIP");
  }
  ASSERT_EQ(table.uploaderCount(), model.size());
  EXPECT_TRUE(slotsOf(table) == model);
}

// Texts of every length a text can have, any bytes, uploaders that come
// back at random: enough files for many blocks per slot and many chunks of
// the store, checked against a plain model of the table.
TEST(UploaderTable, KeepsEveryTextAcrossBlocksAndChunks) {
  std::mt19937 random(1994);
  const std::size_t longLengths[] = {0, 127, 128, 1000, 16383, 16384, 32767};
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

  UploaderTable table;
  std::vector<SlotView> model;
  std::map<std::string, std::size_t> slotOf;
  for (int i = 0; i < 15000; ++i) {
    const std::string& name = names[random() % names.size()];
    const int files = 1 + static_cast<int>(random() % 3);  // a caller's uploads in a row
    for (int f = 0; f < files; ++f) {
      const std::string file = text(someLength());
      table.addUpload(name, file);
      const auto [it, isNew] = slotOf.emplace(name, model.size());
      if (isNew) model.push_back({name, {}});
      model[it->second].files.push_back(file);
    }
  }
  ASSERT_EQ(table.uploaderCount(), model.size());
  EXPECT_TRUE(slotsOf(table) == model);
}

TEST(UploaderTable, ATextLongerThanATextCanBeIsRefusedAndChangesNothing) {
  UploaderTable table;
  const std::string tooLong(32768, 'x');
  EXPECT_THROW(table.addUpload(tooLong, "F.ZIP"), std::bad_alloc);
  EXPECT_THROW(table.addUpload("ANN ", tooLong), std::bad_alloc);
  EXPECT_FALSE(table.firstUploadSeen());
  EXPECT_EQ(table.uploaderCount(), 1u);
  table.addUpload("ANN ", std::string(32767, 'y'));
  EXPECT_EQ(slotsOf(table), (std::vector<SlotView>{{"ANN ", {std::string(32767, 'y')}}}));
}

}  // namespace
}  // namespace folvane
