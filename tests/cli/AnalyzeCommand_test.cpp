// Runs bin/repetora-cli analyze as a user would and reads its JSON lines.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "TestPaths.h"

namespace {

using Value = std::variant<long long, std::string>;
using Object = std::map<std::string, Value>;

// A strict reader for the flat objects the command prints: string and
// integer values only. Fails the test on anything else.
class FlatJson {
 public:
  // Keeps a copy of one output line; call parse once per instance, because the read position is
  // never reset.
  explicit FlatJson(const std::string& text) : s_(text) {}

  // Reads one object whose values are only quoted strings or integers, with no nesting and no
  // whitespace between tokens; a later duplicate key overwrites the earlier one, and the whole
  // line must be consumed.
  Object parse() {
    Object obj;
    expect('{');
    // An empty object {} is accepted.
    if (peek() == '}') {
      ++i_;
      return obj;
    }
    for (;;) {
      std::string key = string();
      expect(':');
      if (peek() == '"')
        obj[key] = string();
      else
        obj[key] = integer();
      if (peek() == ',') {
        ++i_;
        continue;
      }
      expect('}');
      break;
    }
    // After a failure i_ already sits at the end, so this check stays quiet and only the first
    // error is reported.
    if (i_ != s_.size()) fail("text after the object");
    return obj;
  }
  bool ok() const { return ok_; }

 private:
  // Returns '\0' past the end, which matches no expected character and stops every loop.
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  // Reports only the first failure, then moves i_ to the end so later reads see '\0' and parsing
  // unwinds without further messages.
  void fail(const char* what) {
    if (ok_) ADD_FAILURE() << what << " at " << i_ << " in " << s_;
    ok_ = false;
    i_ = s_.size();
  }
  void expect(char c) {
    if (peek() != c) return fail("unexpected character");
    ++i_;
  }
  // Takes an optional minus sign and decimal digits only; fractions, exponents and a leading plus
  // are left for the next expect to reject.
  long long integer() {
    std::size_t start = i_;
    if (peek() == '-') ++i_;
    while (std::isdigit(static_cast<unsigned char>(peek()))) ++i_;
    if (i_ == start) fail("no number");
    // After a failure this returns 0 instead of calling stoll on a possibly empty text.
    return ok_ ? std::stoll(s_.substr(start, i_ - start)) : 0;
  }
  // Turns JSON escapes back into bytes and fails on a raw byte below 0x20, because the command
  // must escape those.
  std::string string() {
    std::string out;
    expect('"');
    while (ok_ && peek() != '"') {
      const auto c = static_cast<unsigned char>(s_[i_++]);
      if (c < 0x20) fail("raw control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      const char e = peek();
      ++i_;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (i_ + 4 > s_.size()) return fail("short \\u escape"), out;
          const unsigned cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
          i_ += 4;
          if (cp >= 0x80) fail("only control characters are escaped as \\u");
          out += static_cast<char>(cp);
          break;
        }
        default: fail("unknown escape");
      }
    }
    expect('"');
    return out;
  }

  std::string s_;
  // Read position into s_; fail sets it to the end.
  std::size_t i_ = 0;
  // False after the first failure and never set back.
  bool ok_ = true;
};

