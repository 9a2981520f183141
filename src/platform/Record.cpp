/*
 * Runs a record's visit function against a JSON writer or reader, so one field list serves both
 * directions. Plain writing first tries a text writer that fills the string directly, then falls
 * back to a JSON tree; scene writing goes straight to the tree. Reading parses without exceptions,
 * then fills the record in place while field errors collect in a list.
 */
#include "platform/Record.h"

#include "platform/Scene.h"
#include "platform/detail/JsonError.h"
#include "platform/detail/JsonFields.h"

namespace pw {

std::string WriteRecordJson(void* record, VisitFn visit) {
    std::string out;
    WriteRecordJson(record, visit, out);
    return out;
}

void WriteRecordJson(void* record, VisitFn visit, std::string& out) {
    {
        detail::JsonTextWriter text(out);
        visit(record, text);
        text.Finish();
        if (text.ok()) return;
    }
    // What the text writer leaves to the tree (see JsonTextWriter), with the tree's outcome.
    detail::JsonWriter w;
    visit(record, w);
    // Replaces whatever the abandoned text attempt left in `out`.
    out = w.root().dump();
}

std::string WriteSceneFieldsJson(void* record, VisitFn visit) {
    detail::JsonWriter w;
    w.enumsByName = true;
    w.describeRef = [](Handle h, RefKind kind) -> std::string {
        Object* o = Resolve(h);
        if (!o) return "";
        // A negative component type marks a reference to an object itself; otherwise the name
        // comes from the object owning the component.
        if (kind.componentType < 0) return static_cast<SceneObject*>(o)->name;
        return static_cast<Component*>(o)->gameObject().name;
    };
    visit(record, w);
    return w.root().dump();
}

RecordReadResult ReadRecordJson(std::string_view text, void* record, VisitFn visit) {
    RecordReadResult result;
    detail::Json j = detail::Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) {
        // Read again only to say where and why.
        result.error = detail::JsonSyntaxError(text);
        if (result.error.empty()) result.error = "invalid JSON";
        return result;
    }
    if (!j.is_object()) {
        result.error = "not a JSON object";
        return result;
    }
    result.parsed = true;
    std::vector<std::string> errors;
    detail::JsonReader r(j, "", errors, false);
    visit(record, r);
    // Copied before the list is moved away on the next line.
    if (!errors.empty()) result.error = errors.front();
    result.fieldErrors = std::move(errors);
    return result;
}

}  // namespace pw
