#pragma once

// A stored record's fields in one table that reading and writing share: each entry is
// the key (the member's own name), how its value is read and how it is written. The
// table's order is the field order of the array form and the key order of the
// writers, so the two directions cannot drift apart.
//
// The writer half of an entry calls `write_value(out, member)`; the file that holds
// the tables declares `write_value` for the kinds its members have (plain values,
// lists, nested records) before it builds them.

#include <string_view>

#include "core/base/json_read.h"
#include "core/base/json_write.h"

namespace noctavo {

template <typename Record>
struct JsonField {
    std::string_view key;
    void (*read)(const json_read::Reader&, const json_read::Node&, Record&);
    void (*write)(JsonWriter&, const Record&);
};

// A field of a record that is only ever written (or read by hand, not by table).
template <typename Record>
struct JsonMember {
    std::string_view key;
    void (*write)(JsonWriter&, const Record&);
};

// The record as a JSON object, every field in table order. `Fields` is a table of
// JsonField or JsonMember.
template <typename Record, typename Fields>
void write_record(JsonWriter& out, const Record& record, const Fields& fields) {
    out.begin_object();
    for (const auto& field : fields) {
        out.key(field.key);
        field.write(out, record);
    }
    out.end_object();
}

}  // namespace noctavo

// clang-format off

// One table entry for the member `name` of `Record`. `expr` reads its value; inside it
// `r` is the reader and `n` the value's node.
#define NOCTAVO_JSON_FIELD(Record, name, expr)                                                        \
    ::noctavo::JsonField<Record>{                                                                     \
        #name,                                                                                        \
        [](const ::noctavo::json_read::Reader& r, const ::noctavo::json_read::Node& n, Record& rec) { \
            rec.name = expr;                                                                          \
        },                                                                                            \
        [](::noctavo::JsonWriter& out, const Record& rec) { write_value(out, rec.name); }}

// One write-only table entry for the member `name` of `Record`.
#define NOCTAVO_JSON_MEMBER(Record, name)                                                  \
    ::noctavo::JsonMember<Record>{                                                         \
        #name,                                                                             \
        [](::noctavo::JsonWriter& out, const Record& rec) { write_value(out, rec.name); }}

// clang-format on