struct CliRun {
  // Stays -1 when the command could not be started or did not exit normally.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the command through the shell with each argument in single quotes, reads stdout fully
// through popen, and sends stderr to a per-process temporary file that is read and deleted after
// pclose returns.
CliRun analyze(const std::vector<std::string>& args) {
  const std::string errFile = std::filesystem::temp_directory_path() / ("repetora-cli-err-" + std::to_string(getpid()));
  std::string cmd = "'" + repetora::test::binaryDir() + "/bin/repetora-cli' analyze";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " 2>'" + errFile + "'";
  CliRun run;
  std::FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int status = pclose(pipe);
  // WEXITSTATUS is meaningful only when the child exited normally; ending on a signal leaves -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(errFile);
  std::stringstream ss;
  ss << err.rdbuf();
  run.err = ss.str();
  std::filesystem::remove(errFile);
  return run;
}

// Parses each newline-separated line as one strict object, so any malformed or extra line fails
// the test; a trailing newline adds no entry.
std::vector<Object> lines(const std::string& out) {
  std::vector<Object> objs;
  std::stringstream ss(out);
  std::string line;
  while (std::getline(ss, line)) {
    FlatJson json(line);
    objs.push_back(json.parse());
  }
  return objs;
}

std::string fixture(const std::string& name) { return repetora::test::fixture("analysis/" + name); }

// Returns -999 after reporting a missing or non-integer value, so the caller's comparison still
// runs and fails too.
long long num(const Object& o, const std::string& key) {
  auto it = o.find(key);
  if (it == o.end() || !std::holds_alternative<long long>(it->second)) {
    ADD_FAILURE() << "no number " << key;
    return -999;
  }
  return std::get<long long>(it->second);
}

// Returns "<missing>" after reporting a missing or non-text value, for the same reason as num.
std::string str(const Object& o, const std::string& key) {
  auto it = o.find(key);
  if (it == o.end() || !std::holds_alternative<std::string>(it->second)) {
    ADD_FAILURE() << "no text " << key;
    return "<missing>";
  }
  return std::get<std::string>(it->second);
}

TEST(AnalyzeCommand, PrintsOneLinePerFileWithEveryField) {
  const CliRun run = analyze({fixture("id3v1-gbk.mp3"), fixture("dated.mp3"), fixture("vbr-xing-44k.mp3")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const auto objs = lines(run.out);
  ASSERT_EQ(objs.size(), 3u);
  for (const auto& o : objs) {
    for (const char* key :
         {"result", "validate", "probe", "openResult", "firstFrameOffset", "sampleRate", "bitRateScaled",
          "channels", "channelMode", "fileSize", "durationSeconds", "firstFrameBytes", "copyright",
          "original", "track", "genre", "vbrKind", "versionIndex", "layerIndex"})
      num(o, key);
    for (const char* key : {"path", "modifiedText", "title", "artist", "album", "comment", "year"})
      str(o, key);
    // 19 integer keys plus 7 text keys make 26, so this rejects any extra field.
    EXPECT_EQ(o.size(), 26u);
  }

  const Object& gbk = objs[0];
  EXPECT_EQ(str(gbk, "path"), fixture("id3v1-gbk.mp3"));
  EXPECT_EQ(num(gbk, "result"), 0);
  EXPECT_EQ(str(gbk, "title"), "中文标题");       // GBK bytes shown as UTF-8
  EXPECT_EQ(str(gbk, "artist"), "Tab\there \"q\"");
  EXPECT_EQ(str(gbk, "album"), "Ctl\x01" "end");
  EXPECT_EQ(str(gbk, "year"), "2001");
  EXPECT_EQ(num(gbk, "genre"), 12);
  EXPECT_EQ(num(gbk, "sampleRate"), 48000);
  // The stored value is the 192 rate times 1024, that is 196608.
  EXPECT_EQ(num(gbk, "bitRateScaled"), 192 * 1024);
  EXPECT_EQ(num(gbk, "fileSize"), static_cast<long long>(std::filesystem::file_size(fixture("id3v1-gbk.mp3"))));

  EXPECT_EQ(str(objs[1], "modifiedText"), "2024-01-05 13:04:59");
  EXPECT_EQ(num(objs[1], "firstFrameBytes"), 576);

  const Object& vbr = objs[2];
  EXPECT_EQ(num(vbr, "vbrKind"), 2);
  EXPECT_EQ(num(vbr, "openResult"), 0);
  EXPECT_EQ(num(vbr, "genre"), 12);
  EXPECT_EQ(str(vbr, "title"), "");
}

TEST(AnalyzeCommand, RawOutputEscapesControlCharacters) {
  const CliRun run = analyze({fixture("id3v1-gbk.mp3")});
  EXPECT_NE(run.out.find(R"("artist":"Tab\there \"q\"")"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(R"("album":"Ctl\u0001end")"), std::string::npos) << run.out;
}

// Failing files still print a line: -1 for a missing file with probe -1, -2 for a non-MP3 file
// with validate and openResult -2 and empty fields, -3 for a reserved version. One failure among
// successes makes the exit code 1.
TEST(AnalyzeCommand, AnyFailureGivesExitOneAndStillPrintsTheLine) {
  const CliRun run = analyze({fixture("plain48-192.mp3"), fixture("not-mp3.mp3"), fixture("missing.mp3"),
                           fixture("reserved-version.mp3"), fixture("id3v2-8000.mp3")});
  EXPECT_EQ(run.exitCode, 1);
  const auto objs = lines(run.out);
  ASSERT_EQ(objs.size(), 5u);
  EXPECT_EQ(num(objs[0], "result"), 0);
  EXPECT_EQ(num(objs[1], "result"), -2);
  EXPECT_EQ(num(objs[1], "validate"), -2);
  EXPECT_EQ(num(objs[1], "openResult"), -2);
  EXPECT_EQ(num(objs[1], "sampleRate"), 0);
  EXPECT_EQ(str(objs[1], "title"), "");
  EXPECT_EQ(num(objs[2], "result"), -1);
  EXPECT_EQ(num(objs[2], "probe"), -1);
  EXPECT_EQ(num(objs[3], "result"), -3);
  EXPECT_EQ(num(objs[3], "openResult"), -3);
  EXPECT_EQ(num(objs[4], "result"), 0);
  // A file whose first frame starts 8000 bytes in still succeeds.
  EXPECT_EQ(num(objs[4], "firstFrameOffset"), 8000);
}

// With no file the command exits 2, prints nothing to stdout and writes the usage line to stderr.
TEST(AnalyzeCommand, NoFilesIsAUsageError) {
  const CliRun run = analyze({});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.out.empty());
  EXPECT_NE(run.err.find("usage: repetora-cli analyze FILE"), std::string::npos) << run.err;
}

}  // namespace
