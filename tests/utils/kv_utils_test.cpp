/*
 * Tests the kv_utils conversions and parsers: minute:second strings, day-fraction time values,
 * body mass index, semicolon CSV files read into column-per-lead sample matrices with located
 * errors, the plain SQL script splitter and the local-connection prefix. Most tests run a table of
 * cases and stream the input into the failure message, so a failing row names itself. The
 * ReadCsvTest fixture owns a temporary directory; each test writes its files there before reading
 * them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv_exceptions.h"
#include "kv_tempdir_testing.h"
#include "kv_utils.h"

namespace kv {
namespace {

TEST(KvTime, BuildTimeStringAndTryStrToSec) {
  // Minutes and seconds are zero-padded to two digits each. Minutes have no upper bound (7500 s
  // gives "125:00"), and a negative value gets a leading minus.
  const std::pair<int, const char*> texts[] = {
      {65, "01:05"}, {-30, "-00:30"}, {7500, "125:00"}, {-75, "-01:15"}, {0, "00:00"}};
  for (const auto& [sec, text] : texts) EXPECT_EQ(BuildTimeString(sec), text) << sec;

  struct Case {
    const char* text;
    bool ok;
    int seconds;
  };
  // The cases fix the accepted shape: two characters, a colon, then two characters. A space may
  // pad a digit (" 1: 5" is 1*60+5 = 65), text after the fifth character is ignored, and "2:30"
  // fails because the colon is not third.
  const Case cases[] = {
      {"02:30", true, 150}, {" 1: 5", true, 65}, {"10:05 extra", true, 605},
      {"2:30", false, 0},   {"ab:cd", false, 0}, {"02", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // The output starts at -1 so the check below can prove that a failed parse leaves it
    // untouched.
    int seconds = -1;
    EXPECT_EQ(TryStrToSec(c.text, seconds), c.ok) << c.text;
    EXPECT_EQ(seconds, c.ok ? c.seconds : -1) << c.text;
  }
}

TEST(KvTime, PositionsAndMillisecondsConvertBothWays) {
  // Positions are sample indexes at 500 per second, so 500 samples is 1 s, or 1000 ms.
  // Milliseconds round half to even: 0.75 samples is 1.5 ms and gives 2, and 1.25 samples is 2.5
  // ms and also gives 2.
  EXPECT_EQ(TimeToMSec(PositionToTime(500)), 1000);  // 500 samples = 1 s
  EXPECT_EQ(TimeToMSec(PositionToTime(0.75)), 2);    // 1.5 ms rounds to even
  EXPECT_EQ(TimeToMSec(PositionToTime(1.25)), 2);    // 2.5 ms rounds to even
  // Whole milliseconds must survive the round trip across the whole day, up to its last
  // millisecond, 86399999.
  for (int64_t ms : {0LL, 1LL, 59999LL, 3600000LL, 86399999LL})
    EXPECT_EQ(TimeToMSec(MSecToTime(ms)), ms) << ms;
  // Time values are fractions of a day: 6 h is 21600000 ms out of 86400000, so 0.25.
  EXPECT_DOUBLE_EQ(MSecToTime(6 * 3600000), 0.25);
  // Only the fraction of the day counts. For -1.25 the fraction 0.25 gives 6 h, negated. For
  // 40000.5 the whole days are dropped and the half day gives 12 h.
  EXPECT_EQ(TimeToMSec(-1.25), -6 * 3600000);  // time of day with the value's sign
  EXPECT_EQ(TimeToMSec(40000.5), 12 * 3600000);
  // MSecToTime accepts only 0 to 86399999 ms and throws EConvertError outside that range.
  EXPECT_THROW(MSecToTime(86400000), EConvertError);
  EXPECT_THROW(MSecToTime(-1), EConvertError);
}

TEST(KvUtils, BodyMassIndex) {
  struct Case {
    double weight, height, bmi;
    const char* text;
  };
  // Height is in centimetres, so 70 kg at 175 cm gives 70 / 1.75² ≈ 22.86, shown as "23". A zero
  // height, or a result outside 5 to 50, gives 0 and an empty string: 200/1² = 200 and 10/2² = 2.5
  // both fall out.
  const Case cases[] = {
      {70, 175, 70 / (1.75 * 1.75), "23"},
      {70, 0, 0, ""},
      {200, 100, 0, ""},    // above 50
      {10, 200, 0, ""},     // below 5
      {50, 100, 50, "50"},  // the bounds themselves count
      {20, 200, 5, "5"},
      {22.5, 100, 22.5, "22"},  // halves round to even
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(GetBodyMassIndex(c.weight, c.height), c.bmi) << c.weight << "/" << c.height;
    EXPECT_EQ(GetBodyMassIndexStr(c.weight, c.height), c.text) << c.weight << "/" << c.height;
  }
}

class ReadCsvTest : public ::testing::Test {
 protected:
  // Write creates a file in the directory and returns its path. File only builds a path, which
  // lets a test name a file that does not exist.
  testing::TTempDir FDir;
};

TEST_F(ReadCsvTest, RowsBecomeSamplesColumnFirst) {
  // With the header skipped, the result holds one vector per column. "Id;I;III" gives three
  // columns of three samples each, CRLF endings and a trailing empty line are accepted, and the
  // full int16 range is kept.
  const std::string file = FDir.Write("h.csv", "Id;I;III\r\n7;-1;2\r\n7;30;-40\r\n7;32767;-32768\r\n\r\n");
  EXPECT_EQ(ReadCSV(file, true), (TSmintM{{7, 7, 7}, {-1, 30, 32767}, {2, -40, -32768}}));
  EXPECT_EQ(ReadCSV(FDir.Write("n.csv", "1;2\n3;4"), false), (TSmintM{{1, 3}, {2, 4}}));
  // ReadCSVInt keeps values beyond 16 bits, such as 40000, which ReadCSV rejects.
  EXPECT_EQ(ReadCSVInt(FDir.Write("id.csv", "Id;I\n40000;5\n"), true), (std::vector<TIntV>{{40000}, {5}}));

  // A missing file and an empty file both give an empty matrix, not an exception.
  EXPECT_TRUE(ReadCSV(FDir.File("missing.csv"), false).empty());
  EXPECT_TRUE(ReadCSV(FDir.Write("empty.csv", ""), true).empty());
}

TEST_F(ReadCsvTest, BadLinesNameTheirLineAndColumn) {
  struct Case {
    const char* content;
    bool header;
    const char* where;
  };
  // Line numbers count physical lines, header included. A short line reports its field count
  // against the first line's count. An empty line inside the data counts as one field, and an
  // empty field is reported by its column.
  const Case cases[] = {
      {"a;b;c\n1;2;3\n4;x;6\n", true, "строка 3, столбец 2"},  // lines counted in the file
      {"1;2;3\n4;5;40000\n", false, "строка 2, столбец 3"},    // out of the 16-bit range
      {"1;2;3\n4;5\n", false, "строка 2, полей 2 вместо 3"},
      {"1;2;3\n\n4;5;6\n", false, "строка 2, полей 1 вместо 3"},  // an empty line inside the data
      {"1;;3\n", false, "строка 1, столбец 2"},
  };
  for (const auto& c : cases) {
    const std::string file = FDir.Write("bad.csv", c.content);
    try {
      ReadCSV(file, c.header);
      ADD_FAILURE() << "no error for " << c.content;
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(c.where), std::string::npos) << e.what();
    }
  }
}

// A header of many fields over many one-field lines: refused at its first line, without first
// making a matrix of header fields x lines (here 200001 x 200000 samples).
TEST_F(ReadCsvTest, AWideHeaderOverManyShortLinesIsRefusedAtOnce) {
  std::string text = "Id" + std::string(200000, ';') + "\n";
  for (int i = 0; i < 200000; ++i) text += "1\n";
  const std::string file = FDir.Write("wide.csv", text);
  try {
    ReadCSV(file, true);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("строка 2, полей 1 вместо 200001"), std::string::npos) << e.what();
  }
}

TEST(ParsePlainSQL, SplitsAScriptWithCommentsAndTerminatorChanges) {
  // The script covers several cases at once. Block comments are skipped even when they contain
  // ';'. SET TERM, in either case, switches the terminator and is not returned as a statement.
  // Terminators are stripped. CRLF inside a statement is kept. The final text without a terminator
  // is dropped.
  const std::string script =
      "/* Kalvo database */\r\n"
      "CREATE TABLE T (ID INTEGER);\r\n"
      "/* a comment; with a terminator inside */\r\n"
      "INSERT INTO T VALUES (1);\r\n"
      "SET TERM ^ ;\r\n"
      "CREATE PROCEDURE P AS\r\nBEGIN\r\n  DELETE FROM T;\r\n  EXIT;\r\nEND^\r\n"
      "set term ; ^\r\n"
      "COMMIT WORK;\r\n"
      "trailing text without terminator";
  const std::vector<std::string> expected = {
      "CREATE TABLE T (ID INTEGER)",
      "INSERT INTO T VALUES (1)",
      "CREATE PROCEDURE P AS\r\nBEGIN\r\n  DELETE FROM T;\r\n  EXIT;\r\nEND",
      "COMMIT WORK",
  };
  EXPECT_EQ(ParsePlainSQL(script, false), expected);

  // With the second argument true, each CR and each LF inside a statement becomes a space. That is
  // why "AS\r\nBEGIN" turns into "AS  BEGIN" with two spaces.
  const auto blanks = ParsePlainSQL(script, true);
  ASSERT_EQ(blanks.size(), 4u);
  EXPECT_EQ(blanks[2], "CREATE PROCEDURE P AS  BEGIN    DELETE FROM T;    EXIT;  END");
}

