// Site settings and label texts: the caches, the database fallback, the type codes and the
// label-editing mode.
#include <gtest/gtest.h>

#include "frame/general.h"
#include "platform/automation/collections.h"
#include "support/fixtures.h"

namespace brenmoor254::testing {
namespace {

using namespace frame;
using automation::VarType;
namespace errnum = automation::errnum;

// A cache dictionary that counts the keys it is asked for.
class CountingCache final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;
  int32_t Count() { return static_cast<int32_t>(d.count()); }
  bool Exists(const Variant& k) {
    ++asked;
    return d.exists(to_string(k));
  }
  Variant Item(const Variant& k) { return d.item(to_string(k)); }
  automation::OrderedDict d;
  int asked = 0;
};
BRENMOOR254_CLASS_INFO(CountingCache, automation::ClassBuilder<CountingCache>(u"CountingCache")
                                          .get(u"Count", &CountingCache::Count)
                                          .method(u"Exists", &CountingCache::Exists, {u"key"})
                                          .get(u"Item", &CountingCache::Item, {u"key"})
                                          .build())

class Settings : public DatabaseTest {
 protected:
  void setting(const std::u16string& key, const std::u16string& value) {
    exec(u"INSERT INTO web_config (global_config, setting) VALUES ('" + key + u"', '" + value + u"')");
  }
  void label(const std::u16string& area, const std::u16string& lbl, int text_id, const std::u16string& value) {
    exec(u"INSERT INTO web_text (web_text_area, web_text_label, text_id, web_text) VALUES ('" + area + u"', '" + lbl +
         u"', " + text::decimal(text_id) + u", '" + value + u"')");
  }
};

TEST_F(Settings, TypeCodesConvertWhatWasFound) {
  setting(u"n", u"12.5");
  setting(u"b", u"true");
  setting(u"d", u"05/03/2024");
  setting(u"t", u"  spaced  ");
  EXPECT_EQ(GetSetting(u"n", 1).as_int16(), 12);
  EXPECT_TRUE(GetSetting(u"b", 4).as_bool());
  EXPECT_EQ(to_string(GetSetting(u"d", 2)), u"05/03/2024");
  EXPECT_EQ(to_string(GetSetting(u"t", 3)), u"spaced");
  EXPECT_EQ(to_string(GetSetting(u"t", 9)), u"spaced");
  EXPECT_EQ(error_number([] { GetSetting(u"t", 1); }), errnum::TypeMismatch);
  EXPECT_EQ(error_number([] { GetSetting(u"t", 4); }), errnum::TypeMismatch);
}

TEST_F(Settings, AMissingKeyGivesTheEmptyValueOfItsType) {
  EXPECT_EQ(GetSetting(u"none", 1).type(), VarType::Integer);
  EXPECT_EQ(GetSetting(u"none", 1).as_int16(), 0);
  EXPECT_EQ(GetSetting(u"none", 2).as_date().serial, 0.0);
  EXPECT_EQ(GetSetting(u"none", 3).as_string(), u"");
  EXPECT_FALSE(GetSetting(u"none", 4).as_bool());
  Variant other = GetSetting(u"none", 0);
  ASSERT_EQ(other.type(), VarType::Boolean);
  EXPECT_FALSE(other.as_bool());
}

TEST_F(Settings, TheCacheIsReadFirstAndAnEmptyCacheIsNeverAsked) {
  setting(u"globalTeleUpd", u"1");
  auto cache = std::make_shared<CountingCache>();
  context().web_config_cache = cache;
  EXPECT_EQ(GetSetting(u"globalTeleUpd", 1).as_int16(), 1);  // empty cache: database
  EXPECT_EQ(cache->asked, 0);

  cache->d.add(u"globalEmailUpd", Variant(u"7"));
  cache->d.add(u"globalNull", Variant::null());
  EXPECT_EQ(GetSetting(u"globalEmailUpd", 1).as_int16(), 7);  // no such row: from the cache
  EXPECT_EQ(GetSetting(u"globalTeleUpd", 1).as_int16(), 1);   // cache lacks it: database
  EXPECT_EQ(GetSetting(u"globalNull", 3).as_string(), u"");
  EXPECT_EQ(error_number([] { GetSetting(u"globalNull", 1); }), errnum::TypeMismatch);
  EXPECT_EQ(cache->asked, 4);
}

TEST_F(Settings, LabelsFromCacheDatabaseOrDefault) {
  context().text_id = 2;
  label(u"General", u"Email", 2, u"E-mail address:");
  label(u"General", u"Blank", 2, u"[/BLANK]");
  label(u"General", u"Empty", 2, u"");
  label(u"General", u"Other", 1, u"wrong text id");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Email", u"Email:")), u"E-mail address:");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Blank", u"Default")), u"");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Empty", u"Default")), u"Default");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Other", u"Default")), u"Default");

  ObjectRef cache = create(u"HalvaneDCT.Dictionary");
  call(cache, u"Add", u"GeneralTown2", u"Town (cached):");
  context().show_text_cache = cache;
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Town", u"Town:")), u"Town (cached):");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Email", u"Email:")), u"E-mail address:");
}

TEST_F(Settings, TheLabelEditingModeShowsKeysAndRegistersMissingLabels) {
  context().text_id = 1;
  setting(u"globalShowLabel", u"True");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Email", u"Email:")), u"(General/Email)Email:");
  EXPECT_EQ(rows(u"SELECT web_text_label, web_text_area, text_id, web_text FROM web_text"),
            (std::vector<std::vector<std::u16string>>{{u"Email", u"General", u"1", u"NULL"}}));
  GetLabelText(u"General", u"Email", u"Email:");
  GetLabelText(u"General", u"EMAIL", u"Email:");  // differs only in letter case: not again
  EXPECT_EQ(scalar(u"SELECT count(*) FROM web_text"), u"1");

  label(u"General", u"Greeting", 1, u"Dear [/VAR],");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Greeting", u"")),
            u"(General/Greeting)Dear <i>(var)</i><u>[/VAR]</u>,<br><b><i> VAR available</i></b>");
  label(u"General", u"Two", 1, u"[/VAR1] and [/VAR2]");
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Two", u"")),
            u"(General/Two)<i>(var1)</i><u>[/VAR1]</u> and <i>(var2)</i><u>[/VAR2]</u><br><b><i> VAR1 "
            u"available</i></b><br><b><i> VAR2 available</i></b>");
}

TEST_F(Settings, TheEditingModeCanBeLimitedToOneClient) {
  setting(u"globalShowLabel", u"1");
  setting(u"globalLabelsMyIPOnly", u"true");
  setting(u"globalLablesIPAddress", u" 10.0.0.7 ");
  context().remote_host_ip = u"10.0.0.8";
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Town", u"Town:")), u"Town:");
  context().remote_host_ip = u"10.0.0.7  ";
  EXPECT_EQ(to_string(GetLabelText(u"General", u"Town", u"Town:")), u"(General/Town)Town:");
}

}  // namespace
}  // namespace brenmoor254::testing
