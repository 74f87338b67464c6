/* The C interface, called from C as a page in another language calls it: objects created by
 * identifier, members called by name with variants by reference, against a fresh database.
 * Run one case by name (test_capi NAME); CTest runs each case as its own test. */
#define _POSIX_C_SOURCE 200809L
#include <brenmoor254/brenmoor254.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

/* ---- helpers ---- */

static brenmoor254_variant text(const char* s) {
  brenmoor254_variant v;
  brenmoor254_variant_init(&v);
  brenmoor254_variant_set_string(&v, s, strlen(s));
  return v;
}

static brenmoor254_variant long_value(int32_t n) {
  brenmoor254_variant v;
  brenmoor254_variant_init(&v);
  v.type = BRENMOOR254_LONG;
  v.value.int32 = n;
  return v;
}

static brenmoor254_variant boolean(int b) {
  brenmoor254_variant v;
  brenmoor254_variant_init(&v);
  v.type = BRENMOOR254_BOOLEAN;
  v.value.boolean = b ? -1 : 0;
  return v;
}

static int is_text(const brenmoor254_variant* v, const char* expected) {
  if (v->type != BRENMOOR254_STRING) {
    fprintf(stderr, "  not a String but type %d (expected \"%s\")\n", (int)v->type, expected);
    return 0;
  }
  if (v->value.string.length != strlen(expected) || memcmp(v->value.string.data, expected, strlen(expected)) != 0) {
    fprintf(stderr, "  \"%.*s\" where \"%s\" was expected\n", (int)v->value.string.length, v->value.string.data,
            expected);
    return 0;
  }
  return v->value.string.data[v->value.string.length] == '\0';
}

static void clear_all(brenmoor254_variant* v, size_t n) { brenmoor254_variant_clear_array(v, n); }

static brenmoor254_object create(const char* progid) {
  brenmoor254_object o = 0;
  brenmoor254_error e = {0, NULL, NULL};
  if (brenmoor254_create(progid, &o, &e) != 0) fprintf(stderr, "  cannot create %s: %s\n", progid, e.description);
  brenmoor254_error_clear(&e);
  return o;
}

/* Calls a method; returns the error number (0 on success). */
static int32_t call(brenmoor254_object o, const char* member, brenmoor254_variant* args, size_t n,
                    brenmoor254_variant* result) {
  brenmoor254_error e = {0, NULL, NULL};
  int32_t rc = brenmoor254_invoke(o, member, BRENMOOR254_METHOD, args, n, result, &e);
  brenmoor254_error_clear(&e);
  return rc;
}

/* A fresh embedded database with the sample data, in a folder of its own. */
struct database {
  char dir[64];
  char path[96];
  char connection[160];
};

static void database_open(struct database* db) {
  strcpy(db->dir, "/tmp/brenmoor254-capi-XXXXXX");
  if (!mkdtemp(db->dir)) {
    perror("mkdtemp");
    exit(2);
  }
  snprintf(db->path, sizeof db->path, "%s/site.db", db->dir);
  snprintf(db->connection, sizeof db->connection, "Driver=SQLite;Database=%s", db->path);
  brenmoor254_error e = {0, NULL, NULL};
  if (brenmoor254_create_database(db->path, 1, 0, &e) != 0) {
    fprintf(stderr, "cannot create the database: %s\n", e.description);
    exit(2);
  }
}

static void database_close(struct database* db) {
  static const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};
  char name[128];
  for (size_t i = 0; i < sizeof suffixes / sizeof *suffixes; ++i) {
    snprintf(name, sizeof name, "%s%s", db->path, suffixes[i]);
    unlink(name);
  }
  rmdir(db->dir);
}

/* Sets the calling thread's connection string through an address object, as a page does. */
static void set_connection(const char* connection) {
  brenmoor254_object a = create("brenmoor254.address");
  brenmoor254_variant arg = text(connection);
  CHECK(call(a, "Connection", &arg, 1, NULL) == 0);
  brenmoor254_variant_clear(&arg);
  brenmoor254_release(a);
}

/* ---- cases ---- */

static void case_create_by_identifier(void) {
  static const struct {
    const char* progid;
    int32_t number;
    const char* class_name;
  } cases[] = {
      {"brenmoor254.cMD5", 0, "cMD5"},
      {"BRENMOOR254.CMD5", 0, "cMD5"},
      {"brenmoor254.ReportPageInstance", 0, "ReportPageInstance"},
      {"HalvaneDCT.Dictionary", 0, NULL},
      {"brenmoor254.nothing", 429, NULL},
      {"", 429, NULL},
      {NULL, 5, NULL},
  };
  for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
    brenmoor254_object o = 77;
    brenmoor254_error e = {0, NULL, NULL};
    int32_t rc = brenmoor254_create(cases[i].progid, &o, &e);
    CHECK(rc == cases[i].number);
    if (rc == 0) {
      CHECK(o != 0);
      CHECK(e.description == NULL);
      if (cases[i].class_name) {
        brenmoor254_variant name;
        brenmoor254_variant_init(&name);
        CHECK(brenmoor254_class_name(o, &name, NULL) == 0);
        CHECK(is_text(&name, cases[i].class_name));
        brenmoor254_variant_clear(&name);
      }
    } else {
      CHECK(o == 0);
      CHECK(e.number == rc);
      CHECK(e.description != NULL && e.description[0] != '\0');
      CHECK(e.source != NULL);
      if (cases[i].progid && rc == 429) CHECK(strstr(e.description, cases[i].progid) != NULL);
    }
    brenmoor254_error_clear(&e);
    CHECK(e.description == NULL && e.source == NULL && e.number == 0);
    brenmoor254_release(o);
  }
  CHECK(brenmoor254_create("brenmoor254.cMD5", NULL, NULL) == 5);
  CHECK(strncmp(brenmoor254_version(), "1.", 2) == 0);
}