TEST(ParsePlainSQL, CommentQuirks) {
  struct Case {
    const char* script;
    std::vector<std::string> statements;
  };
  // The last case shows that two adjacent terminators yield an empty statement rather than
  // skipping it.
  const Case cases[] = {
      {"SELECT 1 /* note */ FROM X;", {"FROM X"}},  // text before a comment is dropped
      {"/* a/b */ SELECT 2;", {"b */ SELECT 2"}},   // any '/' closes a comment
      {"SELECT 4/2;", {"SELECT 4/2"}},              // a lone '/' is plain text
      {"A;;B;", {"A", "", "B"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePlainSQL(c.script, false), c.statements) << c.script;
}

TEST(KvUtils, CorrectIfLocalConnectionIgnoresCase) {
  // The "localhost:" prefix is matched in any case. In the doubled case both prefixes go, leaving
  // "x". Without a colon after it, "localhost" is left as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"localhost:/var/db/kalvo.fdb", "/var/db/kalvo.fdb"},
      {"LocalHost:C:\\db\\KALVO.FDB", "C:\\db\\KALVO.FDB"},
      {"server:/db.fdb", "server:/db.fdb"},
      {"localhost:localhost:x", "x"},
      {"localhost", "localhost"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CorrectIfLocalConnection(in), out) << in;
}

}  // namespace
}  // namespace kv
