/*
 * Runs nlohmann's SAX parser over a text with a handler that accepts what it is given and stores
 * only the message of a syntax error, so no JSON tree is built and the answer comes back as a
 * plain string.
 */
#include "platform/detail/JsonError.h"

#include <nlohmann/json.hpp>

namespace pw::detail {
namespace {

// Accepts every value and keeps nothing; the reader hands its error here instead of throwing.
struct ErrorOnly {
    using Json = nlohmann::json;
    std::string message;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
    bool string(Json::string_t&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(size_t) { return true; }
    bool key(Json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        message = e.what();
        // False ends the parse here, so a later error cannot replace this message.
        return false;
    }
};

}  // namespace

std::string JsonSyntaxError(std::string_view text) {
    ErrorOnly handler;
    nlohmann::json::sax_parse(text.begin(), text.end(), &handler);
    // Still empty unless parse_error ran.
    return handler.message;
}

}  // namespace pw::detail
