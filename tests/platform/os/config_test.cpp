// The component's configuration file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/config.h"
#include "support/config_file.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

// Writes small configuration texts through ConfigFile and reads them back with os::config_value.
// The lookup takes only a key, so the ConfigFile made or written last decides what it sees. A key
// counts only inside the [brenmoor254] section, and a missing value differs from an empty one.
TEST(Config, MissingOrEmptyConfigurationHasNoValues) {
  TempDir dir;
  for (std::optional<std::string> content :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("[other]\nCipherKey=x\n"),
        std::optional<std::string>("CipherKey=outside any section\n")}) {
    ConfigFile config(dir, content);
    for (auto key : {u"CipherKey", u"IniFolder", u"Registry"}) EXPECT_FALSE(os::config_value(key)) << u8(key);
  }
}

TEST(Config, ReadsTheSectionIgnoringCase) {
  TempDir dir;
  // The text opens with a UTF-8 byte order mark and a comment line, which must not hide the
  // section. Blanks around a value are dropped, those inside it stay.
  ConfigFile config(dir, std::string("\xEF\xBB\xBF; the component's settings\r\n[Brenmoor254]\r\n"
                                     "cipherkey =  K\xC3\xA9y with blanks  \r\nIniFolder=/srv/ini\r\nRegistry=\r\n"));
  EXPECT_EQ(os::config_value(u"CipherKey"), u"K\u00E9y with blanks");
  EXPECT_EQ(os::config_value(u"INIFOLDER"), u"/srv/ini");
  EXPECT_EQ(os::config_value(u"Registry"), u"");  // present but empty
  EXPECT_FALSE(os::config_value(u"Other"));
}

TEST(Config, ChangesTakeEffectAtOnce) {
  TempDir dir;
  ConfigFile config(dir, std::string("[brenmoor254]\nCipherKey=first\n"));
  EXPECT_EQ(os::config_value(u"CipherKey"), u"first");
  config.write("[brenmoor254]\nCipherKey=second\n");
  EXPECT_EQ(os::config_value(u"CipherKey"), u"second");
  TempDir other;
  ConfigFile elsewhere(other, std::string("[brenmoor254]\nCipherKey=third\n"));
  EXPECT_EQ(os::config_value(u"CipherKey"), u"third");
}

TEST(Config, DefaultPath) {
  TempDir dir;
  ConfigFile config(dir, std::nullopt);
  // With the variable unset the path falls back to the fixed default; once set, it is used as
  // given.
  unsetenv("BRENMOOR254_CONFIG");
  EXPECT_EQ(os::config_path(), u"/etc/brenmoor254.conf");
  setenv("BRENMOOR254_CONFIG", "/tmp/x.conf", 1);
  EXPECT_EQ(os::config_path(), u"/tmp/x.conf");
}

}  // namespace
}  // namespace brenmoor254::testing