static void case_method_results(void) {
  brenmoor254_object md5 = create("brenmoor254.cMD5");
  brenmoor254_object helper = create("brenmoor254.Helper");
  brenmoor254_variant arg = text("abc"), result;
  brenmoor254_variant_init(&result);
  CHECK(call(md5, "md5", &arg, 1, &result) == 0);
  CHECK(is_text(&result, "900150983cd24fb0d6963f7d28e17f72"));
  /* Any letter case finds the member; the result variant is cleared before it is filled again. */
  brenmoor254_variant_clear(&arg);
  arg = text("O'Brien");
  CHECK(call(helper, "RETURNsqlFRIENDLYstring", &arg, 1, &result) == 0);
  CHECK(is_text(&result, "O''Brien"));
  CHECK(is_text(&arg, "O'Brien"));
  /* A member without a result gives Empty; a NULL result is allowed. */
  CHECK(call(md5, "md5", &arg, 1, NULL) == 0);
  brenmoor254_variant_clear(&arg);
  brenmoor254_variant_clear(&result);
  brenmoor254_release(md5);
  brenmoor254_release(helper);
}

static void case_by_reference_write_back(void) {
  brenmoor254_object a = create("brenmoor254.address");
  brenmoor254_object enc = create("brenmoor254.Encoder");
  brenmoor254_variant result;
  brenmoor254_variant_init(&result);

  /* GetFirstWord rewrites its argument to the first word. */
  brenmoor254_variant word = text("John Paul");
  CHECK(call(a, "GetFirstWord", &word, 1, &result) == 0);
  CHECK(is_text(&result, "John"));
  CHECK(is_text(&word, "John"));

  /* fGetKeyMod lengthens its key argument: a Long stays a Long, the text grows. */
  brenmoor254_variant args[2] = {long_value(5), text("ab")};
  CHECK(call(enc, "fGetKeyMod", args, 2, &result) == 0);
  CHECK(is_text(&result, "97"));
  CHECK(args[0].type == BRENMOOR254_LONG && args[0].value.int32 == 5);
  CHECK(is_text(&args[1], "abababab"));

  /* A by-value parameter is not written back: the position given as text stays text. */
  brenmoor254_variant_clear(&args[0]);
  args[0] = text("7");
  CHECK(call(enc, "fGetKeyMod", args, 2, &result) == 0);
  CHECK(is_text(&result, "97"));
  CHECK(is_text(&args[0], "7"));

  /* modCode writes a number back into a variant parameter that held text. */
  brenmoor254_object codes = create("brenmoor254.Codes");
  brenmoor254_variant code = text("7");
  CHECK(call(codes, "modCode", &code, 1, &result) == 0);
  CHECK(is_text(&result, "("));
  CHECK(code.type == BRENMOOR254_LONG && code.value.int32 == 40);
  brenmoor254_variant_clear(&code);
  brenmoor254_release(codes);

  clear_all(args, 2);
  brenmoor254_variant_clear(&word);
  brenmoor254_variant_clear(&result);
  brenmoor254_release(a);
  brenmoor254_release(enc);
}

