/*
 * Tests the two combo-box fillers against a fresh sonde database for each test. FillComboFromTable
 * appends a table's rows after the items already in the box, uses each row's key as item data, and
 * returns 0 for an unknown table or a null box. FillSondeComboBox replaces the box's items with
 * the sondes that pass its type filter and leaves out a sonde with no abbreviation. Widgets need a
 * QApplication, so the suite creates one on the offscreen platform.
 */
#include <QApplication>
#include <QComboBox>

#include "sondedb/combo/combo.h"
#include "tests/sondedb/fixture.h"
#include "tests/support/screen_locales.h"

namespace {

class Combo : public sdbtest::SondeDbTest {
 protected:
  // Runs once before the suite. argc and argv are static because QApplication keeps referring to
  // them for as long as it lives. An overwrite flag of 0 keeps any platform already chosen in the
  // environment.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Only one QApplication may exist in a process, so a suite that runs later in the same binary
    // reuses this one.
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
};

TEST_F(Combo, TableAndSondeLists) {
  Sql("INSERT INTO CABLE (CABLETYPE, NAME) VALUES (6, 'Seven conductor')");
  Sql("INSERT INTO SONDE (Sonde, Name, Abbreviation, SerialNumber, Type) VALUES (4, 'Natural Gamma', 'KSTQ', '77', 1),"
      " (5, 'Unnamed', '', '1', 1)");
  QComboBox box;
  box.addItem("kept");
  // A return of 1 means the table was read. The item added first stays at index 0, and the cable
  // row lands at index 2 with its CABLETYPE, 6, as item data.
  EXPECT_EQ(qv::FillComboFromTable(&box, "CABLE"), 1);
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.itemText(0), "kept");
  EXPECT_EQ(box.itemText(2), "Seven conductor");
  EXPECT_EQ(box.itemData(2).toLongLong(), 6);
  EXPECT_EQ(qv::FillComboFromTable(&box, "GAUGE"), 0);
  EXPECT_EQ(qv::FillComboFromTable(nullptr, "CABLE"), 0);

  // A first type slot of -1 admits every type. Sonde 5 has an empty abbreviation and is left out,
  // so only KSTQ remains, shown as abbreviation, serial in brackets, then name.
  qv::FillSondeComboBox(&box, -1, 0, 0, 0, 0, 0);
  ASSERT_EQ(box.count(), 1);
  EXPECT_EQ(box.itemText(0), "KSTQ [77] - Natural Gamma");
  EXPECT_EQ(box.itemData(0).toLongLong(), 4);
  qv::FillSondeComboBox(&box, 8, 8, 8, 8, 8, 8);
  EXPECT_EQ(box.count(), 0);
}

// The database holds its texts in the file code page: a sonde's name shows
// as its characters.
TEST_F(Combo, SondeNamesShowAsTheirCharacters) {
  // Each locale's title goes in as raw bytes, through a hex blob cast to TEXT, so the database
  // holds exactly the stored encoding. The box must still show the original characters.
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    std::string hex;
    for (const unsigned char c : qvtest::Stored(l.title)) hex += qv::FormatC("%02X", c);
    Sql("DELETE FROM SONDE");
    Sql("INSERT INTO SONDE (Sonde, Name, Abbreviation, SerialNumber, Type) VALUES (4, CAST(X'" + hex +
        "' AS TEXT), 'KSTQ', '77', 1)");
    QComboBox box;
    qv::FillSondeComboBox(&box, -1, 0, 0, 0, 0, 0);
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "KSTQ [77] - " + l.title);
  });
}

}  // namespace
