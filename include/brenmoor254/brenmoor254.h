/*
 * brenmoor254.h: the C interface of the brenmoor254 component (libbrenmoor254.so.1).
 *
 * A page in any language creates objects by programmatic identifier and calls their members by
 * name, as a script host does: arguments are variants passed by reference, so a member may write
 * into them, and a failure comes back as an error with number, description and source. No
 * exception and no crash crosses this interface: every function that can fail returns 0 on
 * success and the automation error number otherwise.
 *
 * C99; nothing here needs a C++ compiler.
 *
 * Memory
 *   - Texts are UTF-8. A code unit of the component's UTF-16 texts that is half of no pair (a lone
 *     surrogate) is written in its three-byte form, as UTF-8 writes any other code point of the
 *     basic plane, and read back the same way; an invalid byte sequence reads as U+FFFD.
 *   - A variant owns what it holds: the bytes of a String (allocated with malloc; the library
 *     frees them with free) and one handle of an Object. brenmoor254_variant_clear frees them and
 *     leaves the variant Empty. Every variant the library fills (results, arguments written back,
 *     values of a query) must be cleared by the caller when done with it.
 *   - An object handle (brenmoor254_object) is one counted reference to an object. Each handle the
 *     library hands out is released exactly once, with brenmoor254_release (directly, or by
 *     clearing the variant that holds it). brenmoor254_object_dup gives a second handle on the same
 *     object. Handle 0 is no object (Nothing). A released handle is never valid again: using it
 *     fails with 91 (object variable not set), it does not touch freed memory.
 *   - The texts of a brenmoor254_error are malloc'd; brenmoor254_error_clear frees them. The
 *     library writes an error only on failure and does not free what the structure held before, so
 *     clear it (or zero it) before reusing it.
 *
 * Threads
 *   - Each thread has its own context (connection string, debug switches, remote host IP, text id,
 *     cache dictionaries) which the setter members (Connection, SysDebug, ...) of the address and
 *     MailMerge classes fill. A page sets what it relies on, on the thread it works on.
 *   - An object is used from the thread that created it, one call at a time; the classes assume it
 *     (they read the calling thread's context and lock nothing). Handles themselves may be created,
 *     duplicated and released from any thread.
 *   - brenmoor254_version, the variant and error helpers and brenmoor254_create_database may be
 *     called from any thread.
 *
 * Error numbers a caller meets at this interface (others come from the classes and the database):
 *   5 invalid argument (a NULL text, an unknown call kind), 7 out of memory, 13 type mismatch (an
 *   argument of a type the member cannot take, or a variant with an unknown type tag), 91 a handle
 *   that is 0 or was released, 429 an identifier nobody registered, 438 a member the object does
 *   not have, 450 a wrong number of arguments.
 */
#ifndef BRENMOOR254_H
#define BRENMOOR254_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define BRENMOOR254_C_INTERFACE_VERSION 1

/* Variant type tags, numbered as automation variant types are. */
enum brenmoor254_type {
  BRENMOOR254_EMPTY = 0,
  BRENMOOR254_NULL = 1,
  BRENMOOR254_INTEGER = 2,  /* 16-bit signed: value.int16 */
  BRENMOOR254_LONG = 3,     /* 32-bit signed: value.int32 */
  BRENMOOR254_DOUBLE = 5,   /* value.dbl */
  BRENMOOR254_CURRENCY = 6, /* value.currency: ten-thousandths in a 64-bit integer. The component has
                               no currency values of its own: one given to it arrives as a Double,
                               and it never returns one. */
  BRENMOOR254_DATE = 7,     /* value.date: days since 30 December 1899, the fraction the time */
  BRENMOOR254_STRING = 8,   /* value.string: UTF-8 bytes and their count (may hold NUL bytes) */
  BRENMOOR254_OBJECT = 9,   /* value.object: a handle, 0 for Nothing */
  BRENMOOR254_MISSING = 10, /* an optional argument left out: the member sees its empty value */
  BRENMOOR254_BOOLEAN = 11, /* value.boolean: 0 false, any other true; the library writes -1 */
  BRENMOOR254_BYTE = 17     /* value.byte */
};

/* An object handle; 0 is no object. */
typedef uint64_t brenmoor254_object;

typedef struct brenmoor254_string {
  char* data;    /* malloc'd, followed by a NUL byte that the length does not count; may be NULL
                    when length is 0 */
  size_t length; /* in bytes */
} brenmoor254_string;

typedef struct brenmoor254_variant {
  int32_t type; /* enum brenmoor254_type */
  union {
    int16_t int16;
    int32_t int32;
    double dbl;
    int64_t currency;
    double date;
    int16_t boolean;
    uint8_t byte;
    brenmoor254_string string;
    brenmoor254_object object;
  } value;
} brenmoor254_variant;

typedef struct brenmoor254_error {
  int32_t number;    /* the automation error number; never 0 for a failure */
  char* description; /* UTF-8, NUL-terminated, malloc'd */
  char* source;      /* UTF-8, NUL-terminated, malloc'd */
} brenmoor254_error;

/* How a member is called. */
enum brenmoor254_call {
  BRENMOOR254_METHOD = 1,       /* a method, or a property get that takes arguments */
  BRENMOOR254_PROPERTY_GET = 2, /* a property read (with index arguments where it takes them) */
  BRENMOOR254_PROPERTY_PUT = 4  /* a property write: exactly one argument, the value */
};

/* Flags of brenmoor254_member_kinds: the three call kinds above, and this one. */
#define BRENMOOR254_GET_NEEDS_ARGUMENTS 8 /* the property get has required arguments */

