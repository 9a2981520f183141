#pragma once
// The record serializer: plain records (anything with `void Visit(Fields&)`) to compact JSON by
// field name in declaration order, enumerations as integers (saves keep that form), floats in
// their shortest exact text. Reading takes an enumeration's integer or its name.
// ToSceneJson writes the form a scene file holds instead: enumerations by name, references as
// the referenced object's name.
// Reading ignores unknown fields, keeps defaults for missing ones and reports wrong types, numbers
// outside their field's range and non-finite numbers, none of which it stores.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Fields.h"

namespace pw {

struct RecordReadResult {
    bool parsed = false;  // the text was valid JSON holding an object
    std::string error;    // first problem (parse error or a wrong type), empty when none
    // Every field that could not be read, as "path: what was expected"; those fields keep the
    // values they had. Empty when the text did not parse (see `error`).
    std::vector<std::string> fieldErrors;
    explicit operator bool() const { return parsed && error.empty(); }
};

using VisitFn = void (*)(void* record, Fields& f);

std::string WriteRecordJson(void* record, VisitFn visit);
// The same text into `out`, reusing its storage: no allocation once it is large enough.
void WriteRecordJson(void* record, VisitFn visit, std::string& out);
std::string WriteSceneFieldsJson(void* record, VisitFn visit);
RecordReadResult ReadRecordJson(std::string_view text, void* record, VisitFn visit);

template <class R>
std::string ToJson(R& record) {
    return WriteRecordJson(&record, [](void* r, Fields& f) { static_cast<R*>(r)->Visit(f); });
}

template <class R>
void ToJson(R& record, std::string& out) {
    WriteRecordJson(
        &record, [](void* r, Fields& f) { static_cast<R*>(r)->Visit(f); }, out);
}

template <class R>
std::string ToSceneJson(R& record) {
    return WriteSceneFieldsJson(&record, [](void* r, Fields& f) { static_cast<R*>(r)->Visit(f); });
}

// Reads into `record`. A text that does not parse leaves the record untouched.
template <class R>
RecordReadResult FromJson(std::string_view text, R& record) {
    return ReadRecordJson(text, &record, [](void* r, Fields& f) { static_cast<R*>(r)->Visit(f); });
}

}  // namespace pw