static void case_failures_have_usual_numbers(void) {
  brenmoor254_object md5 = create("brenmoor254.cMD5");
  brenmoor254_object a = create("brenmoor254.address");
  brenmoor254_object released = create("brenmoor254.cMD5");
  brenmoor254_release(released);

  brenmoor254_variant none[1], one[1], two[2], bad_tag[1], no_bytes[1], mismatch[1];
  brenmoor254_variant_init(&none[0]);
  one[0] = text("abc");
  two[0] = text("abc");
  two[1] = text("def");
  brenmoor254_variant_init(&bad_tag[0]);
  bad_tag[0].type = 99;
  brenmoor254_variant_init(&no_bytes[0]);
  no_bytes[0].type = BRENMOOR254_STRING;
  no_bytes[0].value.string.length = 4;
  mismatch[0] = text("abc");

  static const char* const hostile_name = "md5\"'<>";
  const struct {
    const char* label;
    brenmoor254_object obj;
    const char* member;
    int32_t kind;
    brenmoor254_variant* args;
    size_t count;
    int32_t number;
  } cases[] = {
      {"unknown member", md5, "sha1", BRENMOOR254_METHOD, one, 1, 438},
      {"hostile member name", md5, hostile_name, BRENMOOR254_METHOD, one, 1, 438},
      {"too few arguments", md5, "md5", BRENMOOR254_METHOD, none, 0, 450},
      {"too many arguments", md5, "md5", BRENMOOR254_METHOD, two, 2, 450},
      {"unknown type tag", md5, "md5", BRENMOOR254_METHOD, bad_tag, 1, 13},
      {"text without bytes", md5, "md5", BRENMOOR254_METHOD, no_bytes, 1, 5},
      {"text for a number", a, "TextID", BRENMOOR254_METHOD, mismatch, 1, 13},
      {"no member name", md5, NULL, BRENMOOR254_METHOD, one, 1, 5},
      {"unknown call kind", md5, "md5", 3, one, 1, 5},
      {"no argument array", md5, "md5", BRENMOOR254_METHOD, NULL, 1, 5},
      {"handle 0", 0, "md5", BRENMOOR254_METHOD, one, 1, 91},
      {"released handle", released, "md5", BRENMOOR254_METHOD, one, 1, 91},
      {"made-up handle", (brenmoor254_object)0x1234567800000001ull, "md5", BRENMOOR254_METHOD, one, 1, 91},
      {"put of two values", a, "LastSql", BRENMOOR254_PROPERTY_PUT, two, 2, 450},
      {"put of a method", a, "GetInitials", BRENMOOR254_PROPERTY_PUT, one, 1, 438},
  };
  for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
    brenmoor254_error e = {0, NULL, NULL};
    brenmoor254_variant result = text("kept on failure");
    int32_t rc = brenmoor254_invoke(cases[i].obj, cases[i].member, cases[i].kind, cases[i].args, cases[i].count,
                                    &result, &e);
    if (rc != cases[i].number) fprintf(stderr, "  %s: %d\n", cases[i].label, (int)rc);
    CHECK(rc == cases[i].number);
    if (rc != 0) {
      CHECK(e.number == rc);
      CHECK(e.description != NULL && e.source != NULL);
      CHECK(is_text(&result, "kept on failure"));
    }
    brenmoor254_error_clear(&e);
    brenmoor254_variant_clear(&result);
  }
  /* An overflow is the conversion's failure: a Long of 40000 where a 16-bit number is expected. */
  brenmoor254_object enc = create("brenmoor254.Encoder");
  brenmoor254_variant key_mod[2] = {long_value(40000), text("ab")};
  CHECK(call(enc, "fGetKeyMod", key_mod, 2, NULL) == 6);
  /* The arguments are left as they were when the conversion fails. */
  CHECK(key_mod[0].type == BRENMOOR254_LONG && key_mod[0].value.int32 == 40000);
  CHECK(is_text(&key_mod[1], "ab"));
  clear_all(key_mod, 2);
  brenmoor254_release(enc);

  clear_all(one, 1);
  clear_all(two, 2);
  clear_all(mismatch, 1);
  brenmoor254_release(md5);
  brenmoor254_release(a);
}

/* A member name in any letter case finds the member; names of the lengths around the widening
 * buffer, and names outside ASCII, are looked up whole and named whole in the error. Eight and nine
 * arguments (around the arguments kept on the stack) reach the member's count check and come back
 * as they were. */
static void case_member_names_and_argument_counts(void) {
  brenmoor254_object md5 = create("brenmoor254.cMD5");
  brenmoor254_variant arg = text("abc"), want, got;
  brenmoor254_variant_init(&want);
  brenmoor254_variant_init(&got);
  CHECK(call(md5, "md5", &arg, 1, &want) == 0 && want.type == BRENMOOR254_STRING);
  const char* const spellings[] = {"MD5", "Md5", "mD5"};
  for (size_t i = 0; i < sizeof spellings / sizeof *spellings; ++i) {
    CHECK(call(md5, spellings[i], &arg, 1, &got) == 0);
    CHECK(want.type == BRENMOOR254_STRING && is_text(&got, want.value.string.data));
  }

  char name[301];
  const size_t lengths[] = {3, 63, 64, 65, 300};
  for (size_t i = 0; i < sizeof lengths / sizeof *lengths; ++i) {
    /* "md5" followed by letters: never a member but for the length 3 */
    memset(name, 'x', lengths[i]);
    memcpy(name, "md5", 3);
    name[lengths[i]] = '\0';
    brenmoor254_error e = {0, NULL, NULL};
    const int32_t rc = brenmoor254_invoke(md5, name, BRENMOOR254_METHOD, &arg, 1, &got, &e);
    if (lengths[i] == 3) {
      CHECK(rc == 0 && want.type == BRENMOOR254_STRING && is_text(&got, want.value.string.data));
    } else {
      CHECK(rc == 438);
      CHECK(e.description != NULL && strstr(e.description, name) != NULL);
    }
    brenmoor254_error_clear(&e);
  }
  /* non-ASCII: "md5" and an e with acute accent, in UTF-8; and a name that is one byte past the
   * buffer's length before its non-ASCII character */
  const char* const outside[] = {"md5\xc3\xa9", "\xc3\xa9md5"};
  for (size_t i = 0; i < 2; ++i) {
    brenmoor254_error e = {0, NULL, NULL};
    CHECK(brenmoor254_invoke(md5, outside[i], BRENMOOR254_METHOD, &arg, 1, &got, &e) == 438);
    CHECK(e.description != NULL && strstr(e.description, outside[i]) != NULL);
    brenmoor254_error_clear(&e);
  }
  memset(name, 'y', 64);
  memcpy(name + 64, "\xc3\xa9", 3);
  {
    brenmoor254_error e = {0, NULL, NULL};
    CHECK(brenmoor254_invoke(md5, name, BRENMOOR254_METHOD, &arg, 1, &got, &e) == 438);
    CHECK(e.description != NULL && strstr(e.description, name) != NULL);
    brenmoor254_error_clear(&e);
  }

  for (size_t count = 8; count <= 9; ++count) {
    brenmoor254_variant many[9];
    for (size_t i = 0; i < count; ++i) many[i] = long_value((int32_t)i);
    CHECK(call(md5, "md5", many, count, &got) == 450);
    for (size_t i = 0; i < count; ++i) CHECK(many[i].type == BRENMOOR254_LONG && many[i].value.int32 == (int32_t)i);
    clear_all(many, count);
  }
  brenmoor254_variant_clear(&arg);
  brenmoor254_variant_clear(&want);
  brenmoor254_variant_clear(&got);
  brenmoor254_release(md5);
}

