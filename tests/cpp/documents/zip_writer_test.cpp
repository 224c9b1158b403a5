// The ZIP container on its own: entries read back by a strict reader, the container's fixed form,
// and a reader that does catch a wrong checksum, offset or size (so the package tests can fail).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "documents/zip_writer.h"
#include "support/zip_reader.h"

namespace {

using documents::ZipEntry;
using testing_support::readZip;

std::string noise(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes;
  while (bytes.size() < size) bytes += static_cast<char>(random() & 0xFF);
  return bytes;
}

uint32_t u32(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

struct Sample {
  std::string text = std::string(300000, 'x') + "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  std::string picture = noise(200000);  // more than one stored block of 64 KiB
  std::vector<ZipEntry> entries() const {
    return {{"[Content_Types].xml", text}, {"empty.xml", ""}, {"word/media/pic1.png", picture, true}};
  }
};

TEST(ZipWriter, EntriesReadBackInOrderWithTheFixedFormAndTheSameBytesEachTime) {
  const Sample sample;
  const tolvik::Result<std::string> archive = documents::zipArchive(sample.entries());
  ASSERT_TRUE(archive.ok());
  const testing_support::ZipReadResult read = readZip(*archive);
  ASSERT_EQ(read.problem, "");
  ASSERT_EQ(read.entries.size(), 3u);
  const std::vector<ZipEntry> expected = sample.entries();
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(read.entries[i].name, expected[i].name);
    EXPECT_EQ(read.entries[i].data, expected[i].data) << expected[i].name;
    EXPECT_EQ(read.entries[i].method, 8u) << expected[i].name;
    EXPECT_EQ(read.entries[i].time, 0u);
    EXPECT_EQ(read.entries[i].date, 0u);
    EXPECT_EQ(read.entries[i].extraLength, 0u);
  }
  // The text is compressed; the picture stands in stored blocks, 5 bytes of framing per block.
  const std::size_t textCompressed = u32(*archive, 18);
  EXPECT_LT(textCompressed, sample.text.size() / 50);
  EXPECT_EQ(documents::zipArchive(sample.entries()).value(), *archive);
  // Central directory offset and size in the end record, and no comment after it.
  const std::size_t end = archive->size() - 22;
  EXPECT_EQ(u32(*archive, end), 0x06054b50u);
  EXPECT_EQ(archive->substr(archive->size() - 2), std::string(2, '\0'));
}

TEST(ZipWriter, AnEmptyArchiveIsJustTheEndRecord) {
  const tolvik::Result<std::string> archive = documents::zipArchive({});
  ASSERT_TRUE(archive.ok());
  EXPECT_EQ(*archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(readZip(*archive).problem, "");
}

TEST(ZipReader, CatchesAWrongChecksumOffsetOrSize) {
  const Sample sample;
  const std::string good = documents::zipArchive(sample.entries()).value();
  const std::size_t end = good.size() - 22;
  const std::size_t directory = u32(good, end + 16);
  const std::size_t secondCentral = directory + 46 + std::string("[Content_Types].xml").size();
  struct Mutation {
    const char* what;
    std::size_t at;
  };
  const std::vector<Mutation> mutations = {
      {"the first entry's CRC in both headers", 14},
      {"the first entry's CRC in the directory only", directory + 16},
      {"the second entry's local header offset", secondCentral + 42},
      {"the first entry's size in the directory", directory + 24},
      {"the directory offset in the end record", end + 16},
      {"a byte of the picture's data", good.size() / 2},
  };
  for (const Mutation& m : mutations) {
    std::string bad = good;
    bad[m.at] = static_cast<char>(bad[m.at] ^ 0x01);
    if (m.at == 14) bad[directory + 16] = static_cast<char>(bad[directory + 16] ^ 0x01);
    EXPECT_NE(readZip(bad).problem, "") << m.what;
  }
}

}  // namespace
