/*
 * Drives the sonde lookups against four seeded sondes: KSTQ, a sonde with an empty abbreviation,
 * and two NEU sondes that differ only in serial and length. The subclass adds these rows after the
 * base fixture has created the empty database, and each check then opens connections of its own.
 * Lookups by abbreviation alone meet the ambiguous NEU pair. The channel filter table is filled by
 * physical channel, and sonic parameters are saved and read back as one row per sonde.
 */
#include "core/globals.h"
#include "sondedb/lookups.h"
#include "tests/sondedb/fixture.h"

namespace {

class Lookups : public sdbtest::SondeDbTest {
 protected:
  // The base SetUp must run first, because it creates the database these rows go into.
  void SetUp() override {
    SondeDbTest::SetUp();
    Sql("INSERT INTO SONDE (Sonde, Name, Abbreviation, SerialNumber, Type, ComStd, Length) VALUES"
        " (1, 'Natural Gamma', 'KSTQ', '77', 1, 2, 120), (2, 'Nameless', '', '5', 1, 3, 0),"
        " (3, 'Neutron', 'NEU', 'A', 8, 3, 200), (4, 'Neutron', 'NEU', 'B', 8, 3, 210)");
  }
};

TEST_F(Lookups, SondeListForSelectors) {
  struct Case {
    int types[6];
    std::vector<std::string> texts;
  } cases[] = {
      {{-1, 0, 0, 0, 0, 0}, {"KSTQ [77] - Natural Gamma", "NEU [A] - Neutron", "NEU [B] - Neutron"}},
      {{1, 1, 1, 1, 1, 1}, {"KSTQ [77] - Natural Gamma"}},
      {{4, 4, 4, 4, 4, 4}, {}},
  };
  // ReadSondeList takes six type slots. -1 in the first slot lists every type, while a type
  // repeated in all slots lists only that type. The sonde with no abbreviation is never listed,
  // and the first item's data is KSTQ's key, 1.
  for (const auto& c : cases) {
    std::vector<qv::ComboItem> items;
    qv::ReadSondeList(c.types, items);
    std::vector<std::string> texts;
    for (const auto& i : items) texts.push_back(i.text);
    EXPECT_EQ(texts, c.texts) << c.types[0];
    if (!items.empty()) {
      EXPECT_EQ(items[0].data, c.types[0] == 8 ? 3 : 1);
    }
  }
}

TEST_F(Lookups, LengthTypeAndCommunicationStandard) {
  auto db = qv::OpenSondeDatabase();
  // An empty serial matches by abbreviation alone when only one sonde has that abbreviation, so
  // KSTQ gives 120.
  EXPECT_EQ(qv::GetSondeLength(db.get(), "KSTQ", ""), 120);
  EXPECT_EQ(qv::GetSondeLength(db.get(), "NEU", "B"), 210);
  // Two NEU rows and no serial give -1 rather than either length.
  EXPECT_EQ(qv::GetSondeLength(db.get(), "NEU", ""), -1);
  // An empty abbreviation and a null database both give 0, not -1.
  EXPECT_EQ(qv::GetSondeLength(db.get(), "", ""), 0);
  EXPECT_EQ(qv::GetSondeLength(nullptr, "KSTQ", ""), 0);
  // The result is 1 for ComStd 3 (NEU A), 0 for another standard (KSTQ has 2), and -1 for an
  // unknown sonde.
  EXPECT_EQ(qv::IsSondeComStd3("NEU", "A"), 1);
  EXPECT_EQ(qv::IsSondeComStd3("KSTQ", "77"), 0);
  EXPECT_EQ(qv::IsSondeComStd3("NONE", ""), -1);
  auto rs = qv::OpenSondeRecordset("NEU", "");
  ASSERT_TRUE(rs);
  int type = 0;
  // Unlike GetSondeLength, NEU without a serial still yields a type here: 8, which both NEU rows
  // share.
  EXPECT_EQ(qv::GetSondeType(rs.get(), &type), 1);
  EXPECT_EQ(type, 8);
  // CloseSondeRecordset also resets the pointer it is given.
  qv::CloseSondeRecordset(rs);
  EXPECT_FALSE(rs);
  rs = qv::OpenSondeRecordset("NONE", "");
  EXPECT_EQ(qv::GetSondeType(rs.get(), &type), 0);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Lookups, ChannelFilterTable) {
  Sql("INSERT INTO CHANNEL (SONDE, CHANNELPHYSIC, Offset, FilterType, FilterParameter) VALUES"
      " (1, 3, 30, 1, 4), (1, 1, 10, 2, 5), (1, 20, 99, 9, 9), (1, 0, 98, 9, 9), (1, -1, 97, 9, 9),"
      " (1, 2, 20, 258, 6), (1, 16, 160, 4, 7), (1, 3, 33, 3, 8)");
  // Physical channel n fills entry n-1. Rows for channels 20, 0 and -1 are ignored. Of the two
  // rows for channel 3, the one with offset 33 is the one that stays, and a FilterType of 258
  // reads back as 2 for channel 2.
  ChannelFilter table[kFilterTableSize];
  table[10].Present = 1;  // cleared first
  auto db = qv::OpenSondeDatabase();
  ASSERT_EQ(qv::LoadChannelFilterSettings(db.get(), "KSTQ", "77", table), 1);
  struct Expect {
    int index, present, offset, type, width;
  } expect[] = {
      {0, 1, 10, 2, 5}, {1, 1, 20, 2, 6}, {2, 1, 33, 3, 8}, {3, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {15, 1, 160, 4, 7},
  };
  for (const auto& e : expect) {
    const ChannelFilter& f = table[e.index];
    // OffsetCopy must equal Offset in every entry checked.
    EXPECT_EQ(std::vector<int>({f.Present, f.Offset, f.OffsetCopy, f.FilterType, f.FilterWidth}),
              std::vector<int>({e.present, e.offset, e.offset, e.type, e.width}))
        << "entry " << e.index;
  }
  // An empty key returns 0 with no box. The unknown abbreviation below also returns 0, but with
  // one box.
  EXPECT_EQ(qv::LoadChannelFilterSettings(db.get(), "", "", table), 0);
  EXPECT_TRUE(boxes_.empty());
  // A sonde without a row has no key to read.
  EXPECT_EQ(qv::LoadChannelFilterSettings(db.get(), "NONE", "", table), 0);
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(Lookups, SonicParametersRoundTrip) {
  uint8_t block[qv::kSonicConfigSize] = {};
  qv::LoadSonicParams(block, "KSTQ", "77");
  // With no saved row for KSTQ, the block gets 4 followed by six 1s.
  EXPECT_EQ(std::vector<uint8_t>(block, block + 7), std::vector<uint8_t>({4, 1, 1, 1, 1, 1, 1}));
  const uint8_t saved[qv::kSonicConfigSize] = {8, 31, 0, 12, static_cast<uint8_t>(-20), 127,
                                               static_cast<uint8_t>(-128)};
  // Saving writes one SonicParams row keyed to sonde 1, and the byte for -20 is kept as the signed
  // value -20.
  qv::SaveSonicParams(saved, "KSTQ", "77");
  EXPECT_EQ(Value("SELECT * FROM SonicParams", "SONDE"), "1");
  EXPECT_EQ(Value("SELECT * FROM SonicParams", "ThresholdRx1"), "-20");
  qv::LoadSonicParams(block, "KSTQ", "no such serial");  // falls back to the abbreviation
  EXPECT_EQ(std::vector<uint8_t>(block, block + 7), std::vector<uint8_t>(saved, saved + 7));
  EXPECT_EQ(static_cast<int8_t>(block[4]), -20);
  const uint8_t again[qv::kSonicConfigSize] = {16, 1, 2, 3, 4, 5, 6};
  // Saving again for KSTQ with no serial updates the same row, so the count stays at 1.
  qv::SaveSonicParams(again, "KSTQ", "");
  EXPECT_EQ(Value("SELECT count(*) AS n FROM SonicParams", "n"), "1");
  qv::LoadSonicParams(block, "KSTQ", "77");
  EXPECT_EQ(std::vector<uint8_t>(block, block + 7), std::vector<uint8_t>(again, again + 7));
  // Saving for an unknown sonde adds no row.
  qv::SaveSonicParams(again, "NONE", "");
  EXPECT_EQ(Value("SELECT count(*) AS n FROM SonicParams", "n"), "1");
  // The current sonde's configuration.
  g_strCurrentSonde = "KSTQ", g_strSondeSerialNo = "77";
  uint8_t current[qv::kSonicConfigSize] = {};
  qv::LoadSonicParams(current);
  EXPECT_EQ(std::vector<uint8_t>(current, current + 7), std::vector<uint8_t>(again, again + 7));
  EXPECT_TRUE(boxes_.empty());
}

}  // namespace