static void case_properties(void) {
  brenmoor254_object a = create("brenmoor254.address");
  brenmoor254_variant value = text("SELECT 1"), result;
  brenmoor254_variant_init(&result);
  brenmoor254_error e = {0, NULL, NULL};
  CHECK(brenmoor254_invoke(a, "lastsql", BRENMOOR254_PROPERTY_PUT, &value, 1, &result, &e) == 0);
  CHECK(result.type == BRENMOOR254_EMPTY);
  CHECK(brenmoor254_invoke(a, "LastSql", BRENMOOR254_PROPERTY_GET, NULL, 0, &result, &e) == 0);
  CHECK(is_text(&result, "SELECT 1"));
  /* A method without arguments reads like a property, as late binding allows. */
  brenmoor254_object order = create("brenmoor254.orderNumber");
  CHECK(brenmoor254_invoke(order, "GetOrderId", BRENMOOR254_PROPERTY_GET, NULL, 0, &result, &e) == 0);
  CHECK(result.type == BRENMOOR254_STRING && result.value.string.length > 5);

  const struct {
    brenmoor254_object obj;
    const char* member;
    int32_t kinds;
  } kinds[] = {
      {a, "LastSql", BRENMOOR254_PROPERTY_GET | BRENMOOR254_PROPERTY_PUT},
      {a, "LASTERROR", BRENMOOR254_PROPERTY_GET | BRENMOOR254_PROPERTY_PUT},
      {a, "Connection", BRENMOOR254_METHOD},
      {a, "no such member", 0},
      {order, "GetOrderId", BRENMOOR254_METHOD},
  };
  for (size_t i = 0; i < sizeof kinds / sizeof *kinds; ++i) {
    int32_t k = -1;
    CHECK(brenmoor254_member_kinds(kinds[i].obj, kinds[i].member, &k, &e) == 0);
    if (k != kinds[i].kinds) fprintf(stderr, "  %s: kinds %d\n", kinds[i].member, (int)k);
    CHECK(k == kinds[i].kinds);
  }
  brenmoor254_object set = create("brenmoor254.ReportParameterSet");
  int32_t k = 0;
  CHECK(brenmoor254_member_kinds(set, "ParameterCount", &k, &e) == 0 && k == BRENMOOR254_PROPERTY_GET);
  CHECK(brenmoor254_member_kinds(set, "Item", &k, &e) == 0 && (k & BRENMOOR254_METHOD));
  CHECK(brenmoor254_member_kinds(0, "Item", &k, &e) == 91 && k == 0);
  brenmoor254_error_clear(&e);
  brenmoor254_release(set);
  brenmoor254_variant_clear(&value);
  brenmoor254_variant_clear(&result);
  brenmoor254_release(order);
  brenmoor254_release(a);
}

