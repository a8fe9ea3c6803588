// Suggested names as pages and servers send them, hostile ones included, against
// the name the file gets; the numbered names of a taken name; the download folder.

#include "host_rules/download_naming.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace corvan::host_rules {
namespace {

struct NameCase {
  std::string suggested;
  std::string expected;
};

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(CleanDownloadName, GivesEachSuggestedNameItsFileName) {
  const NameCase cases[] = {
      {"trades.csv", "trades.csv"},
      {"Kontoauszug März 2026.pdf", "Kontoauszug März 2026.pdf"},
      {"日本語の明細.csv", "日本語の明細.csv"},
      // Directory parts: only the last segment is kept, "\" separates as "/" does.
      {"../../../.bashrc", "bashrc"},
      {"../", "download"},
      {"reports/../trades.csv", "trades.csv"},
      {"/etc/passwd", "passwd"},
      {"/", "download"},
      {"..\\..\\evil.bat", "evil.bat"},
      {"C:\\Users\\me\\trades.csv", "trades.csv"},
      {"reports/..", "download"},
      // No hidden files, no "." or "..".
      {".bashrc", "bashrc"},
      {"...profile", "profile"},
      {". .ssh", "ssh"},
      {".", "download"},
      {"..", "download"},
      {"", "download"},
      {"   ", "download"},
      {"  trades.csv  ", "trades.csv"},
      {"trades.csv.", "trades.csv."},
      // Control characters, the C1 ones and the bidirectional ones included.
      {"trades\n2026.csv", "trades_2026.csv"},
      {"a\tb\rc\x01.csv", "a_b_c_.csv"},
      {"report\x1b[31m.csv", "report_[31m.csv"},
      {"del\x7f.csv", "del_.csv"},
      {"next\xC2\x85line.csv", "next_line.csv"},
      {"invoice\xE2\x80\xAE" "fdp.exe", "invoice_fdp.exe"},  // U+202E right-to-left override
      {"a\xE2\x81\xA6" "b\xE2\x80\x8F" ".txt", "a_b_.txt"},   // U+2066, U+200F
      {"line\xE2\x80\xA8" "break.txt", "line_break.txt"},     // U+2028
      {"\n.bashrc", "_.bashrc"},
      // Invalid UTF-8: each ill-formed sequence becomes U+FFFD.
      {"\xFF\xFEtrades.csv", kReplacement + kReplacement + "trades.csv"},
      {"caf\xC3.csv", "caf" + kReplacement + ".csv"},
      {"\xED\xA0\x80.csv", kReplacement + kReplacement + kReplacement + ".csv"},  // a surrogate
      {"\xC0\xAF.csv", kReplacement + kReplacement + ".csv"},                    // overlong "/"
      // At most 255 bytes, cut at a character boundary, the extension kept.
      {std::string(296, 'a') + ".csv", std::string(251, 'a') + ".csv"},
      {std::string(300, 'a'), std::string(255, 'a')},
      {std::string(255, 'a'), std::string(255, 'a')},
      {repeat("é", 150) + ".csv", repeat("é", 125) + ".csv"},
      {std::string(300, 'a') + ".tar.gz", std::string(248, 'a') + ".tar.gz"},
      // A "extension" too long to be one is cut like the rest.
      {std::string(250, 'a') + "." + std::string(40, 'b'),
       std::string(250, 'a') + "." + std::string(4, 'b')},
      // Replacements make a name longer; the limit counts the result.
      {std::string(100, '\xFF'), repeat(kReplacement, 85)},
  };
  for (const NameCase& c : cases) {
    const std::string name = clean_download_name(c.suggested);
    EXPECT_EQ(name, c.expected) << "suggested: " << c.suggested;
    EXPECT_LE(name.size(), kMaxFileNameBytes) << "suggested: " << c.suggested;
  }
}

struct ExtensionCase {
  std::string name;
  std::string extension;
};

TEST(DownloadNameExtension, IsTheLastShortDottedPart) {
  const ExtensionCase cases[] = {
      {"trades.csv", ".csv"},
      {"statement.2026-01.pdf", ".pdf"},
      {"archive.tar.gz", ".tar.gz"},
      {"ARCHIVE.TAR.XZ", ".TAR.XZ"},
      {"backup.tar.zst", ".tar.zst"},
      {"tar.gz", ".gz"},
      {"notes.gz", ".gz"},
      {"data.tar", ".tar"},
      {"README", ""},
      {"a.", ""},
      {"v1.2 report", ""},
      {"x." + std::string(17, 'e'), ""},
      {"x." + std::string(16, 'e'), "." + std::string(16, 'e')},
  };
  for (const ExtensionCase& c : cases) {
    EXPECT_EQ(download_name_extension(c.name), c.extension) << c.name;
  }
}

struct NumberedCase {
  std::string name;
  unsigned number;
  std::string expected;
};

TEST(NumberedDownloadName, PutsTheNumberBeforeTheExtension) {
  const std::string e_stem = repeat("é", 125);  // 250 bytes
  const NumberedCase cases[] = {
      {"trades.csv", 0, "trades.csv"},
      {"trades.csv", 1, "trades (1).csv"},
      {"trades.csv", 12, "trades (12).csv"},
      {"archive.tar.gz", 2, "archive (2).tar.gz"},
      {"README", 3, "README (3)"},
      {"a.", 1, "a. (1)"},
      {"v1.2 report", 1, "v1.2 report (1)"},
      // Within 255 bytes: the stem gives way, at a character boundary.
      {std::string(251, 'a') + ".csv", 1, std::string(247, 'a') + " (1).csv"},
      {std::string(255, 'a'), 12, std::string(250, 'a') + " (12)"},
      {e_stem + ".csv", 1, e_stem.substr(0, 246) + " (1).csv"},
      {e_stem + ".csv", 9999, e_stem.substr(0, 244) + " (9999).csv"},
  };
  for (const NumberedCase& c : cases) {
    const std::string name = numbered_download_name(c.name, c.number);
    EXPECT_EQ(name, c.expected) << c.name << " #" << c.number;
    EXPECT_LE(name.size(), kMaxFileNameBytes) << c.name << " #" << c.number;
  }
}

TEST(TaggedDownloadName, PutsTheTagBeforeTheExtension) {
  EXPECT_EQ(tagged_download_name("trades.csv", 0xa1b2c3d4), "trades (a1b2c3d4).csv");
  EXPECT_EQ(tagged_download_name("archive.tar.gz", 0x2a), "archive (0000002a).tar.gz");
  EXPECT_EQ(tagged_download_name("README", 0xffffffff), "README (ffffffff)");
  const std::string name = tagged_download_name(repeat("é", 125) + ".csv", 1);
  EXPECT_EQ(name, repeat("é", 120) + " (00000001).csv");
  EXPECT_LE(name.size(), kMaxFileNameBytes);
}

TEST(DownloadFileKind, KnowsOnlyTheProgramsOwnTemporaryFiles) {
  const std::string long_temporary = temporary_download_name(repeat("日", 85), 7);
  const struct {
    std::string name;
    DownloadFileKind kind;
  } cases[] = {
      {temporary_download_name("trades.csv", 0xdeadbeef), DownloadFileKind::temporary},
      {temporary_download_name("a", 0), DownloadFileKind::temporary},
      {long_temporary, DownloadFileKind::temporary},
      {long_temporary + ".wkdownload", DownloadFileKind::intermediate},
      {".trades.csv.deadbeef.part.wkdownload", DownloadFileKind::intermediate},
      {".Kontoauszug März.pdf.0000002a.part", DownloadFileKind::temporary},
      // A user's files, and other programs' partial files.
      {"trades.csv", DownloadFileKind::other},
      {"movie.part", DownloadFileKind::other},
      {".movie.part", DownloadFileKind::other},
      {"trades.csv.deadbeef.part", DownloadFileKind::other},    // not hidden
      {".trades.csv.DEADBEEF.part", DownloadFileKind::other},   // upper-case digits
      {".trades.csv.deadbee.part", DownloadFileKind::other},    // 7 digits
      {".trades.csv-deadbeef.part", DownloadFileKind::other},
      {".trades.csv.deadbeeg.part", DownloadFileKind::other},
      {"..trades.csv.deadbeef.part", DownloadFileKind::other},  // no clean name starts with a dot
      {". trades.csv.deadbeef.part", DownloadFileKind::other},  // ... or a space
      {"..deadbeef.part", DownloadFileKind::other},             // no name at all
      {".trades.csv.deadbeef.part.old", DownloadFileKind::other},
      {".trades.csv.deadbeef.part.wkdownload.wkdownload", DownloadFileKind::other},
      {"video.mkv.wkdownload", DownloadFileKind::other},         // the engine's, for another program
      {".wkdownload", DownloadFileKind::other},
      {"", DownloadFileKind::other},
  };
  for (const auto& c : cases) EXPECT_EQ(download_file_kind(c.name), c.kind) << c.name;
}

TEST(TemporaryDownloadName, IsHiddenAndLeavesRoomForTheEnginesSuffix) {
  EXPECT_EQ(temporary_download_name("trades.csv", 0x2a), ".trades.csv.0000002a.part");
  EXPECT_EQ(temporary_download_name("trades.csv", 0xdeadbeef), ".trades.csv.deadbeef.part");
  const std::string long_name = repeat("日", 85);  // 255 bytes
  const std::string temporary = temporary_download_name(long_name, 1);
  EXPECT_EQ(temporary, "." + long_name.substr(0, 198) + ".00000001.part");
  // The engine writes beside it under the name with ".wkdownload" added.
  EXPECT_LE(temporary.size() + kEngineIntermediateSuffix.size(), kMaxFileNameBytes);
}

TEST(CutAtCharacterBoundary, NeverSplitsACharacter) {
  EXPECT_EQ(cut_at_character_boundary("trades", 10), "trades");
  EXPECT_EQ(cut_at_character_boundary("trades", 3), "tra");
  EXPECT_EQ(cut_at_character_boundary("aé", 2), "a");     // é is 2 bytes
  EXPECT_EQ(cut_at_character_boundary("a日", 3), "a");     // 日 is 3 bytes
  EXPECT_EQ(cut_at_character_boundary("a日", 4), "a日");
  EXPECT_EQ(cut_at_character_boundary("😀x", 3), "");      // a 4-byte character
  EXPECT_EQ(cut_at_character_boundary("", 0), "");
}

struct FolderCase {
  const char* special;
  std::string home;
  std::optional<std::string> expected;
};

TEST(ChooseDownloadFolder, TakesTheXdgFolderElseDownloadsInTheHome) {
  const FolderCase cases[] = {
      {"/home/ann/Exports", "/home/ann", "/home/ann/Exports"},
      {"/data/downloads", "/home/ann", "/data/downloads"},
      {nullptr, "/home/ann", "/home/ann/Downloads"},
      {nullptr, "/home/ann/", "/home/ann/Downloads"},
      // A folder turned off in user-dirs.dirs is the home itself: none set.
      {"/home/ann", "/home/ann", "/home/ann/Downloads"},
      {"/home/ann/", "/home/ann", "/home/ann/Downloads"},
      {"/home//ann/./", "/home/ann/", "/home/ann/Downloads"},
      {"", "/home/ann", "/home/ann/Downloads"},
      {"Downloads", "/home/ann", "/home/ann/Downloads"},
      {"/data/downloads", "", "/data/downloads"},
      {nullptr, "", std::nullopt},
      {nullptr, "home/ann", std::nullopt},
  };
  for (const FolderCase& c : cases) {
    EXPECT_EQ(choose_download_folder(c.special, c.home), c.expected)
        << (c.special ? c.special : "(none)") << " in " << c.home;
  }
}

}  // namespace
}  // namespace corvan::host_rules
