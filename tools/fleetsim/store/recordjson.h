#pragma once
// The extra fields of a record as they are kept in the *_records tables: one JSON object.
#include "store/simrows.h"

namespace recordjson {
QString toJson(const RecordFields &fields);
RecordFields fromJson(const QString &text);
} // namespace recordjson