/* Every type tag goes into the cache dictionary and comes out as the component holds it. */
static void case_variant_types_round_trip(void) {
  brenmoor254_object dict = create("HalvaneDCT.Dictionary");
  brenmoor254_object other = create("brenmoor254.cMD5");
  brenmoor254_variant in[11];
  for (size_t i = 0; i < 11; ++i) brenmoor254_variant_init(&in[i]);
  in[1].type = BRENMOOR254_NULL;
  in[2].type = BRENMOOR254_INTEGER, in[2].value.int16 = -32768;
  in[3].type = BRENMOOR254_LONG, in[3].value.int32 = 2147483647;
  in[4].type = BRENMOOR254_DOUBLE, in[4].value.dbl = -0.125;
  in[5].type = BRENMOOR254_CURRENCY, in[5].value.currency = 123456; /* 12.3456 */
  in[6].type = BRENMOOR254_DATE, in[6].value.date = 45000.75;
  in[7] = text("Mo\xc3\xabl");
  brenmoor254_variant_set_object(&in[8], other);
  in[9] = boolean(1);
  in[10].type = BRENMOOR254_BYTE, in[10].value.byte = 255;

  const int32_t expected_type[11] = {BRENMOOR254_EMPTY, BRENMOOR254_NULL, BRENMOOR254_INTEGER, BRENMOOR254_LONG,
                                     BRENMOOR254_DOUBLE, BRENMOOR254_DOUBLE, BRENMOOR254_DATE, BRENMOOR254_STRING,
                                     BRENMOOR254_OBJECT, BRENMOOR254_BOOLEAN, BRENMOOR254_BYTE};
  for (size_t i = 0; i < 11; ++i) {
    char key[8];
    snprintf(key, sizeof key, "k%zu", i);
    brenmoor254_variant add[2] = {text(key), in[i]};
    CHECK(call(dict, "Add", add, 2, NULL) == 0);
    brenmoor254_variant_clear(&add[0]);
    brenmoor254_variant lookup = text(key), out;
    brenmoor254_variant_init(&out);
    CHECK(call(dict, "Item", &lookup, 1, &out) == 0);
    if (out.type != expected_type[i]) fprintf(stderr, "  type %d came back as %d\n", (int)in[i].type, (int)out.type);
    CHECK(out.type == expected_type[i]);
    brenmoor254_variant_clear(&lookup);
    brenmoor254_variant_clear(&out);
    /* The argument array holds in[i] itself: a value passed in is not replaced when unchanged. */
    in[i] = add[1];
  }
  brenmoor254_variant key = text("k5"), out;
  brenmoor254_variant_init(&out);
  CHECK(call(dict, "Item", &key, 1, &out) == 0 && out.value.dbl == 12.3456);
  brenmoor254_variant_clear(&key);
  key = text("k6");
  CHECK(call(dict, "Item", &key, 1, &out) == 0 && out.value.date == 45000.75);
  brenmoor254_variant_clear(&key);
  key = text("k7");
  CHECK(call(dict, "Item", &key, 1, &out) == 0 && is_text(&out, "Mo\xc3\xabl"));
  brenmoor254_variant_clear(&key);
  key = text("k9");
  CHECK(call(dict, "Item", &key, 1, &out) == 0 && out.value.boolean == -1);
  brenmoor254_variant_clear(&key);
  /* The object comes back as a new handle on the same object. */
  key = text("k8");
  CHECK(call(dict, "Item", &key, 1, &out) == 0);
  brenmoor254_variant name;
  brenmoor254_variant_init(&name);
  CHECK(brenmoor254_class_name(out.value.object, &name, NULL) == 0 && is_text(&name, "cMD5"));
  CHECK(out.value.object != other);
  brenmoor254_variant_clear(&name);
  brenmoor254_variant_clear(&key);
  brenmoor254_variant_clear(&out);
  /* Copies are deep: a text of its own, a handle of its own. */
  brenmoor254_variant copy;
  brenmoor254_variant_init(&copy);
  CHECK(brenmoor254_variant_copy(&copy, &in[7]) == 0 && is_text(&copy, "Mo\xc3\xabl"));
  CHECK(copy.value.string.data != in[7].value.string.data);
  CHECK(brenmoor254_variant_copy(&copy, &in[8]) == 0 && copy.type == BRENMOOR254_OBJECT);
  CHECK(copy.value.object != in[8].value.object && copy.value.object != 0);
  CHECK(brenmoor254_variant_copy(&copy, &in[5]) == 0 && copy.type == BRENMOOR254_CURRENCY);
  CHECK(copy.value.currency == 123456);
  brenmoor254_variant_clear(&copy);
  clear_all(in, 11);
  brenmoor254_release(other);
  brenmoor254_release(dict);
}

