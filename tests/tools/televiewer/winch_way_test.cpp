// The winch the program drives turns a live televiewer log's screen, never
// its depth marks: the same sweeps make the same rows, ticks, labels and
// chart marks whatever the winch's command was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/televiewer/image_rows.h"

namespace {

using qv::LogWay;
using qv::TeleviewerRowBuilder;

// What a take hands the screen and the chart of each row, and the way.
struct Taken {
  std::vector<std::vector<std::uint8_t>> rows;  // each row's bytes, marks and depths included
  std::vector<std::vector<std::uint8_t>> histories;
  std::vector<bool> up;
};

std::vector<std::uint8_t> BytesOf(const TeleviewerImageRow& r) {
  std::vector<std::uint8_t> b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

// A log of COUNTS moves (deeper positive) from 21.00, the program driving
// the winch as WINCH says of each sweep; a take after every sweep, and the
// rest at the end.
Taken Record(const std::vector<int>& counts, const std::vector<LogWay>& winch, bool imperial) {
  TeleviewerRowBuilder b(400);
  b.Reset(imperial ? 50 : 10, imperial);
  b.SetDepth(21000);
  qv::FlushedRows out = b.MakeFlushedRows();
  Taken t;
  const auto take = [&](bool end) {
    if (end) b.EndOfSweeps();
    if (!b.Take(0, out)) return;
    for (int k = 0; k < out.count; ++k) t.rows.push_back(BytesOf(out.rows[static_cast<std::size_t>(k)]));
    t.histories.emplace_back(out.History().begin(), out.History().end());
    t.up.push_back(out.up);
  };
  for (std::size_t i = 0; i < counts.size(); ++i) {
    TeleviewerSweep s{};
    for (int j = 0; j < 128; ++j) s.word[1 + j] = static_cast<std::uint16_t>((10 + i % 40) << 8 | 45 << 1);
    s.depthStep = static_cast<std::uint16_t>((counts[i] > 0 ? 0x4000 : 0x8000) | std::abs(counts[i]));
    qv::RowOptions o;
    o.winch = winch[i];
    b.Convert(s, i % 200 == 7, o);
    take(false);
  }
  take(true);
  return t;
}

TEST(TeleviewerWinchWay, TheWinchTurnsTheScreenAloneNotTheMarks) {
  // Down with a first reading and bounces against it, a station with the
  // encoder swinging, a run on, a turn and a run back past the start.
  std::vector<int> counts = {0, -2};
  for (int i = 0; i < 80; ++i) counts.push_back(i % 17 == 16 ? -6 : 1);
  for (int i = 0; i < 60; ++i) counts.push_back(i % 3 == 0 ? 4 : i % 3 == 1 ? -8 : 4);
  for (int i = 0; i < 120; ++i) counts.push_back(2);
  for (int i = 0; i < 200; ++i) counts.push_back(i < 3 ? 1 : -2);
  for (const bool imperial : {false, true})
    for (const bool down : {true, false}) {
      SCOPED_TRACE(std::string(imperial ? "feet" : "metres") + (down ? ", down" : ", up"));
      std::vector<int> moves = counts;
      std::vector<LogWay> none(moves.size(), LogWay::kUnknown), driven;
      for (std::size_t i = 0; i < moves.size(); ++i) {
        if (!down) moves[i] = -moves[i];
        // Run the log's way, stopped at the station, on, and turned round.
        const bool turned = i >= 262;
        const bool station = i >= 82 && i < 142;
        driven.push_back(station ? LogWay::kUnknown : (down != turned) ? LogWay::kDown : LogWay::kUp);
      }
      const Taken byDepth = Record(moves, none, imperial), byWinch = Record(moves, driven, imperial);
      ASSERT_EQ(byWinch.rows.size(), moves.size());
      EXPECT_TRUE(byWinch.rows == byDepth.rows) << "the rows, their marks and depths";
      EXPECT_TRUE(byWinch.histories == byDepth.histories) << "the depth track's marks";
      // The winch decided the way: from the first take the log's own.
      ASSERT_FALSE(byWinch.up.empty());
      EXPECT_EQ(byWinch.up.front(), !down);
      EXPECT_NE(byWinch.up, byDepth.up) << "the screen's way followed the winch";
    }
}

}  // namespace
