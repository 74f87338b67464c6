/* The C interface's page program, built outside the source tree against an installed brenmoor254:
   the same calls as page.cpp, through <brenmoor254/brenmoor254.h>. */
#include <brenmoor254/brenmoor254.h>

#include <stdio.h>
#include <string.h>

static int fail(const char* what, int32_t rc, brenmoor254_error* e) {
  fprintf(stderr, "page: %s: error %d: %s\n", what, (int)rc, e->description ? e->description : "");
  brenmoor254_error_clear(e);
  return 1;
}

static void text(brenmoor254_variant* v, const char* s) {
  brenmoor254_variant_init(v);
  brenmoor254_variant_set_string(v, s, strlen(s));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: page DATABASE\n");
    return 2;
  }
  brenmoor254_error e = {0, NULL, NULL};
  brenmoor254_object a, md5, codes, none;
  brenmoor254_variant args[3], result;
  int32_t rc;
  char connection[4096];
  snprintf(connection, sizeof connection, "Driver=SQLite;Database=%s", argv[1]);
  brenmoor254_variant_init(&result);

  if ((rc = brenmoor254_create("brenmoor254.address", &a, &e)) != 0) return fail("address", rc, &e);
  text(&args[0], connection);
  if ((rc = brenmoor254_invoke(a, "Connection", BRENMOOR254_METHOD, args, 1, NULL, &e)) != 0)
    return fail("Connection", rc, &e);
  brenmoor254_variant_clear(&args[0]);
  text(&args[0], "  12 High Street");
  text(&args[1], "Leeds");
  text(&args[2], "west yorkshire");
  if ((rc = brenmoor254_invoke(a, "DisplayAddressName", BRENMOOR254_METHOD, args, 3, &result, &e)) != 0)
    return fail("DisplayAddressName", rc, &e);
  printf("address: %s\n", result.value.string.data);
  brenmoor254_variant_clear_array(args, 3);

  if ((rc = brenmoor254_create("brenmoor254.cMD5", &md5, &e)) != 0) return fail("cMD5", rc, &e);
  text(&args[0], "abc");
  if ((rc = brenmoor254_invoke(md5, "md5", BRENMOOR254_METHOD, args, 1, &result, &e)) != 0)
    return fail("md5", rc, &e);
  printf("md5: %s\n", result.value.string.data);
  brenmoor254_variant_clear(&args[0]);

  /* modCode writes the number it used back into its argument. */
  if ((rc = brenmoor254_create("brenmoor254.Codes", &codes, &e)) != 0) return fail("Codes", rc, &e);
  brenmoor254_variant_init(&args[0]);
  args[0].type = BRENMOOR254_LONG;
  args[0].value.int32 = 65;
  if ((rc = brenmoor254_invoke(codes, "modCode", BRENMOOR254_METHOD, args, 1, &result, &e)) != 0)
    return fail("modCode", rc, &e);
  printf("modCode: %s %s %d\n", result.value.string.data, args[0].type == BRENMOOR254_LONG ? "Long" : "other",
         (int)args[0].value.int32);
  brenmoor254_variant_clear(&args[0]);

  rc = brenmoor254_create("brenmoor254.NoSuchClass", &none, &e);
  if (rc == 0) printf("unknown class: created\n");
  else printf("unknown class: error %d\n", (int)rc);
  brenmoor254_error_clear(&e);

  brenmoor254_variant_clear(&result);
  brenmoor254_release(a);
  brenmoor254_release(md5);
  brenmoor254_release(codes);
  return 0;
}