static void case_texts_keep_every_code_unit(void) {
  brenmoor254_object helper = create("brenmoor254.Helper");
  static const struct {
    const char* label;
    const char* bytes;
    size_t length;
    const char* back; /* NULL: the same bytes */
    size_t back_length;
  } cases[] = {
      {"empty", "", 0, NULL, 0},
      {"NUL inside", "a\0b", 3, NULL, 0},
      {"two-byte", "caf\xc3\xa9", 5, NULL, 0},
      {"euro sign", "\xe2\x82\xac", 3, NULL, 0},
      {"pair of surrogates", "\xf0\x9f\x98\x80", 4, NULL, 0},
      {"lone high surrogate", "x\xed\xa0\x80y", 5, NULL, 0},
      {"lone low surrogate", "\xed\xb0\x80", 3, NULL, 0},
      {"invalid byte", "a\xff", 2, "a\xef\xbf\xbd", 4},
      {"cut sequence", "\xe2\x82", 2, "\xef\xbf\xbd\xef\xbf\xbd", 6},
  };
  for (size_t i = 0; i < sizeof cases / sizeof *cases; ++i) {
    brenmoor254_variant arg, result;
    brenmoor254_variant_init(&arg);
    brenmoor254_variant_init(&result);
    CHECK(brenmoor254_variant_set_string(&arg, cases[i].bytes, cases[i].length) == 0);
    CHECK(call(helper, "returnSQLFriendlyString", &arg, 1, &result) == 0);
    const char* back = cases[i].back ? cases[i].back : cases[i].bytes;
    size_t back_length = cases[i].back ? cases[i].back_length : cases[i].length;
    int same = result.type == BRENMOOR254_STRING && result.value.string.length == back_length &&
               memcmp(result.value.string.data, back, back_length) == 0;
    if (!same) fprintf(stderr, "  %s does not come back\n", cases[i].label);
    CHECK(same);
    brenmoor254_variant_clear(&arg);
    brenmoor254_variant_clear(&result);
  }
  /* ASCII starts of every length up to 40 before a character outside ASCII (or a byte that is
   * none), so that the conversions' ASCII loops end at every place of their words. */
  static const struct {
    const char* tail;
    const char* back;
  } tails[] = {{"\xc3\xa9z", "\xc3\xa9z"},
               {"\xe2\x82\xac", "\xe2\x82\xac"},
               {"\xf0\x9f\x98\x80z", "\xf0\x9f\x98\x80z"},
               {"\xed\xa0\x80", "\xed\xa0\x80"},
               {"\xffz", "\xef\xbf\xbdz"},
               {"", ""}};
  for (size_t t = 0; t < sizeof tails / sizeof *tails; ++t) {
    for (size_t k = 0; k <= 40; ++k) {
      char in[64], want[64];
      memset(in, 'a', k);
      strcpy(in + k, tails[t].tail);
      memset(want, 'a', k);
      strcpy(want + k, tails[t].back);
      brenmoor254_variant arg = text(in), result;
      brenmoor254_variant_init(&result);
      CHECK(call(helper, "returnSQLFriendlyString", &arg, 1, &result) == 0);
      if (!is_text(&result, want)) fprintf(stderr, "  tail %d after %d ASCII bytes\n", (int)t, (int)k);
      CHECK(is_text(&result, want));
      brenmoor254_variant_clear(&arg);
      brenmoor254_variant_clear(&result);
    }
  }

  brenmoor254_variant v;
  brenmoor254_variant_init(&v);
  CHECK(brenmoor254_variant_set_string(&v, NULL, 3) == 5 && v.type == BRENMOOR254_EMPTY);
  CHECK(brenmoor254_variant_set_string(&v, NULL, 0) == 0 && v.type == BRENMOOR254_STRING);
  CHECK(v.value.string.length == 0 && v.value.string.data != NULL && v.value.string.data[0] == '\0');
  brenmoor254_variant_clear(&v);
  brenmoor254_release(helper);
}

static void case_handles(void) {
  brenmoor254_object a = create("brenmoor254.address"), b = 0;
  CHECK(brenmoor254_object_dup(a, &b, NULL) == 0 && b != 0 && b != a);
  /* Both handles reach one object: LastSql put through one is read through the other. */
  brenmoor254_variant value = text("shared"), result;
  brenmoor254_variant_init(&result);
  CHECK(brenmoor254_invoke(a, "LastSql", BRENMOOR254_PROPERTY_PUT, &value, 1, NULL, NULL) == 0);
  brenmoor254_release(a);
  CHECK(brenmoor254_invoke(b, "LastSql", BRENMOOR254_PROPERTY_GET, NULL, 0, &result, NULL) == 0);
  CHECK(is_text(&result, "shared"));
  /* Releasing twice, or releasing 0, does nothing; the released handle stays invalid even after its
     slot is used again. */
  brenmoor254_release(a);
  brenmoor254_release(0);
  brenmoor254_object c = create("brenmoor254.cMD5");
  CHECK(brenmoor254_invoke(a, "LastSql", BRENMOOR254_PROPERTY_GET, NULL, 0, &result, NULL) == 91);
  brenmoor254_object d = 0;
  CHECK(brenmoor254_object_dup(a, &d, NULL) == 91 && d == 0);
  /* A variant owns its handle: clearing it releases that handle only. */
  brenmoor254_variant holder;
  brenmoor254_variant_init(&holder);
  CHECK(brenmoor254_variant_set_object(&holder, b) == 0);
  brenmoor254_object held = holder.value.object;
  brenmoor254_variant_clear(&holder);
  CHECK(brenmoor254_invoke(held, "LastSql", BRENMOOR254_PROPERTY_GET, NULL, 0, &result, NULL) == 91);
  CHECK(brenmoor254_invoke(b, "LastSql", BRENMOOR254_PROPERTY_GET, NULL, 0, &result, NULL) == 0);
  CHECK(brenmoor254_variant_set_object(&holder, a) == 91 && holder.type == BRENMOOR254_EMPTY);
  CHECK(brenmoor254_variant_set_object(&holder, 0) == 0 && holder.type == BRENMOOR254_OBJECT);
  CHECK(holder.value.object == 0);
  brenmoor254_variant_clear(&value);
  brenmoor254_variant_clear(&result);
  brenmoor254_release(b);
  brenmoor254_release(c);
}