/* The library's version text, "1.0.0"; static, never freed. */
const char* brenmoor254_version(void);

/* ---- variants and errors ---------------------------------------------------------------- */

/* Makes v Empty without looking at what it held (for a variant that was never initialised). */
void brenmoor254_variant_init(brenmoor254_variant* v);
/* Frees what v holds and makes it Empty. NULL is ignored. */
void brenmoor254_variant_clear(brenmoor254_variant* v);
/* The same for count variants in a row (an argument array, say). */
void brenmoor254_variant_clear_array(brenmoor254_variant* v, size_t count);
/* Clears v, then makes it a String holding a copy of length bytes at utf8. Returns 0, or 5 when
   utf8 is NULL and length is not 0, or 7. */
int32_t brenmoor254_variant_set_string(brenmoor254_variant* v, const char* utf8, size_t length);
/* Clears v, then makes it an Object holding a new handle on the object of handle obj (0 gives
   Nothing). Returns 0, or 91 for a released handle. */
int32_t brenmoor254_variant_set_object(brenmoor254_variant* v, brenmoor254_object obj);
/* Clears dst, then makes it a copy of src (a new copy of a text, a new handle on an object).
   Returns 0, or 7, 13 or 91. */
int32_t brenmoor254_variant_copy(brenmoor254_variant* dst, const brenmoor254_variant* src);
/* Frees the texts of an error and zeroes it. NULL is ignored. */
void brenmoor254_error_clear(brenmoor254_error* error);
/* Frees memory the library allocated (the same as free); for callers without the C library. */
void brenmoor254_free(void* p);

/* ---- objects ----------------------------------------------------------------------------- */

/* Creates an object by programmatic identifier ("brenmoor254.address", any letter case) and puts a
   new handle in *out (0 on failure). Fails with 429 for an identifier nobody registered. */
int32_t brenmoor254_create(const char* progid, brenmoor254_object* out, brenmoor254_error* error);
/* A second handle on the object of obj, in *out. Fails with 91 for 0 or a released handle. */
int32_t brenmoor254_object_dup(brenmoor254_object obj, brenmoor254_object* out, brenmoor254_error* error);
/* Releases one handle; the object ends when no handle and no other object refers to it. 0 and
   released handles are ignored. */
void brenmoor254_release(brenmoor254_object obj);

/* Calls member (UTF-8, any letter case; "" is the default member) of the object.
 *   kind:   BRENMOOR254_METHOD, BRENMOOR254_PROPERTY_GET or BRENMOOR254_PROPERTY_PUT.
 *   args:   count variants, in and out: each is converted to its parameter's type, and after the
 *           call holds the value the member left in it (a by-reference parameter written back);
 *           the library clears what an argument held before it replaces it. Arguments the member
 *           wrote before it failed are written back as well. A put takes exactly one argument
 *           and never writes it back. args may be NULL when count is 0.
 *   result: cleared, then receives the result (Empty for a member without one); may be NULL.
 * Returns 0, or the error number with *error filled (error may be NULL). */
int32_t brenmoor254_invoke(brenmoor254_object obj, const char* member, int32_t kind, brenmoor254_variant* args,
                           size_t count, brenmoor254_variant* result, brenmoor254_error* error);

/* Which kinds of member the object has under that name, as BRENMOOR254_METHOD |
   BRENMOOR254_PROPERTY_GET | BRENMOOR254_PROPERTY_PUT | BRENMOOR254_GET_NEEDS_ARGUMENTS flags in
   *kinds (0 when it has none, which is no failure). */
int32_t brenmoor254_member_kinds(brenmoor254_object obj, const char* member, int32_t* kinds,
                                 brenmoor254_error* error);

/* The object's class name ("address", "ReportPageInstance") as a String in *name (cleared first). */
int32_t brenmoor254_class_name(brenmoor254_object obj, brenmoor254_variant* name, brenmoor254_error* error);

/* ---- the database ------------------------------------------------------------------------- */

/* The first result set of a statement or batch, read whole. */
typedef struct brenmoor254_rows brenmoor254_rows;

/* Runs sql (T-SQL, as the component writes it) through the component's database client on
   connection_string, or on the calling thread's connection string when that is NULL or "", and
   reads the first result set into *rows (NULL on failure). Free it with brenmoor254_rows_free. */
int32_t brenmoor254_query(const char* connection_string, const char* sql, brenmoor254_rows** rows,
                          brenmoor254_error* error);
size_t brenmoor254_rows_column_count(const brenmoor254_rows* rows);
/* The name of a column (UTF-8, owned by rows), or NULL for a column that does not exist. */
const char* brenmoor254_rows_column_name(const brenmoor254_rows* rows, size_t column);
size_t brenmoor254_rows_row_count(const brenmoor254_rows* rows);
/* Copies one value into *value (cleared first). Returns 0, or 9 for a row or column outside the
   result, or 7. */
int32_t brenmoor254_rows_value(const brenmoor254_rows* rows, size_t row, size_t column, brenmoor254_variant* value);
void brenmoor254_rows_free(brenmoor254_rows* rows);

/* Writes a new embedded membership database at path (every table and procedure; the sample data of
   the demonstration too when sample_data is not 0). Fails when the file exists, unless overwrite is
   not 0. */
int32_t brenmoor254_create_database(const char* path, int sample_data, int overwrite, brenmoor254_error* error);

#ifdef __cplusplus
}
#endif

#endif /* BRENMOOR254_H */
