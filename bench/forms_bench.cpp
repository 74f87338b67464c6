// BuildAddress as the edit page calls it: with every label and setting it asks for in the page's
// caches (among 5,000 other labels, as a site's cache holds), and with the caches the sample
// database gives (its web_config and web_text rows, so most labels are missing and queried). Run
// without arguments for the side-by-side measures; with --benchmark_... flags for the Google
// Benchmark registrations.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>

#include "frame/classes.h"
#include "frame/thread_context.h"
#include "platform/automation/collections.h"
#include "platform/db/client.h"
#include "platform/text/text.h"
#include "bench_database.h"
#include "side_by_side.h"

using namespace brenmoor254;
using automation::ObjectRef;
using automation::Variant;

namespace {

// A cache that is loaded but has nothing: it remembers every key it was asked for.
class AskedKeys final : public automation::Object {
 public:
  const automation::ClassInfo& class_info() const override;
  int32_t Count() { return 1; }
  bool Exists(const Variant& key) {
    keys.insert(automation::to_string(key));
    return false;
  }
  Variant Item(const Variant&) { return Variant(); }
  std::set<std::u16string> keys;
};

BRENMOOR254_CLASS_INFO(AskedKeys, automation::ClassBuilder<AskedKeys>(u"AskedKeys")
                                      .get(u"Count", &AskedKeys::Count)
                                      .method(u"Exists", &AskedKeys::Exists, {u"key"})
                                      .get(u"Item", &AskedKeys::Item, {u"key"})
                                      .build())

std::vector<Variant> build_address_args() {
  // Every row but the country drop-down, two fields mandatory, values with characters to encode.
  return {Variant(int16_t{3068}), Variant(int16_t{64 + 512}), Variant(u"Smith & Sons"), Variant(u""),
          Variant(u"12 High Street"), Variant(u"Flat \"B\""), Variant(u""), Variant(u"Leeds"), Variant(u"West Yorkshire"),
          Variant(u"LS1 1AA"), Variant(u"United Kingdom"), Variant(u"1"), Variant(30), Variant(u""), Variant(u"Y"),
          Variant(true), Variant(u"INDIVIDUAL"), Variant(1), Variant(0), Variant(u"frm"), Variant(u"Café <b>"),
          Variant(u"")};
}

ObjectRef dictionary() { return frame::create_object(u"HalvaneDCT.Dictionary"); }

void add(const ObjectRef& d, const std::u16string& key, const std::u16string& value) {
  std::vector<Variant> args{Variant(key), Variant(value)};
  d->invoke(u"Add", args);
}

// An edit page: hands its caches to the thread context (which every object of the thread reads)
// and builds the form.
struct Page {
  ObjectRef a = frame::create_object(u"brenmoor254.address");
  ObjectRef labels, settings;
  void caches(const ObjectRef& l, const ObjectRef& s) {
    labels = l;
    settings = s;
  }
  std::u16string build() {
    if (labels) a->call(u"appDictShowText", labels);
    if (settings) a->call(u"appDictWebConfig", settings);
    std::vector<Variant> args = build_address_args();
    return automation::to_string(a->invoke(u"BuildAddress", args));
  }
};

// The value a setting gets in the full caches: the address finder on, the display name editable.
std::u16string setting_value(const std::u16string& key) {
  if (key == u"globalEnablePaf") return u"True";
  if (key == u"globalShowLabel" || key == u"globalLabelsMyIPOnly") return u"False";
  if (key == u"globalDisplayAsReadOnly") return u"1";
  return u"0";
}

// The caches a site would fill from the sample database: every web_config and web_text row.
void sample_caches(Page& page, const std::u16string& cs) {
  auto labels = dictionary(), settings = dictionary();
  auto conn = db::open(cs);
  for (auto rows = conn->execute(u"SELECT global_config, setting FROM web_config"); !rows->eof(); rows->move_next())
    add(settings, automation::to_string(rows->value(std::size_t{0})),
        automation::to_text_or_empty(rows->value(std::size_t{1})));
  for (auto rows = conn->execute(u"SELECT web_text_area, web_text_label, text_id, web_text FROM web_text");
       !rows->eof(); rows->move_next())
    add(labels,
        automation::to_string(rows->value(std::size_t{0})) + automation::to_string(rows->value(std::size_t{1})) +
            automation::to_string(rows->value(std::size_t{2})),
        automation::to_text_or_empty(rows->value(std::size_t{3})));
  page.caches(labels, settings);
}

void measures() {
  bench::BenchDatabase db("forms-bench", true);
  frame::context().connection_string = db.cs;
  frame::context().text_id = 1;
  Page page;

  // Which keys the call asks the caches for (the address finder on, so its labels are asked too).
  auto asked_labels = std::make_shared<AskedKeys>();
  auto asked_settings = std::make_shared<AskedKeys>();
  {
    auto paf = dictionary();
    add(paf, u"globalEnablePaf", u"True");
    page.caches(asked_labels, paf);
    page.build();
    page.caches(asked_labels, asked_settings);
    page.build();
  }

  auto full_labels = dictionary(), full_settings = dictionary(), own_labels = dictionary(), own_settings = dictionary();
  for (int i = 0; i < 5000; ++i) add(full_labels, std::u16string(u"GeneralLabel") + text::decimal(i) + u"1", u"Other label");
  for (const auto& k : asked_labels->keys) {
    add(full_labels, k, u"Label " + k + u":");
    add(own_labels, k, u"Label " + k + u":");
  }
  for (const auto& k : asked_settings->keys) {
    add(full_settings, k, setting_value(k));
    add(own_settings, k, setting_value(k));
  }

  Page own;
  own.caches(own_labels, own_settings);
  page.caches(full_labels, full_settings);
  own.build();  // an object's first form also carries the address finder's script reference
  if (page.build() != own.build()) std::fprintf(stderr, "forms_bench: the two pages built different forms\n");
  auto m = bench::side_by_side(bench::timed([&] { bench::keep(page.build()); }),
                               bench::timed([&] { bench::keep(own.build()); }));
  bench::report("BuildAddress with every label and setting it asks for in the page's caches (" +
                    std::to_string(asked_labels->keys.size()) + " labels among 5,000 others)",
                "5,000-entry caches", m.a * 1e6, "caches of only its own entries", m.b * 1e6, "us",
                bench::a_below(10));

  Page sample;
  sample_caches(sample, db.cs);
  auto s = bench::side_by_side(bench::timed([&] { bench::keep(sample.build()); }),
                               bench::timed([&] { bench::keep(page.build()); }));
  bench::report("BuildAddress with the sample database's caches (most labels missing, so queried)",
                "sample caches", s.a * 1e6, "every label cached (5,000-entry caches)", s.b * 1e6, "us",
                bench::a_below(40));
}

void BuildAddressCached(benchmark::State& state) {
  bench::BenchDatabase db("forms-bench", true);
  frame::context().connection_string = db.cs;
  Page page;
  auto labels = dictionary(), settings = dictionary();
  add(labels, u"GeneralUnused1", u"x");
  add(settings, u"globalShowLabel", u"False");
  page.caches(labels, settings);
  for (auto _ : state) benchmark::DoNotOptimize(page.build());
}
BENCHMARK(BuildAddressCached);

void BuildAddressSampleCaches(benchmark::State& state) {
  bench::BenchDatabase db("forms-bench", true);
  frame::context().connection_string = db.cs;
  frame::context().text_id = 1;
  Page page;
  sample_caches(page, db.cs);
  for (auto _ : state) benchmark::DoNotOptimize(page.build());
}
BENCHMARK(BuildAddressSampleCaches);

}  // namespace

BRENMOOR254_BENCH_MAIN(measures)