static void case_report_objects_through_handles(void) {
  struct database db;
  database_open(&db);
  brenmoor254_object report = create("brenmoor254.Report");
  brenmoor254_variant load[3] = {long_value(1), text("demo"), text(db.connection)};
  CHECK(call(report, "LoadReport", load, 3, NULL) == 0);
  brenmoor254_variant create_args[3] = {long_value(1), text("members.asp"), text("demo")};
  CHECK(call(report, "CreateNewPageInstance", create_args, 3, NULL) == 0);
  brenmoor254_variant page, params, item, value, name;
  brenmoor254_variant_init(&page);
  brenmoor254_variant_init(&params);
  brenmoor254_variant_init(&item);
  brenmoor254_variant_init(&value);
  brenmoor254_variant_init(&name);
  CHECK(call(report, "CurrentPageInstance", NULL, 0, &page) == 0);
  CHECK(page.type == BRENMOOR254_OBJECT && page.value.object != 0);
  CHECK(brenmoor254_class_name(page.value.object, &name, NULL) == 0 && is_text(&name, "ReportPageInstance"));
  CHECK(brenmoor254_invoke(page.value.object, "ParameterSet", BRENMOOR254_PROPERTY_GET, NULL, 0, &params, NULL) == 0);
  CHECK(params.type == BRENMOOR254_OBJECT);
  /* The default member answers the empty name: Item of the parameter set. */
  brenmoor254_variant index = text("2");
  CHECK(call(params.value.object, "", &index, 1, &item) == 0);
  CHECK(brenmoor254_invoke(item.value.object, "ParameterValue", BRENMOOR254_PROPERTY_GET, NULL, 0, &value, NULL) == 0);
  CHECK(is_text(&value, "01/01/2020"));
  /* An object argument: the report's page instance handed to a dictionary and read back. */
  brenmoor254_object dict = create("HalvaneDCT.Dictionary");
  brenmoor254_variant add[2] = {text("page"), page};
  CHECK(call(dict, "Add", add, 2, NULL) == 0);
  CHECK(add[1].value.object == page.value.object); /* unchanged, so not replaced */
  brenmoor254_variant url_args[1] = {text("demo-hash-key")};
  CHECK(call(report, "ReportRenderURL", url_args, 1, &value) == 0);
  CHECK(value.type == BRENMOOR254_STRING && strncmp(value.value.string.data, "ReportRender.asp?pTown=", 23) == 0);
  brenmoor254_variant_clear(&add[0]);
  clear_all(load, 3);
  clear_all(create_args, 3);
  clear_all(url_args, 1);
  brenmoor254_variant_clear(&index);
  brenmoor254_variant_clear(&page); /* the same handle as add[1] */
  brenmoor254_variant_clear(&params);
  brenmoor254_variant_clear(&item);
  brenmoor254_variant_clear(&value);
  brenmoor254_variant_clear(&name);
  brenmoor254_release(dict);
  brenmoor254_release(report);
  database_close(&db);
}

static void case_query(void) {
  struct database db;
  database_open(&db);
  brenmoor254_rows* rows = NULL;
  brenmoor254_error e = {0, NULL, NULL};
  CHECK(brenmoor254_query(db.connection, "SELECT individual_ref, surname, date_of_birth, honours, comments "
                                         "FROM individual ORDER BY individual_ref", &rows, &e) == 0);
  CHECK(brenmoor254_rows_column_count(rows) == 5);
  CHECK(strcmp(brenmoor254_rows_column_name(rows, 1), "surname") == 0);
  CHECK(brenmoor254_rows_column_name(rows, 5) == NULL);
  CHECK(brenmoor254_rows_row_count(rows) == 1);
  brenmoor254_variant v;
  brenmoor254_variant_init(&v);
  CHECK(brenmoor254_rows_value(rows, 0, 0, &v) == 0 && v.type == BRENMOOR254_LONG && v.value.int32 == 1);
  CHECK(brenmoor254_rows_value(rows, 0, 1, &v) == 0 && is_text(&v, "O'Neill"));
  CHECK(brenmoor254_rows_value(rows, 0, 2, &v) == 0 && v.type == BRENMOOR254_DATE);
  CHECK(brenmoor254_rows_value(rows, 0, 4, &v) == 0 && v.type == BRENMOOR254_NULL);
  CHECK(brenmoor254_rows_value(rows, 1, 0, &v) == 9 && v.type == BRENMOOR254_NULL);
  CHECK(brenmoor254_rows_value(rows, 0, 5, &v) == 9);
  brenmoor254_variant_clear(&v);
  brenmoor254_rows_free(rows);

  /* Without a connection string the thread's is used, as the classes use it. */
  set_connection(db.connection);
  CHECK(brenmoor254_query(NULL, "SELECT count(*) AS n FROM lookup WHERE lookup_code = 'UK'", &rows, &e) == 0);
  CHECK(brenmoor254_rows_value(rows, 0, 0, &v) == 0 && v.type == BRENMOOR254_LONG && v.value.int32 == 1);
  brenmoor254_rows_free(rows);
  /* A statement without rows gives an empty result; a rejected one the engine's error. */
  CHECK(brenmoor254_query("", "UPDATE lookup SET valid_to = NULL WHERE lookup_ref = 6", &rows, &e) == 0);
  CHECK(brenmoor254_rows_row_count(rows) == 0);
  brenmoor254_rows_free(rows);
  CHECK(brenmoor254_query(NULL, "SELECT surname FROM nowhere", &rows, &e) == -2147217900 && rows == NULL);
  CHECK(e.number == -2147217900 && strcmp(e.description, "Invalid object name 'nowhere'.") == 0);
  brenmoor254_error_clear(&e);
  CHECK(brenmoor254_query(NULL, NULL, &rows, &e) == 5);
  brenmoor254_error_clear(&e);
  brenmoor254_variant_clear(&v);
  database_close(&db);
}

/* A page's flow: a new individual, with the gender and first forename written back. */
static void case_add_individual_writes_back(void) {
  struct database db;
  database_open(&db);
  brenmoor254_object a = create("brenmoor254.address");
  brenmoor254_variant args[15] = {text("Mrs"), text("Jane Mary"), text("Fairbairn"), text(""), text("1980-03-02")};
  for (size_t i = 5; i < 15; ++i) brenmoor254_variant_init(&args[i]);
  args[13] = text(db.connection);
  brenmoor254_variant result;
  brenmoor254_variant_init(&result);
  CHECK(call(a, "AddIndividual", args, 15, &result) == 0);
  CHECK(result.type == BRENMOOR254_LONG && result.value.int32 == 2);
  CHECK(is_text(&args[3], "F"));
  CHECK(is_text(&args[1], "Jane"));
  /* Every by-reference parameter comes back with its type: Honours, given Empty, as a text. */
  CHECK(is_text(&args[5], ""));

  brenmoor254_rows* rows = NULL;
  CHECK(brenmoor254_query(db.connection, "SELECT gender, forenames, label_name FROM individual WHERE individual_ref = 2",
                          &rows, NULL) == 0);
  brenmoor254_variant v;
  brenmoor254_variant_init(&v);
  CHECK(brenmoor254_rows_value(rows, 0, 0, &v) == 0 && is_text(&v, "F"));
  CHECK(brenmoor254_rows_value(rows, 0, 1, &v) == 0 && is_text(&v, "Jane Mary"));
  CHECK(brenmoor254_rows_value(rows, 0, 2, &v) == 0 && is_text(&v, "Mrs J Fairbairn"));
  brenmoor254_variant_clear(&v);
  brenmoor254_rows_free(rows);
  clear_all(args, 15);
  brenmoor254_variant_clear(&result);
  brenmoor254_release(a);

  brenmoor254_error e = {0, NULL, NULL};
  CHECK(brenmoor254_create_database(db.path, 1, 0, &e) != 0 && e.description != NULL);
  brenmoor254_error_clear(&e);
  CHECK(brenmoor254_create_database(NULL, 1, 0, &e) == 5);
  brenmoor254_error_clear(&e);
  database_close(&db);
}

/* Each thread has its own context: a connection set on this thread is not another thread's. */
struct thread_probe {
  brenmoor254_object handle;
  int32_t query_rc;
  int32_t call_rc;
};

static void* other_thread(void* arg) {
  struct thread_probe* p = arg;
  brenmoor254_rows* rows = NULL;
  p->query_rc = brenmoor254_query(NULL, "SELECT 1", &rows, NULL);
  brenmoor254_rows_free(rows);
  brenmoor254_variant text_arg = text("abc");
  p->call_rc = call(p->handle, "md5", &text_arg, 1, NULL);
  brenmoor254_variant_clear(&text_arg);
  brenmoor254_release(p->handle); /* a handle may be released on any thread */
  return NULL;
}

static void case_threads_have_their_own_context(void) {
  struct database db;
  database_open(&db);
  set_connection(db.connection);
  brenmoor254_rows* rows = NULL;
  CHECK(brenmoor254_query(NULL, "SELECT 1", &rows, NULL) == 0);
  brenmoor254_rows_free(rows);
  struct thread_probe probe = {create("brenmoor254.cMD5"), 0, -1};
  pthread_t t;
  CHECK(pthread_create(&t, NULL, other_thread, &probe) == 0);
  pthread_join(t, NULL);
  CHECK(probe.query_rc == -2147467259); /* no connection string on that thread */
  CHECK(probe.call_rc == 0);
  CHECK(call(probe.handle, "md5", NULL, 0, NULL) == 91);
  database_close(&db);
}

static const struct {
  const char* name;
  void (*run)(void);
} cases[] = {
    {"create_by_identifier", case_create_by_identifier},
    {"method_results", case_method_results},
    {"by_reference_write_back", case_by_reference_write_back},
    {"failures_have_usual_numbers", case_failures_have_usual_numbers},
    {"member_names_and_argument_counts", case_member_names_and_argument_counts},
    {"properties", case_properties},
    {"variant_types_round_trip", case_variant_types_round_trip},
    {"texts_keep_every_code_unit", case_texts_keep_every_code_unit},
    {"handles", case_handles},
    {"report_objects_through_handles", case_report_objects_through_handles},
    {"query", case_query},
    {"add_individual_writes_back", case_add_individual_writes_back},
    {"threads_have_their_own_context", case_threads_have_their_own_context},
};

int main(int argc, char** argv) {
  const size_t n = sizeof cases / sizeof *cases;
  if (argc == 2 && strcmp(argv[1], "--list") == 0) {
    for (size_t i = 0; i < n; ++i) printf("%s\n", cases[i].name);
    return 0;
  }
  int ran = 0;
  for (size_t i = 0; i < n; ++i) {
    if (argc > 1 && strcmp(argv[1], cases[i].name) != 0) continue;
    int before = failures;
    cases[i].run();
    printf("%s %s\n", failures == before ? "ok" : "FAILED", cases[i].name);
    ++ran;
  }
  if (ran == 0) {
    fprintf(stderr, "no case named %s\n", argc > 1 ? argv[1] : "");
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
